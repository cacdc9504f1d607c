// What the storage and legacy-line panels show for the words and bytes the device sends.
#include "tests/pages/family3_fixture.h"

#include <functional>

namespace hvn {
namespace {

// Suffix of every temperature text the panels show: a blank, the degree sign U+00B0 and a C,
// appended to the expected numbers below.
const QString Deg = QStringLiteral(" ") + QChar(0x00B0) + QStringLiteral("C");

// One row of a value table. What tags failure messages, Slot is the poll item run, Setup
// optionally changes device words before that poll, Label is the object name of the label read
// afterwards, and Expected is its whole text.
struct ValueCase {
    const char *What;
    PollSlot Slot;
    // A null Setup polls whatever the device holds now. Nothing undoes a setup, so a later row
    // sees the words an earlier row wrote.
    std::function<void(Family3Test &)> Setup;
    const char *Label;
    QString Expected;
};

// Runs the rows in order on one fixture. For each row it runs the setup, polls the slot once,
// expects 0 from the item and compares the label text. Device words, scale factors and label texts
// all carry over from row to row.
void check(Family3Test &t, const std::vector<ValueCase> &cases) {
    for (const ValueCase &c : cases) {
        if (c.Setup)
            c.Setup(t);
        // EXPECT rather than ASSERT, so a failing poll still lets the label check and the later
        // rows run.
        EXPECT_EQ(t.poll(c.Slot), 0) << c.What;
        EXPECT_EQ(t.text(QLatin1String(c.Label)), c.Expected) << c.What;
    }
}

TEST_F(Family3Test, BatteryControlAndSubsidyShowTheirWords) {
    using S = PollSlot;
    // Builds a setup that writes the given words into the holding registers of slave 1, starting
    // at reg.
    auto h = [](int reg, std::initializer_list<int> w) {
        return [reg, w](Family3Test &t) { t.holdings(1, reg, w); };
    };
    // Window times are hundreds for the hour and two digits for the minute: 930 shows as "09:30",
    // and 12345 splits into 123 and 45 as "123:45", so the hour is not capped. The two mode rows
    // expect the text left by the earlier polls, so neither 7 nor 9 writes a mode text.
    check(*this, {
                     {"bundled window", S::BT_CTRL, nullptr, "Label_BT_Charge_T2Start", "06:30"},
                     {"stop", S::BT_CTRL, nullptr, "Label_BT_Charge_T2Stop", "18:00"},
                     {"930", S::BT_CTRL, h(25635, {930}), "Label_BT_Charge_T1Start", "09:30"},
                     {"five digits", S::BT_CTRL, h(25635, {12345}), "Label_BT_Charge_T1Start", "123:45"},
                     {"unused window", S::BT_CTRL, nullptr, "Label_BT_Charge_T3Start", "423:30"},
                     {"soc", S::BT_CTRL, nullptr, "Label_SOC_Limit", "50 %"},
                     {"peak cut", S::BT_CTRL, nullptr, "Label_Peak_Cut_Power", "5 kW"},
                     {"breaker", S::BT_CTRL, nullptr, "Label_ExtAcBreakerCap", "32 A"},
                     {"mode 7 has no item", S::BT_CTRL, h(25627, {7}), "Label_BT_CtrlMode", "Maintenance"},
                     {"mode 9 keeps the text", S::BT_CTRL, h(25627, {9}), "Label_BT_CtrlMode", "Maintenance"},
                     {"subsidy on", S::Subsidy, nullptr, "Label_Subsidy_Mode", "ON"},
                     {"subsidy 2 keeps", S::Subsidy, h(25632, {2}), "Label_Subsidy_Mode", "ON"},
                     {"pv capacity", S::Subsidy, nullptr, "Label_PV_Capacity", "12.5 KWh"},
                     {"feed-in", S::Subsidy, nullptr, "Label_Feedin_Percent", "70 %"},
                 });
}

TEST_F(Family3Test, BatteryControlColoursAfterAnUnusableWindowBlock) {
    for (const char *l : {"Label_SOC_Limit", "Label_Peak_Cut_Power", "Label_ExtAcBreakerCap"})
        PaintRed(widget(QLatin1String(l)));
    // Five holding words from 25617: 60 lands on the SOC label as "60 %", and the fourth word, 7,
    // lands on the peak-cut label as "7 kW".
    holdings(1, 25617, {60, 0, 0, 7, 40});
    chain.addFault({sim::FaultKind::BadCrc, 1, 1, 0, 0, 25635, 3});
    EXPECT_EQ(poll(PollSlot::BT_CTRL), 0);
    EXPECT_EQ(text(QStringLiteral("Label_SOC_Limit")), QStringLiteral("60 %"));
    EXPECT_EQ(text(QStringLiteral("Label_Peak_Cut_Power")), QStringLiteral("7 kW"));
    EXPECT_EQ(colour(QStringLiteral("Label_SOC_Limit")), ValueColour::Red);
    EXPECT_EQ(colour(QStringLiteral("Label_Peak_Cut_Power")), ValueColour::Red);
    EXPECT_EQ(colour(QStringLiteral("Label_ExtAcBreakerCap")), ValueColour::Blue);
    EXPECT_EQ(text(QStringLiteral("Label_BT_Charge_T1Start")), QStringLiteral("??"));
    EXPECT_EQ(poll(PollSlot::BT_CTRL), 0);
    EXPECT_EQ(colour(QStringLiteral("Label_SOC_Limit")), ValueColour::Blue);
}

TEST_F(Family3Test, SubsidyLabelsTurnBlueAlsoAfterAnUnusableReply) {
    PaintRed(widget(QStringLiteral("Label_PV_Capacity")));
    chain.addFault({sim::FaultKind::ExceptionReply, 1, 1, 2, 0, 25632, 3});
    EXPECT_EQ(poll(PollSlot::Subsidy), 0);
    EXPECT_EQ(text(QStringLiteral("Label_PV_Capacity")), QStringLiteral("??"));
    EXPECT_EQ(colour(QStringLiteral("Label_PV_Capacity")), ValueColour::Blue);
}

// Signed words: 0xFFF6 is -10, shown as whole degrees from 1545 and as tenths ("-1.0") from 1608.
// 0xFF38 is -200 hundredths, shown as "-2.00 A". Eight zero words make an empty serial.
TEST_F(Family3Test, BatteryPackAndBoardPanelsShowTheirWords) {
    using S = PollSlot;
    // Builds a setup that writes the given words into the input registers of slave 1, starting at
    // reg.
    auto in = [](int reg, std::initializer_list<int> w) {
        return [reg, w](Family3Test &t) { t.inputs(1, reg, w); };
    };
    check(
        *this,
        {
            {"serial without blank, small letters, NULs", S::BT_Module1, nullptr, "Label_BTM1_SN", "AB1234"},
            {"serial of NULs", S::BT_Module1, in(1666, {0, 0, 0, 0, 0, 0, 0, 0}), "Label_BTM1_SN", ""},
            {"whole degrees", S::BT_Info, in(1545, {0xFFF6}), "Label_BT_MaxT", "-10" + Deg},
            {"tenths of degrees", S::BT_Module1, in(1608, {0xFFF6}), "Label_BTM1_MaxT", "-1.0" + Deg},
            {"signed centi", S::BT_Info, in(1566, {0xFF38}), "Label_BT_Current", "-2.00 A"},
            {"power multiplier 10", S::BT_Info,
             [](Family3Test &t) {
                 // 0xFFFE is -2; with the multiplier of 10 set below, the label shows "-20 W".
                 t.inputs(1, 1567, {0xFFFE});
                 // The multiplier stays 10 for the rest of the rows, because check restores
                 // nothing.
                 t.device.ScaleFactors.PowerMultiplier = 10;
             },
             "Label_BT_Power", "-20 W"},
            {"rpr power in 10 W", S::BT_Info, nullptr, "Label_BT_RPRPwr", "-20 W"},
            {"soc", S::BT_Info, nullptr, "Label_BT_SOC", "85.5 %"},
            {"capacity", S::BT_Info, nullptr, "Label_BT_Capacity", "10.2 KWh"},
            {"limit", S::BT_Info, nullptr, "Label_BT_MDCL", "-50.0 A"},
            {"module capacity", S::BT_Module2, nullptr, "Label_BTM2_InputCap", "5kWh"},
            {"module 2 serial drops the dash", S::BT_Module2, nullptr, "Label_BTM2_SN", "M20002"},
            {"pack serial", S::Vt70Info, nullptr, "Label_VT70_SN", "VT70P0042"},
            {"version", S::Vt70Info, nullptr, "Label_VT70_FwVersion", "V2.12"},
            {"low byte 123", S::Vt70Info, in(1044, {0x027B}), "Label_VT70_FwVersion", "V2.123"},
            {"build date", S::Vt70Info, nullptr, "Label_VT70_FwDate", "Y21W07"},
            {"pack raw", S::Vt70Info, nullptr, "Label_VT70_MinCellVolt", "3288"},
            {"master barcode", S::MasterDCB, nullptr, "Label_MasterDCB_BarcodeLabel", "DCB1001"},
            {"master capacity", S::MasterDCB, nullptr, "Label_MasterDCB_OutputCapacity", "5000"},
            {"slave 128 higher", S::SlaveDCB, nullptr, "Label_SlaveDCB_WarnFlags", "1"},
            {"slave temperature", S::SlaveDCB, nullptr, "Label_SlaveDCB_MinCellTemper", "23"},
        });
}

// Relay counters are two words read as one signed 32-bit value. In the row that writes {0, 0x8000}
// at 23056, the second word is the high half, which gives -2147483648.
TEST_F(Family3Test, SidePanelsShowTheirWords) {
    using S = PollSlot;
    auto in = [](int reg, std::initializer_list<int> w) {
        return [reg, w](Family3Test &t) { t.inputs(1, reg, w); };
    };
    check(*this, {
                     {"relay counter", S::DcRelayAccTimes, nullptr, "Label_DCRelayTimesP1", "131073"},
                     {"largest counter", S::DcRelayAccTimes, nullptr, "Label_DCRelayTimesN2", "2147418111"},
                     {"signed counter", S::DcRelayAccTimes, in(23056, {0, 0x8000}), "Label_DCRelayTimesN2",
                      "-2147483648"},
                     {"ev current", S::Information_EV, nullptr, "Label_EVInformation_Curr", "-1.00 A"},
                     {"ev power", S::Information_EV, nullptr, "Label_EVInformation_Power", "-1 W"},
                     {"ev voltage", S::Information_EV, nullptr, "Label_EVInformation_Volt", "230.5 V"},
                     {"dd1 version", S::Version_BTDD, nullptr, "Label_BTVersion_DD1", "V1.05"},
                     {"dd2 date", S::Version_BTDD, nullptr, "Label_BTDate_DD2", "Y21W16"},
                     {"ev version", S::Version_EV, nullptr, "Label_Version_EV", "V3.01"},
                     {"load 1 voltage", S::LoadPower1, nullptr, "Label_Vload1", "230.1 V"},
                     {"load 1 current", S::LoadPower1, nullptr, "Label_Iload1", "5.12 A"},
                     {"load 2 power", S::LoadPower2, nullptr, "Label_Pload2", "590 W"},
                     {"load 2 frequency", S::LoadPower2, nullptr, "Label_Fload2", "49.99 Hz"},
                     {"ripple", S::RippleControl, nullptr, "Label_RipplePhaseGain", "200"},
                 });
    EXPECT_EQ(text(QStringLiteral("Label_PFload1")), QStringLiteral("??"));
}

// Before any poll, the version labels hold their placeholder texts and the page's missingNames
// list is empty.
TEST_F(Family3Test, VersionPanelsStartWithTheirPlaceholders) {
    EXPECT_EQ(text(QStringLiteral("Label_BTVersion_DD1")), QStringLiteral("V xx.xx"));
    EXPECT_EQ(text(QStringLiteral("Label_Date_EV")), QStringLiteral("xx.xx"));
    EXPECT_EQ(page->missingNames(), QStringList());
}

// Legacy times are not padded: the time row expects "13:5:9", unlike the two-digit window times.
TEST_F(Family3Test, LegacyReadingsFillTheirLabels) {
    using S = PollSlot;
    check(*this, {
                     {"type skips two bytes", S::MaravelTest, nullptr, "Label_MaravelType", "PV-3000"},
                     {"serial", S::MaravelTest, nullptr, "Label_MaravelSN", "SN0001"},
                     {"part number", S::MaravelTest, nullptr, "Label_MaravelSAP", "SAP12345"},
                     {"date", S::MaravelTest, nullptr, "Label_MaravelDate", "25/12/2007"},
                     {"time", S::MaravelTest, nullptr, "Label_MaravelTime", "13:5:9"},
                     {"dc1 voltage", S::MaravelDc1, nullptr, "Label_MaravelVdcActual1", "300"},
                     {"dc1 current", S::MaravelDc1, nullptr, "Label_MaravelIdcActual1", "5.5"},
                     {"dc2 isolation", S::MaravelDc2, nullptr, "Label_MaravelIsoActual2", "1800"},
                     {"ac power", S::MaravelAc1, nullptr, "Label_MaravelPacActual1", "3128"},
                     {"ac frequency", S::MaravelAc1, nullptr, "Label_MaravelFacActual1", "50"},
                 });
    EXPECT_EQ(text(QStringLiteral("Label_MaravelVacAve1")), QStringLiteral("??"));
}

} // namespace
} // namespace hvn
