// What the OEM panels show for the words the device holds: a table per panel from register values to
// label texts, the labels an unusable reply keeps, and the switch states the coil reads give.
#include "sim/faults.h"
#include "tests/pages/oem_panels_fixture.h"

#include <initializer_list>

namespace hvn {
namespace {

// Seeded into a label before each poll. A row expecting Kept passes only if the poll left the
// label untouched.
const char *const Kept = "<kept>";

// One row of a value table: the slot to poll, whether Words go to input or holding registers from
// Register on, and the text Label must show afterwards.
struct ValueCase {
    PollSlot Slot;
    char Kind; // 'i' input, 'h' holding
    int Register;
    std::initializer_list<int> Words;
    const char *Label;
    const char *Shown; // UTF-8; Kept: the label keeps its text
};

// For each row: seed the label with Kept, write the words, poll and compare. Registers are never
// reset between rows, so words written by earlier rows stay on the device.
void checkValues(Family2cTest &t, const std::vector<ValueCase> &cases) {
    for (const ValueCase &c : cases) {
        const QString label = QString::fromLatin1(c.Label);
        t.setText(label, Kept);
        if (c.Kind == 'i')
            t.inputs(c.Register, c.Words);
        else
            t.holdings(c.Register, c.Words);
        // The poll reports 0 even in rows where a fault makes it keep a label, so the label text
        // is the only sign of an unusable reply.
        ASSERT_EQ(t.poll(c.Slot), 0) << c.Label;
        EXPECT_EQ(t.text(label), QString::fromUtf8(c.Shown)) << c.Label << " at " << c.Register;
    }
}

// OutputTime reads its two words low word first as seconds: 0x0043CEFC is 4443900 s, which is 1234
// hours 25 minutes, and 59 s shows 0 minutes. StartTime reads high word first from 1970/01/01, so
// 0x60000000 gives 2021/01/14. The four temperature words are signed, and -5 is the highest of
// -10, -16, -5 and -15. Each version word shows its high and low byte as decimal pairs, so 0x0105
// shows as V01.05.
TEST_F(Family2cTest, MonitorSummaryAndHistories) {
    const PollSlot M = PollSlot::CorvaniMM;
    checkValues(*this, {
                           {M, 'i', 53254, {0xCEFC, 0x0043}, "Label_QZR_OutputTime", "1234 Hour 25 Min."},
                           {M, 'i', 53254, {3600, 0}, "Label_QZR_OutputTime", "1 Hour 0 Min."},
                           {M, 'i', 53254, {59, 0}, "Label_QZR_OutputTime", "0 Hour 0 Min."},
                           {M, 'i', 55808, {0x6000, 0}, "Label_QZR_StartTime", "2021/01/14"},
                           {M, 'i', 55808, {0, 0x6000}, "Label_QZR_StartTime", "1970/01/01"},
                           {M, 'i', 1114, {1200, 3500, 0, 2800, 2301}, "Label_QZR_VdcMax", "350.0"},
                           {M, 'i', 1114, {1200, 3500, 0, 2800, 2301}, "Label_QZR_VacMax", "230.1"},
                           {M, 'i', 1152, {0xFFF6, 0xFFF0, 0xFFFB, 0xFFF1}, "Label_QZR_TempMax", "-5"},
                           {M, 'i', 1040, {0x0A00, 0, 0x0105, 0, 0x0203, 0}, "Label_QZR_DspMCU", "V10.00"},
                           {M, 'i', 1040, {0x0A00, 0, 0x0105, 0, 0x0203, 0}, "Label_QZR_RedMCU", "V01.05"},
                           {M, 'i', 1040, {0x0A00, 0, 0x0105, 0, 0x0203, 0}, "Label_QZR_CommMCU", "V02.03"},
                       });
    const struct {
        PollSlot Slot;
        int Base;
        const char *Start, *Duration;
    } histories[] = {{PollSlot::QZR_ThermalEvent, 21056, "Group_QZR_ThmST", "Group_QZR_ThmDT"},
                     {PollSlot::QZR_OpvEvent, 21120, "Label_QZR_OpvST", "Label_QZR_OpvDT"},
                     {PollSlot::QZR_VinEvent, 21184, "Label_QZR_VinST", "Label_QZR_VinDT"},
                     {PollSlot::QZR_OpvloEvent, 21248, "Label_QZR_OpvloST", "Label_QZR_OpvloDT"}};
    // Each record has three words: a start time low word first, then a duration in seconds. 3725 s
    // shows as 01:02:05 and 0x60101234 as 2021/01/26 12:59:32. A zero duration empties only the
    // duration label; an all-zero record empties both.
    for (const auto &h : histories) {
        // Record 15 is filled before any row, so it holds data while every row is checked.
        inputs(h.Base + 45, {0, 0x6000, 3725}); // record 15
        const std::string s = h.Start, d = h.Duration;
        checkValues(
            *this,
            {
                {h.Slot, 'i', h.Base, {0, 0x6000, 3725}, (s + "00").c_str(), "2021/01/14 08:25:36"},
                {h.Slot, 'i', h.Base, {0, 0x6000, 3725}, (d + "00").c_str(), "01:02:05"},
                {h.Slot, 'i', h.Base + 3, {0x1234, 0x6010, 0}, (s + "01").c_str(), "2021/01/26 12:59:32"},
                {h.Slot, 'i', h.Base + 3, {0x1234, 0x6010, 0}, (d + "01").c_str(), ""},
                {h.Slot, 'i', h.Base + 6, {0, 0, 0}, (s + "02").c_str(), ""},
                {h.Slot, 'i', h.Base + 6, {0, 0, 0}, (d + "02").c_str(), ""},
                {h.Slot, 'i', h.Base + 45, {0, 0x6000, 3725}, (d + "15").c_str(), "01:02:05"},
            });
    }
}

TEST_F(Family2cTest, SetPointsFromTheUserSettingRows) {
    const PollSlot S = PollSlot::QZR_SetPoint;
    // With 6000 in input 3332, the frequency labels take their pair from 25347: 3 and 5 show as
    // 60.9 and 58.7 Hz.
    inputs(3332, {6000});
    checkValues(*this, {
                           {S, 'h', 25347, {3, 5}, "Label_QZR_SysOFR", "60.9 Hz"},
                           {S, 'h', 25347, {3, 5}, "Label_QZR_SysUFR", "58.7 Hz"},
                           {S, 'h', 25344, {5}, "Label_QZR_SysOVR", "115 V"},
                           {S, 'h', 25345, {2}, "Label_QZR_SysUVR", "82 V"},
                           {S, 'h', 25346, {3}, "Label_QZR_OVRUVRTime", "2.0 秒"},
                           {S, 'h', 25349, {0}, "Label_QZR_OFRUFRTime", "0.5 秒"},
                           {S, 'h', 25350, {4}, "Label_QZR_RecoveryTime", "0xAA55(Set)"},
                           {S, 'h', 25350, {7}, "Label_QZR_RecoveryTime", "??"},
                           {S, 'h', 25350, {2}, "Label_QZR_RecoveryTime", "150 秒"},
                           {S, 'h', 25351, {0}, "Label_QZR_SysVoltDerate2", "OFF"},
                           {S, 'h', 25351, {1}, "Label_QZR_SysVoltDerate2", "107"},
                           {S, 'h', 25351, {2}, "Label_QZR_SysVoltDerate2", "107.5"},
                           {S, 'h', 25352, {1}, "Label_QZR_SingleOP", "ON"},
                           {S, 'h', 25352, {2}, "Label_QZR_SingleOP", Kept},
                           {S, 'h', 25353, {1}, "Label_QZR_OutputDerate", "50 %"},
                           {S, 'h', 25353, {2}, "Label_QZR_OutputDerate", Kept},
                           {S, 'h', 25358, {0}, "Label_QZR_PowDerate", "OFF"},
                           {S, 'h', 25358, {1}, "Label_QZR_PowDerate", "0.80"},
                           {S, 'h', 25358, {21}, "Label_QZR_PowDerate", "1.00"},
                           {S, 'h', 25358, {22}, "Label_QZR_PowDerate", "-0.99"},
                           {S, 'h', 25358, {41}, "Label_QZR_PowDerate", "-0.80"},
                           {S, 'h', 25358, {42}, "Label_QZR_PowDerate", Kept},
                           {S, 'h', 25359, {0}, "Label_QZR_SysVoltDerate1", "OFF"},
                           {S, 'h', 25359, {7}, "Label_QZR_SysVoltDerate1", "7"},
                           {S, 'h', 25360, {15}, "Label_QZR_PhaseNoEffect", "1.00"},
                       });
    // With 5000, the frequency labels read from 25354 instead, and the same pair shows as 50.8 and
    // 49 Hz.
    inputs(3332, {5000});
    checkValues(*this, {
                           {S, 'h', 25354, {3, 5}, "Label_QZR_SysOFR", "50.8 Hz"},
                           {S, 'h', 25354, {3, 5}, "Label_QZR_SysUFR", "49 Hz"},
                       });
}

TEST_F(Family2cTest, FrequencyRowsKeepTheirTextWithoutAGridFrequency) {
    const PollSlot S = PollSlot::QZR_SetPoint;
    // None of these words is 5000 or 6000. With each of them, both frequency labels keep their
    // text while the voltage row still updates.
    for (int f : {5500, 6500, 4500, 0}) {
        inputs(3332, {f});
        checkValues(*this, {{S, 'h', 25347, {3, 5}, "Label_QZR_SysOFR", Kept},
                            {S, 'h', 25347, {3, 5}, "Label_QZR_SysUFR", Kept},
                            {S, 'h', 25344, {5}, "Label_QZR_SysOVR", "115 V"}});
    }
    inputs(3332, {6000});
    // With a fault on 3332, the frequency labels keep their text but 116 V still shows, so this
    // failed read does not stop the rest of the pass.
    chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 4, 0, 3332, 4});
    checkValues(*this, {{S, 'h', 25347, {3, 5}, "Label_QZR_SysOFR", Kept},
                        {S, 'h', 25347, {3, 5}, "Label_QZR_SysUFR", Kept},
                        {S, 'h', 25344, {6}, "Label_QZR_SysOVR", "116 V"}});
    chain.clearFaults();
    // A fault on the rows from 25344 keeps the voltage label as well.
    chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 4, 0, 25344, 3});
    checkValues(*this, {{S, 'h', 25347, {3, 5}, "Label_QZR_SysOFR", Kept},
                        {S, 'h', 25344, {6}, "Label_QZR_SysOVR", Kept}});
}

