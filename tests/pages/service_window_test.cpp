// The service panels inside the real window: their controls queue the runner's calibration, string-gain
// and clone commands, which run against two simulated inverters (resources/sim/family2_service.ini), and
// the ADC panel's P-bus count beside the total-bus panel.
#include "link/command_codes.h"
#include "mainwindow/form_main.h"
#include "panels/group_panel.h"
#include "panels/value_label.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"
#include "sim/sequence_registers.h"
#include "sim/service_registers.h"
#include "sim/sim_chain.h"
#include "tests/pages/service_fixture.h"
#include "tests/support/sim_serial_link.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

// Drives the real main window against a simulated chain through a simulated serial link. Members
// are built in declaration order, so the chain exists before the link that takes it. They are
// destroyed in reverse, so the form goes first, before the link and chain it writes to.
class ServiceWindow : public ::testing::Test {
protected:
    // The port backend is swapped for the simulated link before OpenSerial, so opening "sim"
    // reaches the chain. Slave 1 with baud code 3 is set as the current slave, in the per-id table
    // and as the only device-list entry, so every command in these tests targets that one device.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadServiceChain(chain));
        form = std::make_unique<TForm_Main>(dir.path());
        form->Bus.Port.Backend = link.Serial;
        ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("sim")), 0);
        form->Bus.SetBaudCode(3);
        form->Bus.CurrentSlaveId = 1;
        form->Bus.BaudCodeById[1] = 3;
        form->ConnectionOpen = true; // connected: controls queue their writes
        form->DeviceList.Count = 1;
        form->DeviceList.Ids[0] = 1;
        form->DeviceList.BaudCodes[0] = 3;
        form->Radio_SendSingle->setChecked(true);
        // The service page's controls without a monitor mode chosen.
        form->buildDeferredParts();
    }

    // What a pass ends with: the queued command runs.
    int runQueued() {
        // Writes is emptied first so that sent() and writes() report only the frames of this run.
        // The tests expect RunPendingCommand to return 0.
        link.Serial->Writes.clear();
        return form->RunPendingCommand();
    }
    // Counts only 8-byte frames. Bytes 2–3 give the register, made 1-based by adding one, and
    // bytes 4–5 give the value, both big-endian. For example, address bytes 0x03 0x1F are 799,
    // which is reported as register 800.
    std::vector<SentRequest> sent() const {
        std::vector<SentRequest> out;
        for (const auto &w : link.Serial->Writes) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(w.bytes.constData());
            if (w.bytes.size() == 8)
                out.push_back({b[0], b[1], ((b[2] << 8) | b[3]) + 1, (b[4] << 8) | b[5]});
        }
        return out;
    }
    // Keeps only function-6 frames, in the order they were sent, as (register, value) pairs in the
    // same form the tests' Writes lists use.
    std::vector<std::pair<int, int>> writes() const {
        std::vector<std::pair<int, int>> out;
        for (const SentRequest &r : sent())
            if (r.Function == 6)
                out.emplace_back(r.Address, r.Value);
        return out;
    }
    // Finds a widget by object name anywhere under the form. The result is null when the name is
    // missing or the type does not match, and several tests dereference it without a check.
    template <class W = QWidget> W *control(const char *name) const {
        return form->findChild<W *>(QLatin1String(name));
    }
    // setText does not emit returnPressed, so it is emitted by hand to run the edit's Enter
    // handler. An ASSERT failing inside this void helper ends only the helper, and the calling
    // test goes on running.
    void enter(const char *edit, const char *typed) {
        auto *e = control<QLineEdit>(edit);
        ASSERT_NE(e, nullptr) << edit;
        e->setText(QLatin1String(typed));
        emit e->returnPressed();
    }
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the helper
    // emits it to reach the combo's handler.
    void choose(const char *combo, int index) {
        auto *c = control<QComboBox>(combo);
        ASSERT_NE(c, nullptr) << combo;
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    // Puts volt and curr in words 11 and 12 of the given page of selector 800 on device 0. The
    // tests use page 48, the page that the {800, 48} write selects.
    void counts(int page, std::uint16_t volt, std::uint16_t curr) {
        chain.withDevice(0, [=](sim::SimDevice &d) {
            d.Selectors[800].Pages[static_cast<std::uint16_t>(page)][11] = volt;
            d.Selectors[800].Pages[static_cast<std::uint16_t>(page)][12] = curr;
        });
    }
    // Reads back what reached the simulated device, not just the frames sent. Word n sits at
    // register 33537 + n, so word 0 is 33537 and word 2 is 33539.
    std::uint16_t gainWord(int channel, int word) {
        std::uint16_t w = 0;
        chain.withDevice(0, [&](sim::SimDevice &d) {
            w = d.Selectors[33536].Pages[static_cast<std::uint16_t>(channel)][static_cast<std::size_t>(word)];
        });
        return w;
    }

    VirtualClock clock;
    // Installs the virtual clock for the lifetime of the fixture. useDialogs does the same for the
    // scripted dialogs, whose shown messages collect in dlg.Messages.
    ScopedClock useClock{clock};
    ScriptedDialogs dlg;
    ScopedDialogs useDialogs{dlg};
    QTemporaryDir dir;
    sim::SimChain chain;
    test::SimSerialLink link{chain};
    std::unique_ptr<TForm_Main> form;
};

