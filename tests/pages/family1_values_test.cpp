// What each configuration panel shows for the words the device holds: texts and colours.
#include "link/text_tables.h"
#include "tests/pages/family1_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace hvn {
namespace {

// Zero-pads to two digits, for record label names and the seconds in the expected times.
QString n2(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The list file holds "Default", an empty line, "Germany" and "END", split by CRLF. Code 1 shows
// the empty line, 2 shows "Germany", 3 shows "END" as an ordinary entry, and 256 shows "Default",
// each in blue.
TEST_F(ConfigPageTest, CountryPanelShowsTheNameOfTheCodeAndTheOtherSettings) {
    QTemporaryDir dir;
    QFile f(dir.path() + "/CountryList.VIZ");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Default\r\n\r\nGermany\r\nEND");
    f.close();
    page->LoadCountryList(dir.path());
    // For the language, 6 shows nothing and 5 shows "Nederlands". 6000 at 48154 shows as "60.00
    // sec", 48163 holds the inverter ID, and 33821 the baud rate.
    holdings(48162, {6});
    holdings(48154, {6000});
    holdings(48163, {17});
    holdings(33821, {7});
    const struct {
        int Code;
        const char *Shown;
    } cases[] = {{1, ""}, {2, "Germany"}, {3, "END"}, {256, "Default"}};
    for (const auto &c : cases) {
        holdings(797, {c.Code});
        ASSERT_EQ(poll(PollSlot::Country), 0);
        EXPECT_EQ(text("Label_Country"), QString::fromLatin1(c.Shown)) << c.Code;
        EXPECT_EQ(colour("Label_Country"), ValueColour::Blue);
    }
    EXPECT_EQ(text("Label_LanguageSelect"), QString());
    EXPECT_EQ(text("Label_ReclosureSet"), QStringLiteral("60.00 sec"));
    EXPECT_EQ(text("Label_InverterID"), QStringLiteral("17"));
    EXPECT_EQ(text("Label_Baudrate"), QStringLiteral("??")); // 7: the text stays, the colour turns blue
    EXPECT_EQ(colour("Label_Baudrate"), ValueColour::Blue);
    holdings(33821, {4});
    holdings(48162, {5});
    poll(PollSlot::Country);
    EXPECT_EQ(text("Label_Baudrate"), QStringLiteral("38400"));
    EXPECT_EQ(text("Label_LanguageSelect"), QStringLiteral("Nederlands"));
}

// Levels are tenths of a volt or hundredths of a hertz, and times are hundredths of a second: 5050
// is "50.50 Hz" and 20 is "0.20 Sec". All are read unsigned, so 60000 is "600.00 Sec" and 0xFFFF
// is "6553.5 V".
TEST_F(ConfigPageTest, ProtectionPanelsShowLevelsAndTimesUnsigned) {
    holdings(33552, {2300, 20, 2250, 1840, 150, 1900, 2760, 60000, 2760, 1840, 60000, 0xFFFF});
    holdings(48176, {2800, 100, 2790, 1700, 200, 1750});
    holdings(33568, {5050, 20, 5030, 4750, 20, 4760});
    holdings(33610, {6500, 60000, 6500, 4500, 60000, 4500});
    ASSERT_EQ(poll(PollSlot::UacProtection), 0);
    ASSERT_EQ(poll(PollSlot::FreqProtection), 0);
    const std::pair<const char *, const char *> expected[] = {
        {"Label_UHighOFF", "230.0 V"},      {"Label_UHighOFFTime", "0.20 Sec"},
        {"Label_ULowONSlow", "6553.5 V"},   {"Label_UHighOFFSlowTime", "600.00 Sec"},
        {"Label_UHighOFFSlow2", "280.0 V"}, {"Label_ULowONSlow2", "175.0 V"},
        {"Label_FHighOFF", "50.50 Hz"},     {"Label_FLowOFFTime", "0.20 Sec"},
        {"Label_FLowONSlow", "45.00 Hz"},   {"Label_FHighOFFSlowTime", "600.00 Sec"}};
    for (const auto &[label, shown] : expected) {
        EXPECT_EQ(text(QLatin1String(label)), QLatin1String(shown)) << label;
        EXPECT_EQ(colour(QLatin1String(label)), ValueColour::Blue) << label;
    }
}

TEST_F(ConfigPageTest, FrequencyLabelsTurnBlueWithoutAUsableReply) {
    for (const ProtectionRow &r : FrequencyRows())
        PaintRed(widget("Label_" + QLatin1String(r.Name)));
    ASSERT_EQ(poll(PollSlot::FreqProtection), 0); // nothing mapped: both replies are exceptions
    for (const ProtectionRow &r : FrequencyRows()) {
        EXPECT_EQ(text("Label_" + QLatin1String(r.Name)), QStringLiteral("???"));
        EXPECT_EQ(colour("Label_" + QLatin1String(r.Name)), ValueColour::Blue);
    }
}

// 0x0101 checks ON and 2 checks OFF. The second word, 300, shows as "300 Sec" in both cases.
TEST_F(ConfigPageTest, GridOptionPanelsFollowTheirWords) {
    const struct {
        int Word0, Word1;
        const char *Checked;
    } comm[] = {{0x0101, 300, "Radio_CommProtectionON"}, {2, 300, "Radio_CommProtectionOFF"}};
    for (const auto &c : comm) {
        holdings(25412, {c.Word0, c.Word1});
        ASSERT_EQ(poll(PollSlot::CommProtection), 0);
        EXPECT_TRUE(checked(c.Checked)) << c.Word0;
        EXPECT_EQ(text("Label_CommProDisTime"), QStringLiteral("300 Sec"));
    }
    // {5, 0} at 33603 shows EPO1 as "Normal Open" and EPO2 as "Normal Close".
    holdings(33603, {5, 0});
    poll(PollSlot::EPO);
    EXPECT_EQ(text("Label_EPO1_Mode"), QStringLiteral("Normal Open"));
    EXPECT_EQ(text("Label_EPO2_Mode"), QStringLiteral("Normal Close"));
    chain.setCoil(1, 24649, true);
    poll(PollSlot::AcTerminal);
    EXPECT_TRUE(checked("Radio_3P3W"));
    inputs(1793, {3});
    PaintRed(widget("Label_PuStopVolt"));
    poll(PollSlot::AustraliaSet); // 33564 and 48550 unmapped
    EXPECT_EQ(text("Label_DRM"), QStringLiteral("3"));
    EXPECT_EQ(text("Label_PuStopVolt"), QStringLiteral("???"));
    EXPECT_EQ(colour("Label_PuStopVolt"), ValueColour::Blue);
    // Once mapped, 10 at 33565 shows "0.10 Sec", and the second word at 48550 (2650) shows "265.0
    // V".
    holdings(33564, {2655, 10, 2600});
    holdings(48550, {2500, 2650});
    poll(PollSlot::AustraliaSet);
    EXPECT_EQ(text("Label_UHighOffTime2"), QStringLiteral("0.10 Sec"));
    EXPECT_EQ(text("Label_PuStopVolt"), QStringLiteral("265.0 V"));
}

// Page 0 words map as follows: 0 gives an empty name, 0xFF00 gives "S", 0xFF01 gives "S" plus name
// 1, and 0x0101 gives name 1. The time pair {1, 0} shows one second after the epoch and the
// all-ones pair shows empty. Japan labels lead with the two-digit entry index.
TEST_F(ConfigPageTest, EventLogShowsNamesAndTimesOfEachAcceptedPage) {
    chain.withDevice(0, [](sim::SimDevice &d) {
        sim::PageSelector s;
        s.Window = 1088;
        s.Size = 11;
        s.Echo = true;
        s.Pages[0] = {0, 0xFF00, 0xFF01, 0x0101, 0, 0, 0, 0, 0, 0};
        s.Pages[1] = {1};
        s.Pages[2] = {2};
        d.Selectors[801] = s;
        return 0;
    });
    inputs(1184, {1, 0, 0xFFFF, 0xFFFF});
    for (int r = 1188; r < 1204; ++r)
        inputs(r, {0});
    ASSERT_EQ(poll(PollSlot::ErrorEvent), 0);
    ASSERT_EQ(poll(PollSlot::JapanErrorList), 0);
    EXPECT_EQ(text("Label_Event0"), QString());
    EXPECT_EQ(text("Label_Event1"), QStringLiteral("S"));
    EXPECT_EQ(text("Label_Event2"), "S" + EventNameTable().value(1));
    EXPECT_EQ(text("Label_Event3"), EventNameTable().value(1));
    EXPECT_EQ(text("Label_Japan_E00"), QStringLiteral("00 0"));
    EXPECT_EQ(text("Label_Japan_E01"), QStringLiteral("01 0"));
    EXPECT_EQ(text("Label_Japan_E03"), QStringLiteral("03 0"));
    EXPECT_EQ(text("Label_Japan_E07"), QStringLiteral("07 0"));
    EXPECT_EQ(text("Label_EventTime0"), QStringLiteral("1970/01/01 00:00:01"));
    EXPECT_EQ(text("Label_EventTime1"), QString());
    EXPECT_EQ(text("Label_ET00"), QStringLiteral("1970/01/01 00:00:01"));
    EXPECT_EQ(colour("Label_Event1"), ValueColour::Blue);
    EXPECT_TRUE(widget("Btn_ClearLog")->isHidden());
}

// 65535 at 1152 shows unsigned, and register 1181 holds 29, shown in Label_Codes_d40.
TEST_F(ConfigPageTest, CountersWarningsFansAndRelays) {
    inputs(1152, {65535});
    for (int r = 1153; r < 1182; ++r)
        inputs(r, {r - 1152});
    poll(PollSlot::ErrorCodes);
    EXPECT_EQ(text("Label_Codes_F00"), QStringLiteral("65535"));
    EXPECT_EQ(text("Label_Codes_d40"), QStringLiteral("29"));

    // Six bits are set across 0x8882 (bits 1, 7, 11, 15) and 0x0006 (bits 1, 2). They fill the
    // first six slots and the seventh stays empty.
    inputs(53282, {0x8882, 0x0006});
    poll(PollSlot::WarnEvent);
    const char *expectedSlots[] = {"W1-DC Voltage Low", "W7-Derating",      "W15-SPD", "W11-Fan Fail",
                                   "W17-DC SPD Fault",  "W18-AC SPD Fault", ""};
    for (int s = 0; s < 7; ++s)
        EXPECT_EQ(text("Label_WarnEvent0" + QString::number(s + 1)), QLatin1String(expectedSlots[s])) << s;
    // Erasing the words makes the read fail, and every slot is cleared rather than kept.
    chain.withDevice(0, [](sim::SimDevice &d) { return d.Input.erase(53282); });
    poll(PollSlot::WarnEvent);
    for (int s = 1; s <= 7; ++s)
        EXPECT_EQ(text("Label_WarnEvent0" + QString::number(s)), QString());

    // Internal fan flags span two words: bit 0 of the first is FanInt00 and bit 15 of the second
    // is FanInt31. The external flags come from the following words, here zero.
    inputs(53297, {0x0001, 0x8000, 0, 0});
    poll(PollSlot::FanFail);
    EXPECT_EQ(flag("Label_FanInt00"), FlagColour::Set);
    EXPECT_EQ(flag("Label_FanInt31"), FlagColour::Set);
    EXPECT_EQ(flag("Label_FanInt15"), FlagColour::Clear);
    EXPECT_EQ(flag("Label_FanExt00"), FlagColour::Clear);

    // Counters pair their words low first: {5, 1} gives 1 × 65536 + 5 = 65541, and two 0xFFFF
    // words give 4294967295.
    inputs(23050, {5, 1, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF});
    poll(PollSlot::InvRelayTimes);
    EXPECT_EQ(text("Label_TimesDCRelayP1"), QStringLiteral("65541"));
    EXPECT_EQ(text("Label_TimesACRelay"), QStringLiteral("4294967295"));
}

// Kind b follows bit b of the word, for b from 1 to 8. So 0x01FE sets all eight and 0x0100 only
// kind 8, while bit 0 and bits 9 to 15 are ignored, as 0x0001, 0xFF01 and 0xFE00 show. Before any
// poll the flags are Silver.
TEST_F(ConfigPageTest, DeratingStatusColoursEachKindByItsBit) {
    const struct {
        int Word;
        unsigned SetBits; // bit b-1 for kind b
    } cases[] = {{0x0001, 0}, {0x0100, 0x80}, {0x01FE, 0xFF}, {0xFF01, 0x80}, {0xFE00, 0}};
    EXPECT_EQ(flag("Label_DerateRecord1"), FlagColour::Silver);
    for (const auto &c : cases) {
        inputs(20991, {c.Word});
        ASSERT_EQ(poll(PollSlot::DeratingRecords), 0);
        for (int b = 1; b <= 8; ++b)
            EXPECT_EQ(flag(QStringLiteral("Label_DerateRecord%1").arg(b)),
                      (c.SetBits >> (b - 1)) & 1 ? FlagColour::Set : FlagColour::Clear)
                << c.Word << " kind " << b;
    }
}

TEST_F(ConfigPageTest, RecordPanelsListTwelveRecords) {
    for (int r = 0; r < 12; ++r)
        inputs(21120 + 3 * r, {r + 1, 0, 300});
    inputs(21120, {0xFFFF, 0xFFFF, 0});
    ASSERT_EQ(poll(PollSlot::DeratingRecordsOPV), 0);
    EXPECT_EQ(text("Label_RecordsOPVStart01"), QString());
    EXPECT_EQ(text("Label_RecordsOPVAddUp01"), QString());
    for (int rr = 2; rr <= 12; ++rr) {
        EXPECT_EQ(text("Label_RecordsOPVStart" + n2(rr)), "1970/01/01 00:00:" + n2(rr));
        EXPECT_EQ(text("Label_RecordsOPVAddUp" + n2(rr)), QStringLiteral("300 sec"));
    }
    EXPECT_EQ(text("Label_RecordsThermalStart01"), QStringLiteral("??"));
}

// Day values are two words, low first, times the multiplier, shown in thousandths. 1234 × 10 shows
// "12.340". 0x80000000 × 10 = 21474836480 shows "21474836.480" without wrapping. The all-ones pair
// shows no value. Dates step back one day per entry from 2016/03/01 through the leap day, so entry
// 16 is 2016/02/14.
TEST_F(ConfigPageTest, EnergyHistoryDatesAndValues) {
    // 1 March 2016 00:00:00, high word first.
    const std::uint32_t clockSeconds = 1456790400;
    chain.withDevice(0, [&](sim::SimDevice &d) {
        d.setClock(clockSeconds, 0);
        d.HasClock = false;
        d.Holding[784] = static_cast<std::uint16_t>(clockSeconds >> 16);
        d.Holding[785] = static_cast<std::uint16_t>(clockSeconds & 0xFFFF);
        std::vector<std::uint16_t> days(64, 0);
        days[0] = 1234;                     // 12.340 kWh with multiplier 10
        days[2] = 0x0000, days[3] = 0x8000; // 2^31 counts
        days[4] = 0xFFFF, days[5] = 0xFFFF; // erased
        d.Selectors[809].Pages[0] = days;
        d.Selectors[810].Pages[0] = std::vector<std::uint16_t>(48, 0);
        return 0;
    });
    // Month labels count back from the year and month read here (2015, 2) and not from the clock,
    // so entry 2 is 2014/12.
    inputs(1033, {2015, 2});
    device.ScaleFactors.EnergyMultiplier = 10;
    ASSERT_EQ(poll(PollSlot::DailyEnergy), 0);
    EXPECT_EQ(text("Label_EnergyDay0"), QStringLiteral("2016/03/01:  12.340 KWh"));
    EXPECT_EQ(text("Label_EnergyDay1"), QStringLiteral("2016/02/29:  21474836.480 KWh"));
    EXPECT_EQ(text("Label_EnergyDay2"), QStringLiteral("2016/02/28:  "));
    EXPECT_EQ(text("Label_EnergyDay16"), QStringLiteral("2016/02/14:  0.000 KWh"));
    ASSERT_EQ(poll(PollSlot::MonthlyEnergy), 0);
    EXPECT_EQ(text("Label_EnergyMonth0"), QStringLiteral("2015/02:  0.000 KWh"));
    EXPECT_EQ(text("Label_EnergyMonth2"), QStringLiteral("2014/12:  0.000 KWh"));

    device.ScaleFactors.EnergyMultiplier = 1;
    chain.withDevice(0, [](sim::SimDevice &d) {
        auto &days = d.Selectors[809].Pages[0];
        // 0x011E × 65536 + 0x1A31 = 18743296 + 6705 = 18750001 Wh, which shows as "18750.001 KWh"
        // with multiplier 1.
        days[0] = 0x1A31, days[1] = 0x011E; // 18,750,001 Wh
        days[2] = 0x0000, days[3] = 0x8000; // 2^31 Wh
        return 0;
    });
    poll(PollSlot::DailyEnergy);
    EXPECT_EQ(text("Label_EnergyDay0"), QStringLiteral("2016/03/01:  18750.001 KWh"));
    EXPECT_EQ(text("Label_EnergyDay1"), QStringLiteral("2016/02/29:  2147483.648 KWh"));
}

TEST_F(ConfigPageTest, DeviceFeaturePanels) {
    const struct {
        int Word;
        const char *Checked;
    } rapid[] = {{11, "Radio_RapidShutdownON"}, {3, "Radio_RapidShutdownOFF"}};
    for (const auto &c : rapid) {
        holdings(48173, {c.Word});
        poll(PollSlot::RapidShutdown);
        EXPECT_TRUE(checked(c.Checked)) << c.Word;
    }
    holdings(60753, {300});
    poll(PollSlot::WifiFunction);
    EXPECT_EQ(text("Label_WifiCountdown"), QStringLiteral("300 sec"));
    holdings(24858, {1240});
    PaintRed(widget("Label_MaxApparentPowerQ480ZK"));
    poll(PollSlot::MaxApparentPowerQ480ZK);
    EXPECT_EQ(text("Label_MaxApparentPowerQ480ZK"), QStringLiteral("??"));
    EXPECT_EQ(colour("Label_MaxApparentPowerQ480ZK"), ValueColour::Blue);
    chain.setCoil(1, 24594, true);
    holdings(25675, {0x0800});
    holdings(33597, {45220});
    // After the poll this label reads "ON" with its flag Set, while its text colour goes to None.
    PaintRed(widget("Label_AcCoupling_C87152TestMode"));
    poll(PollSlot::AcCouplingTest);
    EXPECT_EQ(text("Label_AcCoupling_DcMode"), QStringLiteral("OFF"));
    EXPECT_EQ(text("Label_AcCoupling_C87152TestMode"), QStringLiteral("ON"));
    EXPECT_EQ(flag("Label_AcCoupling_C87152TestMode"), FlagColour::Set);
    EXPECT_EQ(colour("Label_AcCoupling_C87152TestMode"), ValueColour::None);
    EXPECT_EQ(text("Label_JapanPowerRating"), QStringLiteral("GT10.2RAC"));
}

} // namespace
} // namespace hvn
