// Raw converter counts, the gain table and the user polling rows against the simulated inverter of
// resources/sim/family2_service.ini: what each shows, what a bad reply leaves, what a control queues.
#include "layout/option_file.h"
#include "platform/inifile.h"
#include "tests/pages/service_fixture.h"

#include <QTemporaryDir>

namespace hvn {
namespace {

TEST_F(ServiceTest, EveryNameTheItemsUseIsAControl) {
    EXPECT_TRUE(page->missingNames().isEmpty()) << page->missingNames().join(' ').toStdString();
}

// One ADC pass writes each page's number to selector 800, then reads 1068, so 20 pages give 40
// requests in that order. The second-to-last request, r[38], is the final selector write. The
// counts are shown raw, without colouring.
TEST_F(ServiceTest, AdcPassSelectsEveryPageBeforeItsReadAndARefusedSelectorSkipsThePage) {
    ASSERT_EQ(poll(PollSlot::ADC), 0);
    const std::vector<SentRequest> r = sent();
    ASSERT_EQ(r.size(), 40u); // 20 pages: outputs 1-3 on both sides, inputs 1-12, P bus, N bus

    EXPECT_EQ(r[0].Function, 6);
    EXPECT_EQ(r[0].Address, 800);
    EXPECT_EQ(r[1].Function, 4);
    EXPECT_EQ(r[1].Address, 1068);
    EXPECT_EQ(r[38].Value, 65); // the selector stays on the last page
    EXPECT_EQ(text("Label_Output1AdcVolt"), QStringLiteral("1000"));
    EXPECT_EQ(text("Label_Output2AdcVoutRed"), QStringLiteral("1343"));
    EXPECT_EQ(text("Label_Input12AdcPower"), QStringLiteral("2182"));
    EXPECT_EQ(text("Label_PbusAdcVolt"), QStringLiteral("2280"));
    EXPECT_EQ(colour("Label_Input1AdcVolt"), ValueColour::None); // counts keep the form's colour

    sent();
    // A refused selector skips its page: the counts of another page never show under its labels.
    chain.withDevice(0, [](sim::SimDevice &d) { sim::refuseWrites(d, 800); });
    ASSERT_EQ(poll(PollSlot::ADC), 0);
    EXPECT_EQ(sent().size(), 20u); // the selector writes only
    EXPECT_EQ(text("Label_Output2AdcVout"), QStringLiteral("1340"));
}

// Page 17's read gets no reply, so its label keeps 1340 rather than showing the 7 planted there.
// Pages 18 and 48 still update, to 65535 and 4444.
TEST_F(ServiceTest, ASilentPageKeepsItsLabelsWhileTheNextPageUpdates) {
    ASSERT_EQ(poll(PollSlot::ADC), 0);
    chain.withDevice(0, [](sim::SimDevice &d) {
        d.Selectors[800].Pages[17][11] = 7;
        d.Selectors[800].Pages[18][11] = 65535;
        d.Selectors[800].Pages[48][11] = 4444;
    });
    // The read of page 17 (the fifth read of 1068) gets no reply.
    int reads = 0;
    watch.OnLine = nullptr;
    auto previous = link.Serial->OnWrite;
    // The wrapper counts 8-byte function-4 frames and arms a no-reply fault on the fifth one. It
    // then hands every frame to the previous handler, so the simulator still answers the others.
    link.Serial->OnWrite = [&](test::ScriptedSerial &s, const QByteArray &frame) {
        if (frame.size() == 8 && static_cast<std::uint8_t>(frame[1]) == 4 && ++reads == 5)
            chain.addFault({sim::FaultKind::NoReply, 1, 1});
        previous(s, frame);
    };
    ASSERT_EQ(poll(PollSlot::ADC), 0);
    EXPECT_EQ(text("Label_Output2AdcVout"), QStringLiteral("1340"));
    EXPECT_EQ(text("Label_Output3AdcVout"), QStringLiteral("65535"));
    EXPECT_EQ(text("Label_Input1AdcVolt"), QStringLiteral("4444"));
}

// The gain selector's current code is shown as a channel name. An unknown code, 7, shows as
// Error(7). Each of the four passes sends exactly one read.
TEST_F(ServiceTest, GainTableShowsTheChannelNameOrErrorAndTheTwelveWordsInBlue) {
    const struct {
        int Code;
        const char *Shown;
    } cases[] = {{66, "Total Bus"}, {7, "Error(7)"}, {52, "Input5"}, {17, "Output2(out)"}};
    for (const auto &c : cases) {
        chain.withDevice(
            0, [&c](sim::SimDevice &d) { d.Selectors[33536].Current = static_cast<std::uint16_t>(c.Code); });
        ASSERT_EQ(poll(PollSlot::VIPGain), 0);
        EXPECT_EQ(text("Label_GainIndex"), QLatin1String(c.Shown)) << c.Code;
    }
    EXPECT_EQ(text("Label_VoltHighGain"), QStringLiteral("4113"));
    EXPECT_EQ(text("Label_VoltLowGainRed"), QStringLiteral("4057"));
    EXPECT_EQ(colour("Label_GainIndex"), ValueColour::Blue);
    EXPECT_EQ(colour("Label_PowertBoundary"), ValueColour::Blue);
    EXPECT_EQ(sent().size(), 4u); // one read a pass
}

TEST_F(ServiceTest, GainWritesPostTheItemsCodeOrTheTypedWordWithinSixteenBits) {
    // The combo posts the code of the chosen item, 52 for index 4, not the index itself, and the
    // label turns red while the write is pending.
    choose(QStringLiteral("Combo_GainIndex"), 4); // "Inout5"
    EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::WriteRegister);
    EXPECT_EQ(bus.PendingCommand.Address, 33536);
    EXPECT_EQ(bus.PendingCommand.Value, 52);
    EXPECT_EQ(colour("Label_GainIndex"), ValueColour::Red);

