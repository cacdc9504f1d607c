// What each panel of the Main page shows for the register values the device holds.
#include "link/device_words.h"
#include "tests/pages/main_page_fixture.h"

#include <QCheckBox>
#include <QRadioButton>
#include <map>

namespace hvn {
namespace {

// Puts the scale factors back to WindowScaleFactors() and the signed flag back to 0. A case that
// starts a new panel then does not carry over factors an earlier case changed, and its expected
// texts are worked out from these start values.
void defaults(MainPageTest &t) {
    t.scale = WindowScaleFactors();
    t.signedValues = 0;
}

TEST_F(MainPageTest, IdentityPanelShowsVersionsSerialModelAndScaleFactors) {
    // The cases run in order on one fixture, and a case's setup only adds to what came before. A
    // case that writes nothing keeps the registers, coils and options of the previous case; the
    // "no table" status case depends on this for its state 5.
    const std::vector<PanelCase> cases = {
        {"native map, signed model",
         PollSlot::Version,
         [](MainPageTest &t) {
             t.holdings(802, {0});
             // versions, build dates, ARC absent, SCM present, serial with lower case and blanks
             t.inputs(40963, {0x0307,
                              0x1505,
                              0x0300,
                              0x1534,
                              0x027B,
                              0x1601,
                              0xFF00,
                              0,
                              0x0105,
                              0,
                              0,
                              0,
                              ('a' << 8) | 'b',
                              ('1' << 8) | '2',
                              ('C' << 8) | 'D',
                              (' ' << 8) | '-',
                              ('x' << 8) | 'Z',
                              ('9' << 8) | '?',
                              ('@' << 8) | 0,
                              0,
                              0,
                              0,
                              0,
                              2,
                              3,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0x1DE4});
             // The model name is read from 0xAC00 high byte first, so these words spell
             // HV-5000-TL. In the next case sixteen letters are cut to thirteen, ABCDEFGHIJKLM.
             t.holdings(0xAC00, {('H' << 8) | 'V', ('-' << 8) | '5', ('0' << 8) | '0', ('0' << 8) | '-',
                                 ('T' << 8) | 'L', 0, 0, 0});
             // The type word at 25338 appears in status field 7 as Type:0x2005, and the next test
             // shows that this value sets the signed flag to 1.
             t.holdings(25338, {0x2005});
             // Register 60673 feeds the Sub1G revision: 0x0203 shows V2.03. The next case erases
             // the register and the label falls back to a dot.
             t.holdings(60673, {0x0203});
         },
         {{"Label_InvProtocol", "Kavel"},
          {"Label_Display_Rev", "V3.07"},
          {"Label_DSP_Rev", "V3.00"},
          {"Label_Redundant_Rev", "V2.123"},
          {"Label_COMM_Date", "Y21W05"},
          {"Label_DSP_Date", "Y21W52"},
          {"Label_ARC_Rev", "."},
          {"Label_SCM_Rev", "V1.05"},
          {"Label_KavelSN", "12CDZ9?@"},
          {"Label_ModelName", "HV-5000-TL"},
          {"Label_Sub1G_Rev", "V2.03"}}},
        {"SunSpec, long model name, unsigned model, no radio module",
         PollSlot::Version,
         [](MainPageTest &t) {
             t.holdings(802, {5});
             t.holdings(0xAC00, {('A' << 8) | 'B', ('C' << 8) | 'D', ('E' << 8) | 'F', ('G' << 8) | 'H',
                                 ('I' << 8) | 'J', ('K' << 8) | 'L', ('M' << 8) | 'N', ('O' << 8) | 'P'});
             t.holdings(25338, {0x2205});
             // With the holding erased, the Sub1G read gets no value, and the label shows "."
             // instead of keeping V2.03 from the case before.
             t.chain.withDevice(0, [](sim::SimDevice &d) { return d.Holding.erase(60673); });
         },
         {{"Label_InvProtocol", "SunSpec"}, {"Label_ModelName", "ABCDEFGHIJKLM"}, {"Label_Sub1G_Rev", "."}}},
        {"unknown protocol, model 0x1107 reads its serial elsewhere",
         PollSlot::Version,
         [](MainPageTest &t) {
             t.holdings(802, {3});
             t.holdings(25338, {0x1107});
             // Read low byte first, these words give 1A32547698CBED. The expected serial is that
             // text without its first character.
             t.holdings(0x6100, {('A' << 8) | '1', ('2' << 8) | '3', ('4' << 8) | '5', ('6' << 8) | '7',
                                 ('8' << 8) | '9', ('B' << 8) | 'C', ('D' << 8) | 'E'});
         },
         {{"Label_InvProtocol", "???"}, {"Label_KavelSN", "A32547698CBED"}}},
    };
    RunPanelCases(*this, cases);
}

TEST_F(MainPageTest, IdentityPanelSetsTheFieldsEveryOtherPanelReadsWith) {
    holdings(802, {0});
    // Clears the whole 33-word version block first, so the words written below are the only
    // non-zero ones in it.
    for (int r = 40963; r <= 40995; ++r)
        inputs(r, {0});
    // These are the same first nine words as in the first identity case. Word 6, 0xFF00, is the
    // no-ARC value checked at the ARC title below, and word 8 is the SCM revision.
    inputs(40963, {0x0307, 0x1505, 0x0300, 0x1534, 0x027B, 0x1601, 0xFF00, 0, 0x0105});
    inputs(40986, {2, 3});
    // The one word at 40995 yields all five scale factors checked below. Status field 6 joins them
    // in the order Idc, P, E, Iac, V.
    inputs(40995, {0x1DE4});
    holdings(25338, {0x2005});
    // poll returns 0 here and also in the tests where every block fails, so the labels and fields
    // carry the result, not the return value.
    EXPECT_EQ(poll(PollSlot::Version), 0);
    EXPECT_EQ(scale.IdcDivisor, 10);
    EXPECT_EQ(scale.PowerMultiplier, 100);
    EXPECT_EQ(scale.EnergyMultiplier, 1000);
    EXPECT_EQ(scale.IacDivisor, 1);
    EXPECT_EQ(scale.VoltageDivisor, 100);
    EXPECT_EQ(stringCount, 2);
    EXPECT_EQ(phaseCount, 3);
    EXPECT_EQ(signedValues, 1);
    EXPECT_EQ(host.Status.value(6), QStringLiteral("Idc:10 ; P:100 ; E:1000 ; Iac:1 ; V:100"));
    EXPECT_EQ(host.Status.value(7), QStringLiteral("Type:0x2005"));
    EXPECT_EQ(host.Status.value(2), QStringLiteral("Version..."));
    EXPECT_TRUE(widget("Label_ARC_Title")->isHidden()); // no ARC board
    EXPECT_EQ(text("Label_ARC_Rev"), QStringLiteral("."));
    EXPECT_FALSE(widget("Label_SCM_Title")->isHidden());
    EXPECT_TRUE(widget("Label_COMM_Date")->isHidden()); // VersionShowDateCode 0
    EXPECT_FALSE(widget("Image_KavelSun")->isHidden());
    EXPECT_TRUE(widget("Image_SunKavel")->isHidden());
    // The protocol label is green, unlike read values. The window test relies on it staying green
    // when the read values turn red as stale.
    EXPECT_EQ(colour("Label_InvProtocol"), ValueColour::Green);

    // A later block: ARC board present, dates asked for, the other protocol.
    holdings(802, {5});
    // Word 6 of the block now holds 0x0102, shown as V1.02, and that brings the ARC title back.
    inputs(40969, {0x0102});
    // With VersionShowDateCode at 1 the date labels and their separators are shown; at 0 the COMM
    // date stayed hidden.
    options.VersionShowDateCode = 1;
    EXPECT_EQ(poll(PollSlot::Version), 0);
    EXPECT_EQ(text("Label_ARC_Rev"), QStringLiteral("V1.02"));
    EXPECT_FALSE(widget("Label_ARC_Title")->isHidden());
    EXPECT_FALSE(widget("Label_COMM_Date")->isHidden());
    EXPECT_FALSE(widget("Label_RED_DateSep")->isHidden());
    // Protocol 5 swaps which of the two protocol images is shown.
    EXPECT_TRUE(widget("Image_KavelSun")->isHidden());
    EXPECT_FALSE(widget("Image_SunKavel")->isHidden());
}

TEST_F(MainPageTest, IdentityPanelWithoutValidBlocksKeepsTheDefaults) {
    // Only PowerMultiplier is moved off its start value, so the check below shows that an
    // unreadable block does not rewrite the factors.
    scale.PowerMultiplier = 1; // start-up defaults 1, 100, 100, 10, 10
    // Starting the flag at 1 makes the expected 0 meaningful: an unreadable type word clears it,
    // and status field 7 then reads Type:0x0000.
    signedValues = 1;
    EXPECT_EQ(poll(PollSlot::Version), 0); // nothing of it is mapped: exception replies
    EXPECT_EQ(scale.PowerMultiplier, 1);
    EXPECT_EQ(scale.IdcDivisor, 100);
    EXPECT_EQ(scale.IacDivisor, 100);
    EXPECT_EQ(scale.VoltageDivisor, 10);
    EXPECT_EQ(scale.EnergyMultiplier, 10);
    EXPECT_EQ(signedValues, 0);
    EXPECT_EQ(text("Label_KavelSN"), QString());
    EXPECT_EQ(colour("Label_KavelSN"), ValueColour::Blue);
    EXPECT_EQ(host.Status.value(7), QStringLiteral("Type:0x0000"));
    // With no readable 60673 the Sub1G title is hidden as well as its value.
    EXPECT_TRUE(widget("Label_Sub1G_Title")->isHidden());
}

TEST_F(MainPageTest, StatusPanelShowsStateRemoteMaxPowerConstantVoltageAndLock) {
    const std::vector<PanelCase> cases = {
        {"three-phase texts",
         PollSlot::Status,
         [](MainPageTest &t) {
             // InverterState picks the state texts: 0 uses the three-phase table, 1 the
             // single-phase one, and 2 none, which leaves only the number in brackets.
             t.options.InverterState = 0;
             // Coil 0x6000 together with mode word 825 drives the remote on/off image and the
             // constant-voltage box, as the next test checks.
             t.chain.setCoil(1, 0x6000, true);
             // Input 1048 is the state number, 2 here, and 1049 is the reclosure time in seconds.
             t.inputs(1048, {2, 30});
             // Word 4 of this block, register 829, holds 2300, which is shown in tenths as 230.0V.
             t.holdings(825, {0x0400, 0, 0, 0, 2300});
             t.holdings(33595, {1000});
             // The lock text appears when 25411 holds 1 or 0xBD00 holds 1. With 25411 at 2 and
             // 0xBD00 at 0 the label is emptied, as the last case shows.
             t.holdings(25411, {1});
             t.holdings(0xBD00, {0});
         },
         {{"Label_InvStatus", "On Grid(2)"},
          {"Label_ReclosureT", "30 s"},
          {"Label_ConstVolt", "230.0V"},
          {"Label_MaxPower", "1000 W"},
          {"Label_WarningOccur", "Lock"}}},
        {"state not listed",
         PollSlot::Status,
         [](MainPageTest &t) {
             // State 5 is not in the three-phase table, so the text is Unknown(5); the zero second
             // word shows as 0 s.
             t.inputs(1048, {5, 0});
         },
         {{"Label_InvStatus", "Unknown(5)"}, {"Label_ReclosureT", "0 s"}}},
        {"no table",
         PollSlot::Status,
         [](MainPageTest &t) { t.options.InverterState = 2; },
         {{"Label_InvStatus", "(5)"}}},
        {"single-phase texts",
         PollSlot::Status,
         [](MainPageTest &t) {
             t.options.InverterState = 1;
             t.inputs(1048, {15, 0});
             // State 15 in the single-phase table reads Solar2 MPPT, and 1001 W prints as 1,001 W.
             t.holdings(33595, {1001});
         },
         {{"Label_InvStatus", "Solar2 MPPT (15)"}, {"Label_MaxPower", "1,001 W"}}},
        {"thousands",
         PollSlot::Status,
         [](MainPageTest &t) { t.holdings(33595, {2500}); },
         {{"Label_MaxPower", "2,500 W"}}},
        {"one separator only",
         PollSlot::Status,
         [](MainPageTest &t) {
             // 1234 × 1000 = 1234000, printed 1234,000 W: only the last three digits are set off
             // by a separator.
             t.scale.PowerMultiplier = 1000;
             t.holdings(33595, {1234});
         },
         {{"Label_MaxPower", "1234,000 W"}}},
        {"multiplier 10",
         PollSlot::Status,
         [](MainPageTest &t) {
             // 330 × 10 = 3300, printed 3,300 W.
             t.scale.PowerMultiplier = 10;
             t.holdings(33595, {330});
         },
         {{"Label_MaxPower", "3,300 W"}}},
        {"grid lock register",
         PollSlot::Status,
         [](MainPageTest &t) {
             // 25411 now says no lock, so the lock comes from 0xBD00 alone.
             t.holdings(25411, {0});
             t.holdings(0xBD00, {1});
         },
         {{"Label_WarningOccur", "Lock"}}},
        {"no lock",
         PollSlot::Status,
         [](MainPageTest &t) {
             t.holdings(25411, {2});
             t.holdings(0xBD00, {0});
         },
         {{"Label_WarningOccur", ""}}},
    };
    RunPanelCases(*this, cases);
}

TEST_F(MainPageTest, StatusPanelFollowsTheDeviceWithoutQueueingAnything) {
    auto *box = root.findChild<QCheckBox *>(QStringLiteral("Check_ConstVolt"));
    // 0x0400 is the on mode, with coil 0x6000 set to match it; 0x0401 is the off mode. The box,
    // invRemoteOn and the image's accessible name all follow the device.
    for (const int mode : {0x0400, 0x0401}) {
        chain.setCoil(1, 0x6000, mode == 0x0400);
        holdings(825, {mode, 0, 0, 0, 0});
        EXPECT_EQ(poll(PollSlot::Status), 0);
        EXPECT_EQ(box->isChecked(), mode == 0x0400);
        EXPECT_EQ(invRemoteOn, mode == 0x0400 ? 1 : 0);
        EXPECT_EQ(widget("Image_InvRemote")->accessibleName(),
                  mode == 0x0400 ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
    // No command is pending after both passes, so setting the box from the device does not queue a
    // write back.
    EXPECT_EQ(bus.PendingCommand.Command, 0);
}

TEST_F(MainPageTest, AcOutputPanelsShowPhasesTotalsAndLineToLineVoltages) {
    // Fills the 13 words from 0xC000: total output power, then voltage, current, power and
    // frequency for each of the three phases. The second block puts the line-to-line voltages at
    // offsets 27 to 29 from 0xC000.
    auto phases = [](MainPageTest &t, int rCurrent, int rPower, int sCurrent, int tCurrent) {
        t.inputs(0xC000,
                 {1500, 2301, rCurrent, rPower, 5002, 2302, sCurrent, 501, 5001, 2303, tCurrent, 502, 4999});
        t.inputs(0xC000 + 13, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3990, 3991, 3992});
    };
    const std::vector<PanelCase> cases = {
        {"phase voltages",
         PollSlot::GetAC,
         [phases](MainPageTest &t) {
             defaults(t);
             // With coil 24649 clear, the phase voltages and L-N captions are shown. The next case
             // sets the coil, and the same labels then show the 3990 to 3992 words with L-L
             // captions.
             t.chain.setCoil(1, 24649, false);
             // Voltages are in tenths and frequencies in hundredths. Total current is 1234 + 1235
             // + 1236 = 3705 hundredths, shown as 37.05A.
             phases(t, 1234, 500, 1235, 1236);
         },
         {{"Label_TotalOutputPower", "1500W"},
          {"Label_VacR_Grid", "230.1 V"},
          {"Label_IacR", "12.34 A"},
          {"Label_PacR", "500 W"},
          {"Label_FacR", "50.02 Hz"},
          {"Label_VacS_Grid", "230.2 V"},
          {"Label_VacT_Grid", "230.3 V"},
          {"Label_FacT", "49.99 Hz"},
          {"Label_TotalOutputCurrent", "37.05A"},
          {"Label19", "Voltage(L-N)"}}},
        {"line-to-line wiring",
         PollSlot::GetAC,
         [](MainPageTest &t) { t.chain.setCoil(1, 24649, true); },
         {{"Label_VacR_Grid", "399.0 V"},
          {"Label_VacS_Grid", "399.1 V"},
          {"Label_VacT_Grid", "399.2 V"},
          {"Label19", "Voltage(L-L)"},
          {"Label153", "Voltage(L-L)"},
          {"Label54", "Voltage(L-L)"}}},
        {"unsigned current word",
         PollSlot::GetAC,
         [phases](MainPageTest &t) {
             t.chain.setCoil(1, 24649, false);
             // 0xFF9C read unsigned is 65436 hundredths, shown as 654.36 A.
             phases(t, 0xFF9C, 500, 0, 0);
         },
         {{"Label_IacR", "654.36 A"}}},
        {"signed words",
         PollSlot::GetAC,
         [phases](MainPageTest &t) {
             // With the flag set, 0xFF9C is -100 hundredths, shown as -1.00 A. 0xFFF6 is -10, and
             // -10 × 10 gives -100 W. The total current equals phase R's alone because the other
             // phases carry 0.
             t.signedValues = 1;
             t.scale.PowerMultiplier = 10;
             phases(t, 0xFF9C, 0xFFF6, 0, 0);
         },
         {{"Label_IacR", "-1.00 A"}, {"Label_PacR", "-100 W"}, {"Label_TotalOutputCurrent", "-1.00A"}}},
        {"total of three negative extremes",
         PollSlot::GetAC,
         [phases](MainPageTest &t) { phases(t, 0x8000, 0, 0x8000, 0x8000); },
         {{"Label_TotalOutputCurrent", "-327.68A"}}},
        {"paged phase",
         PollSlot::GetAC1,
         [](MainPageTest &t) {
             defaults(t);
             // GetAC1 reads page 0 of selector 800 for the grid side and page 16 for the output
             // side; GetAC3 below uses pages 2 and 18. Words 5 and 6 of the first page are the
             // redundant voltage and frequency.
             t.page800(0, {2301, 1234, 500, 5002, 0, 2299, 5001});
             t.page800(16, {2400, 0, 0, 0, 0, 2399});
         },
         {{"Label_VacR_Grid", "230.1 V"},
          {"Label_IacR", "12.34 A"},
          {"Label_PacR", "500 W"},
          {"Label_FacR", "50.02 Hz"},
          {"Label_VacR_GridRed", "229.9 V"},
          {"Label_FacR_Red", "50.01 Hz"},
          {"Label_VacR_Out", "240.0 V"},
          {"Label_VacR_OutRed", "239.9 V"}}},
        {"third paged phase",
         PollSlot::GetAC3,
         [](MainPageTest &t) {
             t.page800(2, {2250, 100, 200, 4990, 0, 2251, 4991});
             t.page800(18, {2350, 0, 0, 0, 0, 2351});
         },
         {{"Label_VacT_Grid", "225.0 V"}, {"Label_FacT_Red", "49.91 Hz"}, {"Label_VacT_OutRed", "235.1 V"}}},
        {"stand-alone outputs ignore SignedValues",
         PollSlot::StandAlone3P,
         [](MainPageTest &t) {
             defaults(t);
             // The flag is 0 after defaults, yet 0xFFFF shows -0.1 A and 0xFFF6 × 10 shows -100 W,
             // so these words are read signed anyway. With IacDivisor 10, the 25 of the second
             // phase is 2.5 A, and 110 × 10 is 1100 W.
             t.scale.IacDivisor = 10;
             t.scale.PowerMultiplier = 10;
             t.inputs(49167,
                      {2301, 0xFFFF, 0xFFF6, 5000, 2302, 25, 100, 5001, 2303, 30, 110, 4999, 0, 0, 0, 0});
         },
         {{"Label_UW_voltage", "230.1 V"},
          {"Label_UW_current", "-0.1 A"},
          {"Label_UW_Power", "-100 W"},
          {"Label_UW_frequency", "50.00 Hz"},
          {"Label_UO_current", "2.5 A"},
          {"Label_WO_power", "1100 W"},
          {"Label_WO_frequency", "49.99 Hz"}}},
    };
    RunPanelCases(*this, cases);
    // The coil was last left clear, in the unsigned-current case, and every GetAC pass after it
    // kept storing 0.
    EXPECT_EQ(options.ShowAcMode, 0);
}

TEST_F(MainPageTest, PagedWindowWithAWrongEchoKeepsItsLabelsAndTheOtherPagesAreRead) {
    // The window's word 0 tells the page it shows; here the test gives it.
    const auto pages = [](std::map<std::uint16_t, std::vector<std::uint16_t>> shown) {
        // Turns off echo on selector 800, so each page returns its stored words as given,
        // including word 0.
        return [shown](MainPageTest &t) {
            t.chain.withDevice(0, [&shown](sim::SimDevice &d) {
                sim::PageSelector &s = d.Selectors[800];
                s.Echo = false;
                for (const auto &[page, words] : shown)
                    s.Pages[page] = words;
                return 0;
            });
        };
    };
    const std::vector<PanelCase> cases = {
        {"phase page 0 echoes page 5",
         PollSlot::GetAC1,
         pages({{0, {5, 2301, 1234, 500, 5002, 0, 2299, 5001}}, {16, {16, 2400, 0, 0, 0, 0, 2399}}}),
         {{"Label_VacR_Grid", "??"}, {"Label_VacR_Out", "240.0 V"}}},
        {"bus page 64 echoes page 65",
         PollSlot::GetVbus,
         pages({{64, {65, 4000}}, {65, {65, 3990}}}),
         {{"Label_PBus", "??"}, {"Label_NBus", "399.0 V"}}},
    };
    RunPanelCases(*this, cases);
}

TEST_F(MainPageTest, WiringCoilChoosesLineToLineDisplayFromThatPassOn) {
    // ShowAcMode starts at 2, so the check below proves that MaxOutputValue overwrites it from
    // coil 24649.
    options.ShowAcMode = 2;
    chain.setCoil(1, 24649, false);
    // Each phase has voltage, current, power and frequency. With the signed flag set, power 0xFFFF
    // is -1 W.
    inputs(49215, {2300, 1000, 0xFFFF, 5000, 2301, 1001, 10, 5001, 2302, 1002, 20, 5002});
    signedValues = 1;
    EXPECT_EQ(poll(PollSlot::MaxOutputValue), 0);
    EXPECT_EQ(options.ShowAcMode, 0);
    EXPECT_EQ(text("Label_MaxVac1"), QStringLiteral("230.0 V"));
    EXPECT_EQ(text("Label_MaxIac1"), QStringLiteral("10.00 A"));
    EXPECT_EQ(text("Label_MaxPac1"), QStringLiteral("-1 W"));
    EXPECT_EQ(text("Label_MaxFac3"), QStringLiteral("50.02 Hz"));
    chain.setCoil(1, 24649, true);
    EXPECT_EQ(poll(PollSlot::MaxOutputValue), 0);
    EXPECT_EQ(options.ShowAcMode, 1);
    // With the coil set, the label shows 2300 × √3 ≈ 3983.7 tenths, which is 398.4 V, instead of
    // the phase voltage.
    EXPECT_EQ(text("Label_MaxVac1"), QStringLiteral("398.4 V"));
    // Poll_GetAC stores the same coil, and shows the phase layout's captions.
    options.ShowAcMode = 0;
    EXPECT_EQ(poll(PollSlot::GetAC), 0);
    EXPECT_EQ(options.ShowAcMode, 1);
    EXPECT_EQ(text("Label153"), QStringLiteral("Voltage(L-L)"));
}

TEST_F(MainPageTest, EnergyPowerAndTemperaturePanels) {
    const std::vector<PanelCase> cases = {
        {"energy and run times",
         PollSlot::OutputPower,
         [](MainPageTest &t) {
             defaults(t);
             // Energy pairs are low word first, times EnergyMultiplier 10 from defaults. 0x2710 =
             // 10000 gives 100000 Wh, or 100.000 KWh. 0x000186A0 = 100000 gives 1000.000 KWh. 3725
             // s shows as 1:2:5, unpadded hours, minutes and seconds.
             t.inputs(1072, {0x2710, 0, 3725, 0, 0x86A0, 0x0001, 0, 0});
         },
         {{"Label_TodayWh", "100.000 KWh"},
          {"Label_Runtime", "1:2:5"},
          {"Label_TotalWh", "1000.000 KWh"},
          {"Label_TotalRuntime", "0:0:0"}}},
        {"energies past 2^31 Wh are neither wrapped nor rounded",
         PollSlot::OutputPower,
         [](MainPageTest &t) {
             defaults(t);
             t.scale.EnergyMultiplier = 1;
             // 0x011E1A31 is 18750001 Wh, above 2^24, where a float would lose the last unit.
             // 0xFFFFFFFF is 4294967295 Wh, above 2^31, where a signed 32-bit value would wrap.
             t.inputs(1072, {0x1A31, 0x011E, 0, 0, 0xFFFF, 0xFFFF, 0, 0});
         },
         {{"Label_TodayWh", "18750.001 KWh"}, {"Label_TotalWh", "4294967.295 KWh"}}},
        {"temperatures 1",
         PollSlot::Temper1,
         [](MainPageTest &t) {
             // 0xFFF6 shows -10 and 0xFFFF shows -1 although the flag is 0, so temperatures are
             // read signed. The second block holds the maxima, with MaxTemp13 and MaxTemp14 at its
             // words 2 and 3.
             t.inputs(1080, {0xFFF6, 0x0019, 30, 0});
             t.inputs(1152, {45, 50, 61, 0xFFFF});
         },
         {{"Label_Temperature11", "-10 \u00B0C"},
          {"Label_Temperature12", "25 \u00B0C"},
          {"Label_MaxTemp13", "61 \u00B0C"},
          {"Label_MaxTemp14", "-1 \u00B0C"}}},
        {"temperatures 2",
         PollSlot::Temper2,
         [](MainPageTest &t) {
             t.inputs(1084, {40, 41, 42, 43});
             t.inputs(1156, {70, 71, 72, 73});
         },
         {{"Label_Temperature21", "40 \u00B0C"}, {"Label_MaxTemp24", "73 \u00B0C"}}},
        {"totals, inductive sign first",
         PollSlot::TotalPower,
         [](MainPageTest &t) {
             // With the first DC and AC panels hidden, this pass writes the total input and output
             // power itself and empties the two current labels.
             t.show("Group_GetDC1", false);
             t.show("Group_GetAC1", false);
             // With ReactiveSign 0, the negative reactive word 0xFF38 (-200) shows as Cap and the
             // positive power factor 95 as Ind 0.95. The next case turns both signs around.
             t.options.ReactiveSign = 0;
             t.inputs(0xB000, {1200});
             t.inputs(0xC000, {1100});
             t.inputs(49248, {0xFF38, 95});
         },
         {{"Label_TotalInputPower", "1200 W"},
          {"Label_TotalInputCurrent", ""},
          {"Label_TotalOutputPower", "1100 W"},
          {"Label_TotalOutputCurrent", ""},
          {"Label_Q_Sum", "Cap 200 Var"},
          {"Label_PowerFactor", "Ind 0.95"}}},
        {"capacitive power factor",
         PollSlot::TotalPower,
         [](MainPageTest &t) {
             t.inputs(49248, {200, 0xFFA1});
         },
         {{"Label_Q_Sum", "Ind 200 Var"}, {"Label_PowerFactor", "Cap 0.95"}}},
        {"sign words swapped",
         PollSlot::TotalPower,
         [](MainPageTest &t) {
             // With ReactiveSign 1, both negative words read as Ind: -200 × 10 is Ind 2000 Var and
             // -95 is Ind 0.95.
             t.options.ReactiveSign = 1;
             t.scale.PowerMultiplier = 10;
             t.inputs(49248, {0xFF38, 0xFFA1});
         },
         {{"Label_Q_Sum", "Ind 2000 Var"}, {"Label_PowerFactor", "Ind 0.95"}}},
    };
    RunPanelCases(*this, cases);
}

TEST_F(MainPageTest, TotalPowerLeavesThePairsThatShownAcAndDcPanelsWrite) {
    // These are the texts the shown AC and DC panels would write. Since those panels are shown,
    // TotalPower must leave them alone.
    SetLabelText(widget("Label_TotalInputCurrent"), QStringLiteral("12.34A"));
    SetLabelText(widget("Label_TotalOutputPower"), QStringLiteral("900W"));
    inputs(0xB000, {1200});
    inputs(0xC000, {1100});
    EXPECT_EQ(poll(PollSlot::TotalPower), 0);
    EXPECT_EQ(text("Label_TotalInputCurrent"), QStringLiteral("12.34A"));
    EXPECT_EQ(text("Label_TotalOutputPower"), QStringLiteral("900W"));
    // Hidden DC panel, unreadable input power: the current label is still emptied.
    show("Group_GetDC1", false);
    // With the DC panel hidden and the input power unreadable, the pass still empties the input
    // current label.
    unmapInputs(0xB000, 1);
    EXPECT_EQ(poll(PollSlot::TotalPower), 0);
    EXPECT_EQ(text("Label_TotalInputCurrent"), QString());
}

TEST_F(MainPageTest, OutputEnergyPaintsLifetimeEnergyBlueEvenWhenTheReadFails) {
    SetValueColour(static_cast<QLabel *>(widget("Label_TotalWh")), ValueColour::Red);
    EXPECT_EQ(poll(PollSlot::OutputPower), 0); // 1072 unmapped
    EXPECT_EQ(colour("Label_TotalWh"), ValueColour::Blue);
    EXPECT_EQ(text("Label_TotalWh"), QStringLiteral("??"));
}

TEST_F(MainPageTest, DeviceClockAndFrequencyRecords) {
    const std::vector<PanelCase> cases = {
        {"clock and installation",
         PollSlot::InvTime,
         [](MainPageTest &t) {
             // Year, month, day, hour, minute and second, shown zero-padded.
             t.inputs(1033, {2021, 3, 5, 9, 7, 0});
             t.inputs(1168, {2020, 12, 1});
         },
         {{"Label_InvYMD", "2021/03/05"}, {"Label_InvHMS", "09:07:00"}, {"Label_InstallYMD", "2020/12/01"}}},
        {"installation not set",
         PollSlot::InvTime,
         [](MainPageTest &t) {
             // Year 1970 counts as not set and empties the installation label.
             t.inputs(1168, {1970, 5, 6});
         },
         {{"Label_InstallYMD", ""}}},
        {"frequency records",
         PollSlot::MaxMinFreqRecord,
         [](MainPageTest &t) {
             t.inputs(49227, {5012, 4988});
             // Each record is two words, low word first, read as a count of seconds. A zero pair
             // or a 0xFFFF pair leaves the time text empty.
             t.inputs(49304, {0x5E00, 0x6047, 0, 0});
         },
         {{"Label_MaxFreqOccur", "50.12 Hz"},
          {"Label_MinFreqOccur", "49.88 Hz"},
          {"Label_MaxFreqOccurTime", "2021/03/09 11:37:36"},
          {"Label_MinFreqOccurTime", ""}}},
        {"never recorded",
         PollSlot::MaxMinFreqRecord,
         [](MainPageTest &t) {
             t.inputs(49304, {0xFFFF, 0xFFFF, 0x5E00, 0x6047});
         },
         {{"Label_MaxFreqOccurTime", ""}, {"Label_MinFreqOccurTime", "2021/03/09 11:37:36"}}},
    };
    RunPanelCases(*this, cases);
}

TEST_F(MainPageTest, InvalidClockBlockStillLetsTheInstallationDateBeRead) {
    inputs(1168, {2019, 7, 15});
    EXPECT_EQ(poll(PollSlot::InvTime), 0);
    EXPECT_EQ(text("Label_InvYMD"), QStringLiteral("??"));
    EXPECT_EQ(text("Label_InstallYMD"), QStringLiteral("2019/07/15"));
}

TEST_F(MainPageTest, DcInputsStringCurrentsAndOutputVoltages) {
    // From 45056: total input power, then voltage, current and power for each of six inputs.
    auto dc16 = [](MainPageTest &t, int current1, int power1) {
        t.inputs(45056, {1200, 3500, current1, power1, 3510, 100, 10, 3520, 0, 0, 3530, 0, 0, 3540, 0, 0,
                         3550, 0, 0});
    };
    const std::vector<PanelCase> cases = {
        {"output voltages",
         PollSlot::LN_ST,
         [](MainPageTest &t) {
             defaults(t);
             // Word 1 gives L1-N and word 5 gives S-T, both in tenths. The expected L2-N of -1.5 V
             // equals word 0 minus word 1: 2300 − 2315 = −15 tenths.
             t.inputs(3328, {2300, 2315, 0, 0, 0, 1000});
         },
         {{"Label_OutL1_N", "231.5 V"}, {"Label_OutL2_N", "-1.5 V"}, {"Label_Out_ST", "100.0 V"}}},
        {"inputs 1 to 6 and their total",
         PollSlot::GetDC1to6,
         [dc16](MainPageTest &t) {
             // With panels 7 to 12 hidden, the total current is 1234 + 100 = 1334 hundredths,
             // shown as 13.34A, from inputs 1 and 2.
             for (int k = 7; k <= 12; ++k)
                 t.show(QStringLiteral("Group_GetDC%1").arg(k).toLatin1().constData(), false);
             dc16(t, 1234, 1200);
         },
         {{"Label_TotalInputPower", "1200W"},
          {"Label_Vdc1", "350.0 V"},
          {"Label_Idc1", "12.34 A"},
          {"Label_Pdc1", "1200 W"},
          {"Label_Vdc6", "355.0 V"},
          {"Label_TotalInputCurrent", "13.34A"}}},
        {"unsigned current word",
         PollSlot::GetDC1to6,
         [dc16](MainPageTest &t) { dc16(t, 0xFFF6, 0xFFFF); },
         {{"Label_Idc1", "655.26 A"}, {"Label_Pdc1", "65535 W"}}},
        {"signed words",
         PollSlot::GetDC1to6,
         [dc16](MainPageTest &t) {
             // With the flag set, 0xFFF6 is -10 hundredths, shown as -0.10 A, and 0xFFFF × 10 is
             // -10 W. The total input power is scaled too: 1200 × 10 gives 12000W.
             t.signedValues = 1;
             t.scale.PowerMultiplier = 10;
             dc16(t, 0xFFF6, 0xFFFF);
         },
         {{"Label_Idc1", "-0.10 A"}, {"Label_Pdc1", "-10 W"}, {"Label_TotalInputPower", "12000W"}}},
        {"string currents are always signed",
         PollSlot::StringCurr,
         [](MainPageTest &t) {
             defaults(t);
             // defaults has just cleared the flag, yet 0xFFF6 shows -0.10 A. Word i holds i for i
             // from 2 to 23, so string 24 shows 0.23 A.
             t.inputs(53776, {0xFFF6, 250});
             for (int i = 2; i < 24; ++i)
                 t.inputs(53776 + i, {i});
         },
         {{"Label_StringCurr1", "-0.10 A"},
          {"Label_StringCurr2", "2.50 A"},
          {"Label_StringCurr24", "0.23 A"}}},
        {"second string panel alone",
         PollSlot::StringCurr2,
         [](MainPageTest &t) {
             // With the first string panel hidden, the second slot still fills strings 25 to 48
             // from 53800.
             t.show("Group_StringCurr", false);
             for (int i = 0; i < 24; ++i)
                 t.inputs(53800 + i, {100 + i});
         },
         {{"Label_StringCurr25", "1.00 A"}, {"Label_StringCurr48", "1.23 A"}}},
    };
    RunPanelCases(*this, cases);
}

TEST_F(MainPageTest, TotalInputCurrentSumsTheInputsReadInThisPassOnly) {
    // Inputs 1 to 6 carry 100 and 200 hundredths and inputs 7 to 12 carry 1000 and 2000, so the
    // total is 300 + 3000 = 3300, shown as 33.00A. Input 12's voltage and power sit at the end of
    // the second block.
    inputs(45056, {1000, 3500, 100, 0, 3500, 200, 0, 3500, 0, 0, 3500, 0, 0, 3500, 0, 0, 3500, 0, 0});
    inputs(45093, {3600, 1000, 0, 3600, 2000, 0, 3600, 0, 0, 3600, 0, 0, 3600, 0, 0, 3600, 0, 4000});
    auto pass = [this] {
        EXPECT_EQ(poll(PollSlot::GetDC1to6), 0);
        EXPECT_EQ(poll(PollSlot::GetDC7to12), 0);
        EXPECT_EQ(poll(PollSlot::TotalPower), 0);
    };
    for (int k = 1; k <= 12; ++k)
        show(QStringLiteral("Group_GetDC%1").arg(k).toLatin1().constData(), k == 1 || k == 9);
    for (int i = 0; i < 2; ++i) {
        pass();
        EXPECT_EQ(text("Label_TotalInputCurrent"), QStringLiteral("33.00A")); // all twelve inputs
    }
    EXPECT_EQ(text("Label_Vdc12"), QStringLiteral("360.0 V"));
    EXPECT_EQ(text("Label_Pdc12"), QStringLiteral("4000 W"));
    for (int k = 1; k <= 12; ++k)
        show(QStringLiteral("Group_GetDC%1").arg(k).toLatin1().constData(), k >= 7);
    show("Group_TotalPower", false); // shown, it would empty the input current: its DC panel is hidden
    for (int i = 0; i < 2; ++i) {
        pass();
        EXPECT_EQ(text("Label_TotalInputCurrent"), QStringLiteral("30.00A")); // inputs 7 to 12, no growth
    }
}

TEST_F(MainPageTest, BusVoltagesMaximaRepoweringAndTestValues) {
    const std::vector<PanelCase> cases = {
        {"bus voltages",
         PollSlot::GetVbus,
         [](MainPageTest &t) {
             defaults(t);
             // Bus voltages are in tenths, taken from pages 64 and 65 of selector 800.
             t.page800(64, {4000});
             t.page800(65, {3990});
         },
         {{"Label_PBus", "400.0 V"}, {"Label_NBus", "399.0 V"}}},
        {"total bus",
         PollSlot::GetTotalBus,
         [](MainPageTest &t) {
             // The total bus is word 0 of page 66, 7800 tenths; the 3210 at word 11 does not reach
             // this label.
             t.page800(66, {7800, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3210, 0});
         },
         {{"Label_TotalBus", "780.0 V"}}},
        {"input maxima",
         PollSlot::MaxInputValue,
         [](MainPageTest &t) {
             t.signedValues = 1;
             // With the flag set, the current 0xFFF6 shows -0.10 A, but the power 0xFFFF still
             // shows 65535 W. Input 6 sits at words 15 to 17, and 45111 holds inputs 7 and 8.
             t.inputs(45075,
                      {4000, 0xFFF6, 0xFFFF, 4010, 1000, 3000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4060, 600, 2500});
             t.inputs(45111, {4070, 700, 2600, 4080, 800, 2700});
         },
         {{"Label_MaxVdc1", "400.0 V"},
          {"Label_MaxIdc1", "-0.10 A"},
          {"Label_MaxPdc1", "65535 W"},
          {"Label_MaxIdc2", "10.00 A"},
          {"Label_MaxPdc6", "2500 W"},
          {"Label_MaxVdc7", "407.0 V"},
          {"Label_MaxIdc8", "8.00 A"},
          {"Label_MaxPdc8", "2700 W"}}},
        {"repowering limits",
         PollSlot::RepoweringMode,
         [](MainPageTest &t) {
             defaults(t);
             t.scale.PowerMultiplier = 10;
             t.scale.IacDivisor = 10; // the current limit keeps its fixed hundredths
             // 1250 hundredths is 12.50 A, and 500 × PowerMultiplier 10 is 5000 VA.
             t.holdings(48165, {1250, 500});
         },
         {{"Label_MaxIacPhase", "12.50 A"}, {"Label_MaxApparentPower", "5000 VA"}}},
        {"test values",
         PollSlot::TestValue,
         [](MainPageTest &t) {
             // Test values are read signed: 0x8000 shows -32768 and 0xFFFF shows -1.
             t.inputs(21504, {0x8000, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32767});
             t.inputs(24128, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFF});
         },
         {{"Label_TestVal0", "-32768"},
          {"Label_TestVal1", "5"},
          {"Label_TestVal11", "32767"},
          {"Label_TestValN0", "1"},
          {"Label_TestValN11", "-1"}}},
    };
    RunPanelCases(*this, cases);
}

TEST_F(MainPageTest, ProtectionPanelsShowCoilsLimitsAndLeakageResistances) {
    const std::vector<PanelCase> cases = {
        {"three-phase leakage",
         PollSlot::Insulation,
         [](MainPageTest &t) {
             t.options.InverterState = 0;
             // Setting coil 24641 checks Radio_InsulatON, which is verified after the cases.
             t.chain.setCoil(1, 24641, true);
             // The average leakage of the two sides is at words 0 and 4; 53504 holds the max and
             // min for each side.
             t.inputs(53288, {1500, 0, 0, 0, 1600});
             t.inputs(53504, {2000, 1000, 2100, 1100});
             t.holdings(33584, {500});
         },
         {{"Label_LeakageR1_Avg", "1500"},
          {"Label_LeakageR2_Avg", "1600"},
          {"Label_LeakageR1_Max", "2000"},
          {"Label_LeakageR1_Min", "1000"},
          {"Label_LeakageR2_Max", "2100"},
          {"Label_LeakageR2_Min", "1100"},
          {"Label_RLimit", "500"}}},
        {"single-phase leakage",
         PollSlot::Insulation,
         [](MainPageTest &t) {
             t.options.InverterState = 1;
             // This case clears 832. After the cases, 832 holds LeakageSelectorWord, so a later
             // poll wrote that word back.
             t.holdings(832, {0});
             // The single-phase read takes the present resistance from 1131 and empties the second
             // side's average. The max and min labels keep the previous case's values.
             t.inputs(1131, {1700});
         },
         {{"Label_LeakageR1_Avg", "1700"}, {"Label_LeakageR2_Avg", ""}, {"Label_LeakageR2_Max", "2100"}}},
        {"no present resistance for other states",
         PollSlot::Insulation,
         [](MainPageTest &t) {
             // With InverterState 2 neither 1131 nor 53288 is shown, and the average stays at 1700
             // from the case before.
             t.options.InverterState = 2;
             t.inputs(1131, {1800});
             t.inputs(53288, {1900});
         },
         {{"Label_LeakageR1_Avg", "1700"}, {"Label_LeakageR2_Avg", ""}}},
        {"ground current",
         PollSlot::GroundCurr,
         [](MainPageTest &t) {
             t.chain.setCoil(1, 24642, false);
             // Both words are in tenths: 12 is 1.2 A and 25 is 2.5 Sec.
             t.holdings(33593, {12, 25});
         },
         {{"Label_GroundCurrAmp", "1.2 A"}, {"Label_GroundCurrTime", "2.5 Sec"}}},
        {"DC injection",
         PollSlot::DcInj,
         [](MainPageTest &t) {
             t.chain.setCoil(1, 24640, true);
             // The current is in hundredths, so 35 is 0.35 A; the time stays in tenths.
             t.holdings(33576, {35, 25});
         },
         {{"Label_DcInjAmp", "0.35 A"}, {"Label_DcInjTime", "2.5 Sec"}}},
    };
    RunPanelCases(*this, cases);
    EXPECT_EQ(chain.holding(1, 832), std::optional<std::uint16_t>(LeakageSelectorWord));
    EXPECT_TRUE(root.findChild<QRadioButton *>(QStringLiteral("Radio_InsulatON"))->isChecked());
    EXPECT_TRUE(root.findChild<QRadioButton *>(QStringLiteral("Radio_GroundCurrOFF"))->isChecked());
    EXPECT_TRUE(root.findChild<QRadioButton *>(QStringLiteral("Radio_DcInjON"))->isChecked());
}

TEST_F(MainPageTest, ExceptionReplyToACoilReadLeavesTheRadioButtonsAsTheyWere) {
    auto *on = root.findChild<QRadioButton *>(QStringLiteral("Radio_DcInjON"));
    auto *off = root.findChild<QRadioButton *>(QStringLiteral("Radio_DcInjOFF"));
    chain.setCoil(1, 24640, true);
    // The first poll checks ON from the coil.
    EXPECT_EQ(poll(PollSlot::DcInj), 0);
    ASSERT_TRUE(on->isChecked());
    // With an exception reply to the coil read, both buttons stay as the last good read left them.
    chain.addFault({sim::FaultKind::ExceptionReply, 0, 1, 4, 0});
    EXPECT_EQ(poll(PollSlot::DcInj), 0);
    EXPECT_TRUE(on->isChecked());
    EXPECT_FALSE(off->isChecked());
}

} // namespace
} // namespace hvn
