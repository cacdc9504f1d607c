#pragma once
// The real window on the simulated line of a chain, on virtual time and with scripted dialogs: either
// connected to a few plain devices as the command runner sees them, or driven through its own poll loop
// pass by pass.
#include "mainwindow/form_main.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"
#include "sim/sim_chain.h"
#include "tests/support/config_root.h"
#include "tests/support/last_pass_labels.h"
#include "tests/support/page_widgets.h"
#include "tests/support/sim_serial_link.h"

#include <QComboBox>
#include <QRadioButton>
#include <QStringList>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace hvn::test {

class WindowOnLine : public ::testing::Test {
public:
    // A control of the window by name; a missing one fails the test.
    template <class W = QWidget> W *child(const char *name) const {
        auto *w = form->findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

protected:
    // Devices 1..count at 38400 baud; a profile and the mode folder "Standard"; the window shown and
    // connected to them with its device list filled and device 1 addressed.
    void connectToDevices(int count) {
        for (int id = 1; id <= count; ++id)
            chain.addDevice(sim::SimDevice(id, 3));
        root.writeProfile({QStringLiteral("[InvExist]"), QStringLiteral("ID1=3")});
        root.addModeFolder(QStringLiteral("Standard"));
        form = std::make_unique<TForm_Main>(root.path());
        form->FormShow();
        form->Bus.Port.Backend = link.Serial;
        ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("sim")), 0);
        form->Bus.TransportMode = TransportSerial;
        form->Bus.SetBaudCode(3);
        form->DeviceList.Count = count;
        for (int k = 0; k < count; ++k) {
            form->DeviceList.Ids[static_cast<std::size_t>(k)] = k + 1;
            form->DeviceList.BaudCodes[static_cast<std::size_t>(k)] = 3;
        }
        form->Bus.CurrentSlaveId = 1;
        // Connected as "Connect" leaves the window: controls queue their writes.
        form->ConnectionOpen = true;
        // The tests reach controls of every page without a monitor mode chosen.
        form->buildDeferredParts();
    }

    // Device id of the chain at 38400 baud, with the registers of the Main page's map.
    void addMainPageDevice(int id) {
        const std::string text = "[Device" + std::to_string(id) + "]\nId=" + std::to_string(id) +
                                 "\nBaudCode=3\nMap=main_page.ini\n";
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(text, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        chain.addDevice(devices.at(0));
    }

    // The window on the chain the test filled, with the named panels shown. The last item of every pass
    // calls betweenPasses and ends the loop after lastPass.
    void createPolledWindow(const QStringList &panels) {
        form = std::make_unique<TForm_Main>(root.path());
        form->Bus.Port.Backend = link.Serial;
        form->Bus.BaudCodeById[1] = 3;
        for (const QString &name : panels)
            form->panel(name)->setHidden(false);
        form->RegisterPollItem(PollSlot::RPR_OVGR, [this](Modbus &, std::uint8_t, std::int32_t) {
            ++passes;
            if (betweenPasses)
                betweenPasses(passes);
            if (passes >= lastPass) {
                form->StopFlag = 1;
                form->KeepPortOpen = KeepLineAtEnd ? 1 : 0;
                lastPassLabels.take(form.get());
            }
            return 0;
        });
    }

    // Device 1 at 38400 baud listed in the tree, the monitor mode "Standard" chosen and the RS-485 line
    // ticked: what "Connect" needs.
    void listDevice1ForConnect() {
        form->DeviceList.Count = 1;
        form->DeviceList.Ids[0] = 1;
        form->DeviceList.BaudCodes[0] = 3;
        form->IdTreeRoot = new QTreeWidgetItem(form->TreeView, QStringList(QStringLiteral("Inverters")));
        form->BuildIdTree();
        form->Combo_SelectMode->addItem(QStringLiteral("Standard"));
        form->Combo_SelectMode->setCurrentIndex(0);
        form->Radio_ComRS485->setChecked(true);
    }

    // Runs the window's poll loop on device 1 for the given number of passes; each run opens the port
    // again.
    void runPasses(int count) {
        if (form->Bus.OpenSerial(QStringLiteral("sim")) == 0)
            form->Bus.SetBaudCode(3);
        form->Bus.CurrentSlaveId = 1;
        form->ConnectionOpen = true;
        passes = 0;
        lastPass = count;
        // The loop ends as between two passes: the line stays, and with it what the device showed (a
        // close forgets it).
        KeepLineAtEnd = true;
        form->PollLoop();
        KeepLineAtEnd = false;
        lastPassLabels.putBack();
    }

    // The window's labels and buttons read by name.
    QString text(const QString &name) const { return PageWidgets(form.get()).text(name); }
    ValueColour colour(const QString &name) const { return PageWidgets(form.get()).colour(name); }
    bool checked(const QString &button) const { return PageWidgets(form.get()).checked(button); }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    sim::SimChain chain;
    SimSerialLink link{chain};
    TempConfigRoot root;
    std::unique_ptr<TForm_Main> form;
    int passes = 0;
    int lastPass = 1;
    LastPassLabels lastPassLabels;
    bool KeepLineAtEnd = false;
    std::function<void(int)> betweenPasses;
};

} // namespace hvn::test