// Voltages are tenths. Currents and frequency are hundredths cut to one decimal, so 1234 shows
// 12.3 and 9 shows 0.0, and Pdc1 shows its word unchanged. EnergyToday rounds instead, so 1235
// gives 12.4. TimeToday turns seconds into hours and minutes, so 9000 s gives 2時間30分.
TEST_F(Family2cTest, LiveEnergyRoundsTodayOnceAndCutsTheTotal) {
    const PollSlot E = PollSlot::QZR_Energy;
    checkValues(*this, {
                           {E, 'i', 3360, {3502, 9, 65535}, "Label_QZR_Vdc1", "350.2"},
                           {E, 'i', 3360, {3502, 9, 65535}, "Label_QZR_Idc1", "0.0"},
                           {E, 'i', 3360, {3502, 9, 65535}, "Label_QZR_Pdc1", "65535"},
                           {E, 'i', 3369, {2000, 1234, 900}, "Label_QZR_Idc4", "12.3"},
                           {E, 'i', 3328, {2301, 0, 1234, 2500, 5999}, "Label_QZR_Vac", "230.1"},
                           {E, 'i', 3328, {2301, 0, 1234, 2500, 5999}, "Label_QZR_Iac", "12.3"},
                           {E, 'i', 3328, {2301, 0, 1234, 2500, 5999}, "Label_QZR_Pac", "2500"},
                           {E, 'i', 3328, {2301, 0, 1234, 2500, 5999}, "Label_QZR_Fac", "59.9"},
                           {E, 'i', 1072, {1230, 0, 9000, 0}, "Label_QZR_EnergyToday", "12.3"},
                           {E, 'i', 1072, {1235, 0, 59, 0}, "Label_QZR_EnergyToday", "12.4"},
                           {E, 'i', 1072, {1235, 0, 9000, 0}, "Label_QZR_TimeToday", "2時間30分"},
                           {E, 'i', 1072, {1235, 0, 59, 0}, "Label_QZR_TimeToday", "0時間0分"},
                           {E, 'i', 1076, {0xE240, 1, 0, 0}, "Label_QZR_EnergyAcc", "1234.0"},
                           {E, 'i', 1076, {0xE268, 1, 0, 0}, "Label_QZR_EnergyAcc", "1235.0"},
                       });
    // With a fault on 3360, Vdc1 keeps its text while today's energy from 1072 still updates.
    chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 4, 0, 3360, 4});
    checkValues(*this, {{E, 'i', 3360, {1000}, "Label_QZR_Vdc1", Kept},
                        {E, 'i', 1072, {2000, 0, 0, 0}, "Label_QZR_EnergyToday", "20.0"}});
}

