#pragma once
// The program as a technician starts it: the bundled configuration beside a program folder, the bundled
// chain on a pseudo-terminal, the window started with a mode chosen and the line typed into the port box.
// Only for test programs that link the main window.
#include "mainwindow/form_main.h"
#include "panels/group_panel.h"
#include "platform/dialogs.h"
#include "sim/sim_server.h"
#include "tests/support/bundled_config.h"
#include "tests/support/last_pass_labels.h"

#include <QComboBox>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace hvn::test {

class BundledProgram : public ::testing::Test {
protected:
    // language: the caption language kept in the profile of the last run (0 English, 1 German, 2 French).
    void start(const QString &mode, int language = 0) {
        placeBundledConfiguration(Program.path());
        QSettings(QDir(Program.path()).filePath(QStringLiteral("profile/PreviousSet.VIZ")),
                  QSettings::IniFormat)
            .setValue(QStringLiteral("Language/Set"), language);
        std::string error;
        ASSERT_TRUE(loadBundledChain(Chain, error)) << error;
        const QString line = QDir(Program.path()).filePath(QStringLiteral("ttyHVN0"));
        sim::ServerOptions options;
        options.Serial = true;
        options.SerialLink = line.toStdString();
        ASSERT_TRUE(Server.start(options, error)) << error;

        Form = std::make_unique<TForm_Main>(Program.path());
        Form->FormShow();
        const int index = Form->Combo_SelectMode->findText(mode);
        ASSERT_GE(index, 0) << mode.toStdString();
        Form->Combo_SelectMode->setCurrentIndex(index);
        emit Form->Combo_SelectMode->activated(index);
        Form->Combo_COM->setEditText(line);
    }

    // Connects; afterPass runs in every pass in place of the item in slot `hook` (by default the last of
    // the pass) and disconnects when it returns true.
    void run(const std::function<bool(int pass)> &afterPass, PollSlot hook = PollSlot::RPR_OVGR) {
        int passes = 0;
        Form->RegisterPollItem(hook, [&](Modbus &, std::uint8_t stop, std::int32_t) {
            if (stop == 1)
                return 1;
            if (afterPass(++passes)) {
                Form->ClosePortClick();
                LastPass.take(Form.get(), LastPassLabels::What::LabelsAndChecks);
            }
            return 0;
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            TimedOut = true;
            Form->ClosePortClick();
        });
        watchdog.start(60000);
        Form->OpenPortClick();
        LastPass.putBack();
    }

    // A reply that a busy machine delays past its wait leaves its labels red or "??" for one pass; the next
    // pass reads them again. A page test therefore polls until its labels show what it expects.
    static constexpr int MaxPasses = 10;

    // Connects and, from the pass after the device `selectId` was chosen in the tree (0: the device
    // addressed as connected, from pass 1), polls until `missing` finds nothing or MaxPasses passes ran;
    // what `missing` found last.
    QStringList pollUntilShown(const std::function<QStringList()> &missing, int selectId = 0,
                               PollSlot hook = PollSlot::RPR_OVGR) {
        QStringList last{QStringLiteral("no pass ran")};
        const int first = selectId > 0 ? 2 : 1;
        run(
            [&](int pass) {
                if (pass == 1 && selectId > 0) {
                    last = {QStringLiteral("device %1 is not in the tree").arg(selectId)};
                    return !selectDevice(selectId);
                }
                last = missing();
                return last.isEmpty() || pass >= first + MaxPasses - 1;
            },
            hook);
        EXPECT_FALSE(TimedOut);
        return last;
    }

    void TearDown() override { Server.stop(); }

    // A double click on the device tree's node of that slave ID, as the technician selects a device.
    bool selectDevice(int slaveId) {
        for (int k = 0; k < Form->DeviceList.Count; ++k) {
            if (Form->DeviceList.Ids[static_cast<std::size_t>(k)] != slaveId)
                continue;
            Form->TreeView->setCurrentItem(Form->IdTreeRoot->child(k));
            Form->TreeViewDblClick();
            return true;
        }
        return false;
    }

    // The group panels shown on the page box k (0..6).
    std::vector<GroupPanel *> shownPanels(int k) const {
        std::vector<GroupPanel *> out;
        for (auto *panel :
             Form->pageBox(k)->findChildren<GroupPanel *>(QString(), Qt::FindDirectChildrenOnly))
            if (!panel->isHidden())
                out.push_back(panel);
        return out;
    }

    QTemporaryDir Program;
    ScriptedDialogs Dialogs;
    ScopedDialogs UseDialogs{Dialogs};
    sim::SimChain Chain;
    sim::SimServer Server{Chain};
    std::unique_ptr<TForm_Main> Form;
    LastPassLabels LastPass;
    bool TimedOut = false;
};

} // namespace hvn::test