using Writes = std::vector<std::pair<int, int>>;

// Choosing index k queues one command that writes 48 + k to both 33536 and 800. Here index 2
// writes 50, index 0 writes 48 in the next test, and index 4 of the gain table writes 52.
TEST_F(ServiceWindow, ChoosingAnInputSelectsItsGainsAndCountsAndShowsItsIndex) {
    choose("Combo_GainSelect", 2); // "Input3"
    ASSERT_EQ(runQueued(), 0);
    EXPECT_EQ(writes(), (Writes{{33536, 50}, {800, 50}}));
    EXPECT_EQ(control<QLabel>("Label_GainSelect")->text(), QStringLiteral("2"));
}

TEST_F(ServiceWindow, TheWorkedExampleWritesTheChosenInputsGainsEvenAfterTheTableShowedAnother) {
    choose("Combo_GainSelect", 0);
    ASSERT_EQ(runQueued(), 0);
    counts(48, 2000, 1000);
    enter("Edit_GainCaliVdcLow", "100.0");
    ASSERT_EQ(runQueued(), 0);
    // Both selectors are written before any gain word. The shown message, "2000", equals the count
    // placed in word 11 of page 48.
    EXPECT_EQ(writes(), (Writes{{800, 48}, {33536, 48}, {33538, 2000}, {33539, 2048}}));
    EXPECT_EQ(dlg.Messages, QStringList{QStringLiteral("2000")});

    // The gain table is switched to input 5 in between: the high step still writes input 1's gain.
    choose("Combo_GainIndex", 4);
    ASSERT_EQ(runQueued(), 0);
    EXPECT_EQ(writes(), (Writes{{33536, 52}}));
    counts(48, 10000, 1000);
    enter("Edit_GainCaliVdcHigh", "500");
    ASSERT_EQ(runQueued(), 0);
    EXPECT_EQ(writes(), (Writes{{800, 48}, {33536, 48}, {33537, 2048}}));
    // Words 0 and 2 of page 48 match the 33537 and 33539 writes. Page 52, the gain table's choice,
    // is left unchanged.
    EXPECT_EQ(gainWord(48, 0), 2048);
    EXPECT_EQ(gainWord(48, 2), 2048);
    EXPECT_NE(gainWord(52, 0), 2048);
}

// Each case refuses the write to one selector register. The step sends up to and including that
// write and no gain word after it, and shows one "Error - Write <register>" dialog.
TEST_F(ServiceWindow, ARefusedSelectorStopsTheStepBeforeAnyGainIsWritten) {
    choose("Combo_GainSelect", 0);
    ASSERT_EQ(runQueued(), 0);
    counts(48, 2000, 1000);
    const struct {
        int Register;
        Writes Sent;
    } cases[] = {{800, {{800, 48}}}, {33536, {{800, 48}, {33536, 48}}}};
    for (const auto &c : cases) {
        // Faults are cleared each round so that the first case's refused 800 does not stop the
        // second case earlier.
        chain.clearFaults();
        chain.addFault({sim::FaultKind::RefusedWrite, 1, -1, 4, 0, c.Register, 6});
        dlg.Messages.clear();
        enter("Edit_GainCaliIdcLow", "5");
        ASSERT_EQ(runQueued(), 0);
        EXPECT_EQ(writes(), c.Sent) << c.Register;
        EXPECT_EQ(dlg.Messages, QStringList{QStringLiteral("Error - Write %1").arg(c.Register)});
    }
}

TEST_F(ServiceWindow, StringGainCheckPassesAGoodDeviceAndFailsARefusedChannel) {
    control<QPushButton>("Btn_CheckScGain")->click();
    ASSERT_EQ(runQueued(), 0);
    auto *list = control<QTextEdit>("List_ScGain");
    QStringList lines = list->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 37);
    EXPECT_EQ(control<QLabel>("Label_ResultScGain")->text(), QStringLiteral("Pass"));

    // Channel 3's select is refused: its words are never read, it fails.
    chain.addFault({sim::FaultKind::RefusedWrite, 1, 1, 4, 0, 48928, 6});
    // Sets the selector's current page back to 0, so the device no longer holds the page the first
    // check left selected.
    chain.withDevice(0, [](sim::SimDevice &d) { d.Selectors[48928].Current = 0; });
    control<QPushButton>("Btn_CheckScGain")->click();
    ASSERT_EQ(runQueued(), 0);
    lines = list->toPlainText().split(QLatin1Char('\n'));
    // The failing check prints 35 lines, two fewer than the passing one, with the refused channel
    // reported on the second line.
    EXPECT_EQ(lines.size(), 1 + 1 + 33);
    EXPECT_EQ(lines[1], QStringLiteral("PV1_A: No reply"));
    EXPECT_EQ(control<QLabel>("Label_ResultScGain")->text(), QStringLiteral("Fail"));
}