// Phase U sits at 26176 and phase W at 26182 in the same layout. Powers are two words, low word
// first, with 0x8000 in the high word as a sign, so 0x03E8 with 0x8000 gives -1000 W. The UW
// labels add the phases: 202.7 V, 500 W, 555.5 kWh, and words 56 and 12 giving 6.8 kWh. The UW
// current and frequency repeat phase U's.
TEST_F(Family2cTest, MeterPhasesShowSignMagnitudePowersAndSums) {
    const PollSlot P = PollSlot::InternalMeterPhase;
    const std::initializer_list<int> words = {1015, 65535, 0x03E8, 0x8000, 0,  5001, 1012, 1100, 1500, 0,
                                              0,    5000,  1234,   0,      56, 0,    4321, 0,    12,   0};
    // The last row clears the sign word, so the same magnitude 0x03E8 shows positive.
    checkValues(*this, {
                           {P, 'i', 26176, words, "Label_IMU_Vac", "101.5 V"},
                           {P, 'i', 26176, words, "Label_IMW_Vac", "101.2 V"},
                           {P, 'i', 26176, words, "Label_IMUW_Vac", "202.7 V"},
                           {P, 'i', 26176, words, "Label_IMU_Iac", "655.35 A"},
                           {P, 'i', 26176, words, "Label_IMUW_Iac", "655.35 A"},
                           {P, 'i', 26176, words, "Label_IMU_Pac", "-1000 W"},
                           {P, 'i', 26176, words, "Label_IMW_Pac", "1500 W"},
                           {P, 'i', 26176, words, "Label_IMUW_Pac", "500 W"},
                           {P, 'i', 26176, words, "Label_IMU_Fac", "50.01 Hz"},
                           {P, 'i', 26176, words, "Label_IMUW_Fac", "50.01 Hz"},
                           {P, 'i', 26176, words, "Label_IMW_Fac", "50.00 Hz"},
                           {P, 'i', 26176, words, "Label_IMU_WacIn", "123.4 kWh"},
                           {P, 'i', 26176, words, "Label_IMW_WacIn", "432.1 kWh"},
                           {P, 'i', 26176, words, "Label_IMUW_WacIn", "555.5 kWh"},
                           {P, 'i', 26176, words, "Label_IMUW_WacOut", "6.8 kWh"},
                           {P, 'i', 26178, {0x03E8, 0}, "Label_IMU_Pac", "1000 W"},
                       });
    // One shown panel is enough for all three.
    widget("Group_InternalMeterPhaseU")->hide();
    widget("Group_InternalMeterPhaseW")->hide();
    checkValues(*this, {{P, 'i', 26176, {1016}, "Label_IMU_Vac", "101.6 V"}});
    widget("Group_InternalMeterPhaseUW")->hide();
    // With all three phase panels hidden, the poll writes nothing and the label keeps its text.
    checkValues(*this, {{P, 'i', 26176, {1017}, "Label_IMU_Vac", Kept}});
}