    bus.PendingCommand.clear();
    auto *combo = control<QComboBox>(QStringLiteral("Combo_GainIndex"));
    combo->setCurrentIndex(-1); // no item: nothing is posted
    emit combo->activated(-1);
    EXPECT_EQ(bus.PendingCommand.Command, 0);

    enter(QStringLiteral("Edit_VoltLowGain"), QStringLiteral("65535"));
    EXPECT_EQ(bus.PendingCommand.Address, 33539);
    EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), 65535);
    // Values that do not fit an unsigned 16-bit word, or are not plain numbers (70000, 12a, -1 and
    // empty), queue nothing and show one message each.
    for (const char *bad : {"70000", "12a", "-1", ""}) {
        bus.PendingCommand.clear();
        dialogsShown.Messages.clear();
        enter(QStringLiteral("Edit_CurrBoundary"), QLatin1String(bad));
        EXPECT_EQ(bus.PendingCommand.Command, 0) << bad;
        EXPECT_EQ(dialogsShown.Messages.size(), 1) << bad;
    }
    EXPECT_NE(colour("Label_CurrBoundary"), ValueColour::Red);
}

// Calibration edits post their step's command with a signed value scaled per step: -12.3 gives
// -123 and 1.5 gives 150, while 32767 passes unchanged.
TEST_F(ServiceTest, CalibrationControlsPostTheirStepsWithTheScaledSignedValue) {
    const struct {
        const char *Edit;
        const char *Typed;
        int Command;
        int Value;
    } cases[] = {{"Edit_GainCaliVdcLow", "-12.3", PendingCommandCode::GainCaliVdcLow, -123},
                 {"Edit_GainCaliIdcLow", "1.5", PendingCommandCode::GainCaliIdcLow, 150},
                 {"Edit_GainCaliPdcHigh", "32767", PendingCommandCode::GainCaliPdcHigh, 32767},
                 {"Edit_GainCaliVdcHigh", "500", PendingCommandCode::GainCaliVdcHigh, 5000}};
    for (const auto &c : cases) {
        bus.PendingCommand.clear();
        enter(QLatin1String(c.Edit), QLatin1String(c.Typed));
        EXPECT_EQ(bus.PendingCommand.Command, c.Command) << c.Edit;
        EXPECT_EQ(bus.PendingCommand.Value, c.Value) << c.Edit;
    }
    bus.PendingCommand.clear();
    // 3276.8 scales by 10 to 32768, one above the signed 16-bit maximum, so nothing is queued.
    enter(QStringLiteral("Edit_GainCaliVdcLow"), QStringLiteral("3276.8")); // 32768 does not fit
    EXPECT_EQ(bus.PendingCommand.Command, 0);
    choose(QStringLiteral("Combo_GainSelect"), 2);
    EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::GainSelect);
    EXPECT_EQ(bus.PendingCommand.Value, 2);
    control<QPushButton>(QStringLiteral("Btn_CheckScGain"))->click();
    EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::StringGainTest);
}

// ---- user polling

void setRow(ServiceTest &t, const QString &key, const QString &addr, int kind, const QString &value = {}) {
    // A row is its address edit, kind combo and value edit, named by the row key. Kind -1 leaves
    // the combo with no item chosen.
    t.control<QLineEdit>("Edit_PollAddr" + key)->setText(addr);
    t.control<QComboBox>("Combo_PollType" + key)->setCurrentIndex(kind);
    t.control<QLineEdit>("Edit_PollVal" + key)->setText(value);
}