TEST_F(ServiceWindow, CloneCommandsRunFromTheRunnerAndALockedOneLeavesReadUsable) {
    auto *read = control<QPushButton>("Btn_ReadEnergy");
    auto *write = control<QPushButton>("Btn_WriteEnergy");
    // Write starts disabled. With the lock set, clicking Read disables it, and the run shows the
    // lock message while sending nothing.
    EXPECT_FALSE(write->isEnabled());
    form->MonitorOptions.WritePermissionLocked = 1;
    read->click();
    EXPECT_FALSE(read->isEnabled());
    ASSERT_EQ(runQueued(), 0);
    EXPECT_EQ(dlg.Messages, QStringList{QStringLiteral("Lock: Permission denied")});
    EXPECT_TRUE(sent().empty());
    form->Bus.PendingCommand.Command = 0;                       // the pass drops what the lock refused
    form->findChild<ServicePage *>()->clone().refreshButtons(); // what its watch timer does
    EXPECT_TRUE(read->isEnabled());

    // Unlocked, one run sends 38 frames and clears the pending command itself. It re-enables both
    // buttons and shows the month count read from the device.
    form->MonitorOptions.WritePermissionLocked = 0;
    read->click();
    ASSERT_EQ(runQueued(), 0);
    EXPECT_EQ(sent().size(), 38u);
    EXPECT_EQ(form->Bus.PendingCommand.Command, 0);
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(write->isEnabled());
    EXPECT_EQ(control<QLabel>("Label_EnergyDsp")->text(), QStringLiteral("Month: 119"));
}

TEST_F(ServiceWindow, ThePositiveBusCountStaysWithTheTotalBusPanelShown) {
    for (const char *p : {"Group_ADC", "Group_GetTotalBus"})
        form->panel(QLatin1String(p))->setHidden(false);
    int passes = 0;
    // The item runs during the first pass and asks the loop to stop, so PollLoop returns after one
    // pass and the labels keep what that pass wrote.
    form->RegisterPollItem(PollSlot::RPR_OVGR, [&](Modbus &, std::uint8_t, std::int32_t) {
        if (++passes >= 1) {
            form->StopFlag = 1;
            form->KeepPortOpen = 1; // as between passes: a close forgets what the pass showed
        }
        return 0;
    });
    form->PollLoop();
    ASSERT_EQ(passes, 1);
    EXPECT_EQ(control<QLabel>("Label_PbusAdcVolt")->text(), QStringLiteral("2280"));
    EXPECT_EQ(control<QLabel>("Label_Input1AdcVolt")->text(), QStringLiteral("1960"));
    EXPECT_EQ(control<QLabel>("Label_TotalBus")->text().isEmpty(), false);
}

// The label print walks the window's labels in the order its parts made them: the pages built when first
// needed keep their place before the "Auto ID" and "Upgrade" pages, whose labels come last.
TEST_F(ServiceWindow, PrintListsTheUpgradePagesLabelsLastAfterTheAutoIdPages) {
    // The enum's order is the order the print must follow, because is_sorted below compares these
    // values.
    enum Where { Elsewhere, AutoId, Upgrade };
    QHash<QString, Where> whereOf;
    int number = 0;
    // Each window-owned plain QLabel or ValueLabel gets unique text, so each printed line maps
    // back to one label and its tab. The meta-object test is exact, so other QLabel subclasses are
    // skipped.
    for (QLabel *label : form->findChildren<QLabel *>()) {
        const QMetaObject *kind = label->metaObject();
        // The wait and result windows own their labels.
        if ((kind != &QLabel::staticMetaObject && kind != &ValueLabel::staticMetaObject) ||
            label->window() != form.get())
            continue;
        const QString text = QStringLiteral("label %1").arg(++number);
        label->setText(text);
        whereOf.insert(text, form->Tab_Firmware->isAncestorOf(label) ? Upgrade
                             : form->Tab_AutoID->isAncestorOf(label) ? AutoId
                                                                     : Elsewhere);
    }
    form->List_Event->clear();
    control<QPushButton>("Btn_PrintLabel")->click();
    const QStringList printed = form->List_Event->toPlainText().split(QLatin1Char('\n'));
    // The line count must equal the number of labelled labels, and each line must map to one of
    // them.
    ASSERT_EQ(printed.size(), number);
    std::vector<Where> order;
    for (const QString &line : printed) {
        ASSERT_TRUE(whereOf.contains(line)) << line.toStdString();
        order.push_back(whereOf.value(line));
    }
    ASSERT_TRUE(std::is_sorted(order.begin(), order.end()));
    // Requiring both groups to be present keeps a print without them from passing the order check.
    EXPECT_GT(std::count(order.begin(), order.end(), AutoId), 0);
    EXPECT_GT(std::count(order.begin(), order.end(), Upgrade), 0);
}

} // namespace
} // namespace hvn