TEST_F(Family2cTest, FactoryAndModelSettings) {
    const struct {
        int Word;
        bool On;
    } locks[] = {{0x0002, true}, {0x0000, false}, {0x8000, false}, {0x8002, true}};
    // Only the 0x0002 bit decides: 0x8000 alone reads as off and 0x8002 as on.
    for (const auto &l : locks) {
        holdings(48158, {l.Word});
        ASSERT_EQ(poll(PollSlot::Factory), 0);
        EXPECT_EQ(checked("Label_GridLockON"), l.On) << l.Word;
        EXPECT_EQ(checked("Label_GridLockOFF"), !l.On) << l.Word;
    }
    // One Factory pass also shows holding 24665 in Label_SaveData in blue, and sets the repair and
    // parallel radios from the two coils.
    holdings(24665, {23200});
    chain.setCoil(1, 24609, true);
    chain.setCoil(1, 24693, false);
    ASSERT_EQ(poll(PollSlot::Factory), 0);
    EXPECT_EQ(text("Label_SaveData"), "23200");
    EXPECT_EQ(colour("Label_SaveData"), ValueColour::Blue);
    EXPECT_TRUE(checked("Radio_RepairON"));
    EXPECT_TRUE(checked("Radio_MpptParallelOFF"));

    // Mode 7 has no text of its own and shows Error. The interval is in tenths, so 150 gives 15.0
    // and 5 gives 0.5.
    const PollSlot K = PollSlot::K9MSetting;
    checkValues(*this, {
                           {K, 'h', 48432, {7, 150}, "Label_EUShadowMode", "Error"},
                           {K, 'h', 48432, {7, 150}, "Label_EUShadowInterval", "15.0"},
                           {K, 'h', 48432, {4, 5}, "Label_EUShadowMode", "All Day"},
                           {K, 'h', 48432, {4, 5}, "Label_EUShadowInterval", "0.5"},
                           {K, 'i', 1046, {3}, "Label_AFCIREV", "3"},
                       });
    EXPECT_EQ(text("Label_AFCICount"), "7");
    // After the K9MSetting pass, holding 832 holds AfciCountSelectorWord.
    EXPECT_EQ(chain.holding(1, 832), std::optional<std::uint16_t>(AfciCountSelectorWord));
    EXPECT_TRUE(checked("Radio_EUParallelOFF"));
    EXPECT_TRUE(checked("Radio_EUEffON"));
}