TEST_F(ServiceTest, EachPanelShowsTheWordInItsFormAndACoilAsItsByte) {
    chain.setHolding(1, 24665, 0xFFFF);
    chain.withDevice(0, [](sim::SimDevice &d) { d.Coils[24649] = true; });
    const struct {
        const char *Key;
        PollSlot Slot;
        const char *Word;
    } panels[] = {{"01", PollSlot::Poll01, "65535"},
                  {"11", PollSlot::Poll02, "65535"},
                  {"21", PollSlot::Poll03, "-1"},
                  {"31", PollSlot::Poll04, "FFFF"}};
    for (const auto &p : panels) {
        const QString key = QLatin1String(p.Key);
        // Row keys are the panel digit followed by the row number, so key 21 gives coil row 22 and
        // bad row 23.
        const QString coilKey = key.left(1) + "2";
        const QString badKey = key.left(1) + "3";
        setRow(*this, key, QStringLiteral("24665"), 2);
        setRow(*this, coilKey, QStringLiteral("0x6049"), 0);           // 24649
        setRow(*this, badKey, QStringLiteral("9"), 1);                 // unmapped: exception 2
        setRow(*this, key.left(1) + "4", QStringLiteral("24665"), -1); // no kind: idle
        ASSERT_EQ(poll(p.Slot), 0);
        EXPECT_EQ(text("Label_PollVal" + key), QLatin1String(p.Word));
        EXPECT_EQ(text("Label_PollVal" + coilKey), QStringLiteral("1"));
        EXPECT_EQ(text("Label_PollVal" + badKey), QStringLiteral("Error"));
        EXPECT_EQ(text("Label_PollVal" + key.left(1) + "4"), QStringLiteral("??"));
        EXPECT_EQ(colour("Label_PollVal" + key), ValueColour::Blue);
        EXPECT_EQ(sent().size(), 3u);
    }
}

// Enter on row 15 is handled as index 14. Refused addresses or values show one message and keep
// the earlier pending command, whose address is 7. Accepted rows post a coil or register write to
// 0x6100. An IR or no-kind row empties the slot. Either way, an accepted Enter turns the label
// red.
TEST_F(ServiceTest, EnterRefusesNumbersOutsideTheRegistersAndValuesOutsideTheKind) {
    const struct {
        const char *Addr;
        int Kind;
        const char *Value;
        const char *Message;
    } refused[] = {{"0", 2, "1", "Please input 1~65536"},
                   {"70000", 2, "1", "Please input 1~65536"},
                   {"abc", 2, "1", "Please input 1~65536"},
                   {"100", 0, "5", "Please input 0~1"},
                   {"100", 2, "65536", "Please input -32768~65535"},
                   {"100", 2, "x1z", "Please input -32768~65535"}};
    for (const auto &c : refused) {
        bus.PendingCommand = {7, 7, 0, PendingCommandCode::WriteRegister};
        dialogsShown.Messages.clear();
        setRow(*this, QStringLiteral("15"), QLatin1String(c.Addr), c.Kind, QLatin1String(c.Value));
        page->PollValueEnter(14);
        EXPECT_EQ(dialogsShown.Messages, QStringList{QLatin1String(c.Message)}) << c.Addr << " " << c.Value;
        EXPECT_EQ(bus.PendingCommand.Address, 7); // the earlier command stays as it was
        EXPECT_NE(colour(QStringLiteral("Label_PollVal15")), ValueColour::Red);
    }
    const struct {
        int Kind;
        const char *Value;
        int Command;
        int Written;
    } taken[] = {{0, "1", PendingCommandCode::WriteCoil, 1},
                 {2, "-1", PendingCommandCode::WriteRegister, -1},
                 {1, "5", 0, 0}, // "IR": the slot is emptied, nothing of the earlier command stays
                 {-1, "5", 0, 0}};
    for (const auto &c : taken) {
        bus.PendingCommand = {7, 7, 0, PendingCommandCode::WriteRegister};
        setRow(*this, QStringLiteral("15"), QStringLiteral("0x6100"), c.Kind, QLatin1String(c.Value));
        page->PollValueEnter(14);
        EXPECT_EQ(bus.PendingCommand.Command, c.Command) << c.Kind;
        EXPECT_EQ(bus.PendingCommand.Value, c.Written) << c.Kind;
        if (c.Command != 0) {
            EXPECT_EQ(bus.PendingCommand.Address, 0x6100);
        }
        EXPECT_EQ(colour(QStringLiteral("Label_PollVal15")), ValueColour::Red);
    }
}

