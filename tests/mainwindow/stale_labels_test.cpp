// The labels marked stale are walked after every poll item until a read fills them. However often the
// device stops and starts answering, or the line reconnects, each label is held there once.
#include "pages/main/main_page.h"
#include "panels/value_label.h"
#include "tests/support/window_on_line.h"

#include <QTreeWidget>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace hvn {
namespace {

enum class Cycle { SilentDeviceAndBack, DisconnectAndConnect };

// Device 1 answers with the Main page's map; device 2 is listed but silent. The window shows the Main
// page's panels and connects through "Connect".
class StaleLabels : public test::WindowOnLine {
protected:
    void SetUp() override {
        addMainPageDevice(1);
        root.addModeFolder(QStringLiteral("Standard"));
    }

    void newWindow() {
        form.reset();
        createPolledWindow(MainPagePanelNames());
        form->DeviceList.Count = 2;
        for (int k = 0; k < 2; ++k) {
            form->DeviceList.Ids[static_cast<std::size_t>(k)] = k + 1;
            form->DeviceList.BaudCodes[static_cast<std::size_t>(k)] = 3;
            form->Bus.BaudCodeById[k + 1] = 3;
        }
        form->IdTreeRoot = new QTreeWidgetItem(form->TreeView, QStringList(QStringLiteral("Inverters")));
        form->BuildIdTree();
        form->Combo_SelectMode->addItem(QStringLiteral("Standard"));
        form->Combo_SelectMode->setCurrentIndex(0);
        form->Radio_ComRS485->setChecked(true);
        form->Combo_COM->setEditText(QStringLiteral("sim"));
    }

    // Device id double-clicked in the tree.
    void choose(int id) const {
        form->TreeView->setCurrentItem(form->IdTreeRoot->child(id - 1));
        form->TreeViewDblClick();
    }

    // "Connect"; the loop ends after `count` passes and closes the port.
    void connectFor(int count) {
        passes = 0;
        lastPass = count;
        form->OpenPortClick();
    }

    // The cycles, each ending with device 1 read in a pass.
    void run(Cycle cycle, int count) {
        if (cycle == Cycle::DisconnectAndConnect) {
            for (int k = 0; k <= count; ++k)
                connectFor(2);
            return;
        }
        // Passes 1, 3, 5... end on device 1 and choose device 2, whose every read in the next pass misses.
        betweenPasses = [this](int pass) { choose(pass % 2 == 1 ? 2 : 1); };
        connectFor(2 * count + 1);
        betweenPasses = nullptr;
    }
};

TEST_F(StaleLabels, EachLabelIsHeldOnceHoweverOftenItsDeviceGoesSilentOrTheLineReconnects) {
    for (const Cycle cycle : {Cycle::SilentDeviceAndBack, Cycle::DisconnectAndConnect}) {
        SCOPED_TRACE(cycle == Cycle::SilentDeviceAndBack ? "a silent device and back"
                                                         : "Disconnect, Connect");
        std::vector<std::size_t> entries;
        for (const int count : {1, 5}) {
            SCOPED_TRACE(std::to_string(count) + " cycles");
            newWindow();
            run(cycle, count);
            const std::vector<const QLabel *> held = StaleLabelEntries();
            const std::set<const QLabel *> labels(held.begin(), held.end());
            EXPECT_GT(labels.size(), 0u);
            EXPECT_EQ(held.size(), labels.size()) << "labels held more than once";
            entries.push_back(held.size());
        }
        EXPECT_EQ(entries.front(), entries.back());
    }
}

} // namespace
} // namespace hvn