TEST_F(Family2cTest, RelayPanelShowsTheChosenRelay) {
    const PollSlot R = PollSlot::RelayFunction1;
    // An argument of -1 shows relay 1 from the simulated device's initial words.
    ASSERT_EQ(poll(R, -1), 0);
    EXPECT_EQ(text("Label_SelectRelay"), "Relay 1");
    EXPECT_EQ(text("Label_MultiRelay1"), "1: Fault/Error/Warning");
    EXPECT_EQ(text("Label_Relay1Temp1"), QString::fromUtf8("-2.0 °C"));
    EXPECT_EQ(text("Label_RelayOP1"), "2.50 KW");
    EXPECT_TRUE(checked("Check_Relay1AllError"));
    EXPECT_FALSE(checked("Check_Relay1AllFault"));
    EXPECT_TRUE(checked("Check_Relay1AllWarning"));
    checkValues(*this, {
                           {R, 'h', 52738, {7}, "Label_MultiRelay1", "??"},
                           {R, 'h', 52739, {65535}, "Label_Relay1_FEW1", "65535"},
                           {R, 'h', 52742, {2}, "Label_PowerPro1", "??"},
                           {R, 'h', 52744, {5, 10}, "Label_RelayMD1", "10 min"},
                       });
    // The choice alone changes only the selection label. The poll with argument 1 then fills the
    // same relay-1 labels with relay 2's words.
    choose("Combo_SelectRelay", 1);
    EXPECT_EQ(text("Label_SelectRelay"), "Relay 2");
    ASSERT_EQ(poll(R, 1), 0);
    EXPECT_EQ(text("Label_MultiRelay1"), "3: External Load Control");
    EXPECT_EQ(text("Label_RelayOP1"), "12.34 KW");
    EXPECT_EQ(text("Label_Relay1Temp1"), QString::fromUtf8("45.0 °C"));
    EXPECT_FALSE(checked("Check_Relay1AllError"));
    EXPECT_TRUE(checked("Check_Relay1AllFault"));
}