TEST_F(ServiceTest, ATransportFailureOnRowFourEndsThePass) {
    for (int r = 1; r <= 10; ++r)
        setRow(*this, "1" + QString::number(r), QString::number(24832 + r), 2);
    int reads = 0;
    auto previous = link.Serial->OnWrite;
    link.Serial->OnWrite = [&](test::ScriptedSerial &s, const QByteArray &frame) {
        if (++reads == 3)
            s.FailWrite = true; // the port dies after row 3's request
        previous(s, frame);
    };
    EXPECT_EQ(poll(PollSlot::Poll02), 1);
    EXPECT_EQ(text("Label_PollVal13"), QString::number(*chain.holding(1, 24835)));
    EXPECT_EQ(text("Label_PollVal15"), QStringLiteral("??"));
}

// Clear All of panel 3 empties its rows' address, kind and value, and resets their label to 0.
// Panel 1's row is untouched, and the cleared panel sends nothing on its next poll.
TEST_F(ServiceTest, CleanAllEmptiesOnlyItsPanelsRowsAndKeepsTheirLabels) {
    setRow(*this, QStringLiteral("21"), QStringLiteral("24665"), 2, QStringLiteral("3"));
    setRow(*this, QStringLiteral("11"), QStringLiteral("24665"), 2, QStringLiteral("3"));
    ASSERT_EQ(poll(PollSlot::Poll03), 0);
    control<QPushButton>(QStringLiteral("Btn_Poll3ClearAll"))->click();
    EXPECT_TRUE(control<QLineEdit>(QStringLiteral("Edit_PollAddr21"))->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>(QStringLiteral("Edit_PollVal21"))->text().isEmpty());
    EXPECT_EQ(control<QComboBox>(QStringLiteral("Combo_PollType21"))->currentIndex(), -1);
    EXPECT_EQ(text("Label_PollVal21"), QStringLiteral("0"));
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("Edit_PollAddr11"))->text(), QStringLiteral("24665"));
    sent();
    ASSERT_EQ(poll(PollSlot::Poll03), 0);
    EXPECT_TRUE(sent().empty());
}

// Print logs every plain label in the order the labels were made, not in Qt's child order. The
// ValueLabel, made last, is logged last, and the form's own label texts are included.
TEST_F(ServiceTest, PrintAppendsEveryExactLabelInCreationOrder) {
    auto *first = new QLabel(QStringLiteral("first made"), control(QStringLiteral("Group_ADC")));
    auto *second = new QLabel(QStringLiteral("second made"), control(QStringLiteral("Group_Poll01")));
    // Raising the first label moves it in Qt's sibling order, which shows that the print order
    // does not follow the child list.
    first->raise(); // Qt's child order changes, the creation order does not
    new ValueLabel(control(QStringLiteral("Group_ADC")), QStringLiteral("value label"));
    watch.Log.clear();
    control<QPushButton>(QStringLiteral("Btn_PrintLabel"))->click();
    const int a = watch.Log.indexOf(QStringLiteral("first made"));
    const int b = watch.Log.indexOf(QStringLiteral("second made"));
    ASSERT_GE(a, 0);
    EXPECT_GT(b, a);
    EXPECT_EQ(watch.Log.last(), QStringLiteral("value label"));
    EXPECT_TRUE(watch.Log.contains(QStringLiteral("Volt. High Gain")));
    (void)second;
}

// Rows are gathered from the controls, saved to an option file in a temporary folder, then cleared
// from every panel. Reading the file back must restore the addresses, kinds and value exactly as
// typed, including the hex address and the negative value.
TEST_F(ServiceTest, RowsGoIntoTheOptionFileAndComeBackIntoTheirControls) {
    setRow(*this, QStringLiteral("01"), QStringLiteral("40963"), 1);
    setRow(*this, QStringLiteral("310"), QStringLiteral("0x6100"), 2, QStringLiteral("-2"));
    MonitorSettings saved;
    GatherMonitorSettingsFromControls(&root, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MonitorSet.VIZ"));
    {
        IniFile ini(path);
        WriteMonitorSettings(ini, saved);
        ASSERT_TRUE(ini.save());
    }
    // Every panel is cleared before loading, so the restored values can only have come from the
    // file.
    for (int p = 0; p < PollPanelCount; ++p)
        page->CleanAll(p);
    MonitorSettings loaded;
    ReadMonitorSettings(IniFile(path), loaded);
    ApplyMonitorSettingsToControls(&root, loaded);
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("Edit_PollAddr01"))->text(), QStringLiteral("40963"));
    EXPECT_EQ(control<QComboBox>(QStringLiteral("Combo_PollType01"))->currentIndex(), 1);
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("Edit_PollAddr310"))->text(), QStringLiteral("0x6100"));
    EXPECT_EQ(control<QComboBox>(QStringLiteral("Combo_PollType310"))->currentIndex(), 2);
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("Edit_PollVal310"))->text(), QStringLiteral("-2"));
}

} // namespace
} // namespace hvn