// The Enter paints Label_RelayMD1 red. The next pass repaints it blue even though a fault spoils
// the read at 52738, and the texts stay as the first pass showed them rather than the 2 just
// written.
TEST_F(Family2cTest, RelayLabelsTurnBlueEvenAfterAnUnusableReply) {
    ASSERT_EQ(poll(PollSlot::RelayFunction1, -1), 0);
    enter("Edit_RelayMD1", "12");
    EXPECT_EQ(colour("Label_RelayMD1"), ValueColour::Red);
    bus.PendingCommand.clear();
    chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 2, 0, 52738, 3});
    holdings(52738, {2});
    ASSERT_EQ(poll(PollSlot::RelayFunction1, 0), 0);
    EXPECT_EQ(text("Label_MultiRelay1"), "1: Fault/Error/Warning");
    EXPECT_EQ(text("Label_RelayMD1"), "10 min");
    EXPECT_EQ(colour("Label_RelayMD1"), ValueColour::Blue);
}

// Packed replies carry the six coils in one byte, the other form one byte per coil.
// ResponseBuffer[2] is the byte count of the Modbus reply, 1 or 6.
TEST_F(Family2cTest, MpptSwitchesFromEitherFormOfTheCoilReply) {
    const struct {
        const char *What;
        bool Bytes;
    } forms[] = {{"packed", false}, {"one byte per coil", true}};
    for (const auto &f : forms) {
        // CoilBytes chooses which form the simulated device answers coil reads in.
        chain.withDevice(0, [&](sim::SimDevice &d) { d.CoilBytes = f.Bytes; });
        for (int n = 1; n <= 6; ++n)
            chain.setCoil(1, 24577 + n, n == 1 || n == 4 || n == 6);
        const std::size_t before = link.Serial->Writes.size();
        ASSERT_EQ(poll(PollSlot::MPPTSwitch), 0);
        EXPECT_EQ(link.Serial->Writes.size(), before + 1) << f.What; // one request per pass
        EXPECT_EQ(bus.ResponseBuffer[2], f.Bytes ? 6 : 1) << f.What;
        for (int n = 1; n <= 6; ++n) {
            const bool on = n == 1 || n == 4 || n == 6;
            EXPECT_EQ(checked(numbered("Radio_MPPTSwitchON", n)), on) << f.What << n;
            EXPECT_EQ(checked(numbered("Radio_MPPTSwitchOFF", n)), !on) << f.What << n;
        }
        // The second pass turns on only the second switch, so radios set by the first pass must
        // flip.
        for (int n = 1; n <= 6; ++n)
            chain.setCoil(1, 24577 + n, n == 2);
        ASSERT_EQ(poll(PollSlot::MPPTSwitch), 0);
        EXPECT_TRUE(checked("Radio_MPPTSwitchON2")) << f.What;
        EXPECT_TRUE(checked("Radio_MPPTSwitchOFF1")) << f.What;
    }
    EXPECT_EQ(bus.PendingCommand.Command, 0); // a read queues nothing
}

// The page reports no name that lacks a control among the panels built in SetUp.
TEST_F(Family2cTest, EveryNameTheDescriptionsUseHasItsControl) {
    EXPECT_EQ(page->missingNames(), QStringList{});
}

} // namespace
} // namespace hvn
