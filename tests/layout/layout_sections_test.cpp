/*
 * Checks the panel catalogue and the height coding used in the layout files. PanelCatalog must
 * list the sections in the writer's order, each with its panel, followed by three panels without a
 * section. EncodeLayoutHeight stores height plus the sum of the section name's character codes
 * when the panel is on the page at its full tag height, and 40 otherwise. DecodeLayoutHeight
 * subtracts that sum again, keeps 40 as 40, turns INT32_MIN into 40, and reads one taller stored
 * height of JapUserSet as 920.
 */
#include "layout/layout_sections.h"

#include <gtest/gtest.h>
#include <vector>

using namespace hvn;

namespace {

// A layout-file section key and the object name of the panel stored under it.
struct SectionPair {
    const char *Section;
    const char *Panel;
};

// The layout files' sections with their panels, in the order the writer writes them.
const std::vector<SectionPair> &ExpectedSections() {
    // Built once on the first call and shared by every later lookup in the test.
    static const std::vector<SectionPair> pairs = {
        {"Version", "Group_Version"},
        {"Status", "Group_Status"},
        {"Output1", "Group_GetAC1"},
        {"Output2", "Group_GetAC2"},
        {"Output3", "Group_GetAC3"},
        {"LN_ST", "Group_LN_ST"},
        {"SA3P", "Group_StandAlone3P"},
        {"Input7", "Group_GetDC7"},
        {"Input8", "Group_GetDC8"},
        {"Input9", "Group_GetDC9"},
        {"Input10", "Group_GetDC10"},
        {"Input11", "Group_GetDC11"},
        {"Input12", "Group_GetDC12"},
        {"Input1", "Group_GetDC1"},
        {"Input2", "Group_GetDC2"},
        {"Input3", "Group_GetDC3"},
        {"Input4", "Group_GetDC4"},
        {"Input5", "Group_GetDC5"},
        {"Input6", "Group_GetDC6"},
        {"VBus", "Group_GetVbus"},
        {"TotalBus", "Group_GetTotalBus"},
        {"TotPow", "Group_TotalPower"},
        {"Temper1", "Group_Temper1"},
        {"Temper2", "Group_Temper2"},
        {"TestValue", "Group_TestValue"},
        {"OutputEnergy", "Group_OutputPower"},
        {"Country", "Group_Country"},
        {"UacProtect", "Group_UacProtection"},
        {"FreqProtect", "Group_FreqProtection"},
        {"ErrorEvent", "Group_ErrorEvent"},
        {"RecordOPV", "Group_DeratingRecordsOPV"},
        {"RecordVin", "Group_DeratingRecordsVin"},
        {"RecordOPVLo", "Group_DeratingRecordsOPVLo"},
        {"RecordThermal", "Group_DeratingRecordsThermal"},
        {"JapanErrorEvent", "Group_JapanErrorList"},
        {"Insulation", "Group_Insulation"},
        {"GroundCurrent", "Group_GroundCurr"},
        {"DCInject", "Group_DcInj"},
        {"ReactivePower", "Group_ReactivePower"},
        {"PUFunction", "Group_PUFunction"},
        {"QUCtrl", "Group_QUCtrl"},
        {"CosPCtrl", "Group_CosPCtrl"},
        {"ActivePower", "Group_ActivePower"},
        {"PFCtrl", "Group_PFCtrl"},
        {"FanTest", "Group_FanTest"},
        {"FanFail", "Group_FanFail"},
        {"Factory", "Group_Factory"},
        {"VIPGain", "Group_VIPGain"},
        {"ADC", "Group_ADC"},
        {"FRT", "Group_LVFR"},
        {"DailyEnergy", "Group_DailyEnergy"},
        {"JapanSet", "Group_JapanSet"},
        {"JapUserSet", "Group_JapUserSet"},
        {"JapUserSetOld", "Group_JapUserSet_Old"},
        {"BTINFO", "Group_BT_Info"},
        {"BTCTRL", "Group_BT_CTRL"},
        {"Subsidy", "Group_Subsidy"},
        {"LoadPower", "Group_LoadPower1"},
        {"LoadPower2", "Group_LoadPower2"},
        {"Poll01", "Group_Poll01"},
        {"Poll02", "Group_Poll02"},
        {"Poll03", "Group_Poll03"},
        {"Poll04", "Group_Poll04"},
        {"InvTime", "Group_InvTime"},
        {"ErrorCodes", "Group_ErrorCodes"},
        {"CorvaniMM", "Group_CorvaniMM"},
        {"QZR_Thm", "Group_QZR_ThermalEvent"},
        {"QZR_OPV", "Group_QZR_OpvEvent"},
        {"QZR_Vin", "Group_QZR_VinEvent"},
        {"QZR_OPVLO", "Group_QZR_OpvloEvent"},
        {"QZR_SetPnt", "Group_QZR_SetPoint"},
        {"QZR_Energy", "Group_QZR_Energy"},
        {"MultiRelay", "Group_RelayFunction1"},
        {"MaravelTest", "Group_MaravelTest"},
        {"EnergyClone", "Group_EnergyClone"},
        {"DryContactTest", "Group_DryContactTest"},
        {"CommProtection", "Group_CommProtection"},
        {"AcTerminal", "Group_AcTerminal"},
        {"Islanding", "Group_Islanding"},
        {"AntiIsland", "Group_AntiIsland"},
        {"AustraliaSet", "Group_AustraliaSet"},
        {"K9MSetting", "Group_K9MSetting"},
        {"OnSiteRepair", "Group_OnSiteRepair"},
        {"QbyNight", "Group_QbyNight"},
        {"StringCurr", "Group_StringCurr"},
        {"StringCurr2", "Group_StringCurr2"},
        {"MaxOutputVal", "Group_MaxOutputValue"},
        {"MaxInputVal", "Group_MaxInputValue"},
        {"CosphiOfU", "Group_CosphiOfU"},
        {"RPR_OVGR", "Group_RPR_OVGR"},
        {"QofP", "Group_QofP"},
        {"DcRelayAccTimes", "Group_DcRelayAccTimes"},
        {"AntiPid", "Group_AntiPid"},
        {"EPO", "Group_EPO"},
        {"DeratingRecords", "Group_DeratingRecords"},
        {"MonthlyEnergy", "Group_MonthlyEnergy"},
        {"ARCTest", "Group_ARCTest"},
        {"DryContact", "Group_DryContact"},
        {"WarnEvent", "Group_WarnEvent"},
        {"NightMode", "Group_NightMode"},
        {"ExtendCosphiP", "Group_ExtendCosphiP"},
        {"BTModule1", "Group_BT_Module1"},
        {"BTModule2", "Group_BT_Module2"},
        {"CalibrateInput", "Group_CalibrateInput"},
        {"MPPTSwitch", "Group_MPPTSwitch"},
        {"QofP_247", "Group_QofP_247"},
        {"InternalMeterPhaseU", "Group_InternalMeterPhaseU"},
        {"InternalMeterPhaseW", "Group_InternalMeterPhaseW"},
        {"InternalMeterPhaseUW", "Group_InternalMeterPhaseUW"},
        {"VoltageSuppression", "Group_VoltageSuppression"},
        {"JapanSet3P", "Group_JapanSet3P"},
        {"UserSetJapan3P", "Group_UserSetJapan3P"},
        {"VT70", "Group_Vt70Info"},
        {"MasterDCB", "Group_MasterDCB"},
        {"SlaveDCB", "Group_SlaveDCB"},
        {"PowerMeterInfo", "Group_PowerMeterInfo"},
        {"Mask1", "Group_Mask1"},
        {"Mask2", "Group_Mask2"},
        {"Mask3", "Group_Mask3"},
        {"Mask4", "Group_Mask4"},
        {"Mask5", "Group_Mask5"},
        {"Mask6", "Group_Mask6"},
        {"Mask7", "Group_Mask7"},
        {"DarkCurrent", "Group_DarkCurrent"},
        {"ShipmentTest", "Group_ShipmentTest"},
        {"JapanRemoteCtrl", "Group_Japan_RemoteCtrl"},
        {"JapanProtectSet", "Group_JapanProtectSet"},
        {"JapanVersion", "Group_JapanVersion"},
        {"MaxApparentPowerQ480ZK", "Group_MaxApparentPowerQ480ZK"},
        {"InvRelayTimes", "Group_InvRelayTimes"},
        {"RapidShutdown", "Group_RapidShutdown"},
        {"DerateRecordPM", "Group_DeratingRecordsPM"},
        {"DerateRecordPF", "Group_DeratingRecordsPF"},
        {"DerateRecordRampUp", "Group_DeratingRecordsRampUp"},
        {"DerateRecordOthers", "Group_DeratingRecordsOthers"},
        {"StringCurrentSetting", "Group_StringCurrentSetting"},
        {"RippleControl", "Group_RippleControl"},
        {"PVArrayWiring", "Group_PVArrayWiring"},
        {"PVArrayDisplay", "Group_PVArrayDisplay"},
        {"AcCouplingTest", "Group_AcCouplingTest"},
        {"WifiFunction", "Group_WifiFunction"},
        {"VDE4110Rescue", "Group_VDE4110Rescue"},
        {"MaxMinFreqRecord", "Group_MaxMinFreqRecord"},
        {"RepoweringMode", "Group_RepoweringMode"},
        {"BTDDVersion", "Group_Version_BTDD"},
        {"EVVersion", "Group_Version_EV"},
        {"EVInformation", "Group_Information_EV"},
        {"StringNumSet", "Group_StringNumSet"},
        {"MaravelDc1", "Group_MaravelDc1"},
        {"MaravelDc2", "Group_MaravelDc2"},
        {"MaravelAc1", "Group_MaravelAc1"},
        {"MaravelAc2", "Group_MaravelAc2"},
        {"MaravelAc3", "Group_MaravelAc3"},
    };
    return pairs;
}

} // namespace

TEST(LayoutSections, CatalogueHoldsTheSectionsInWriterOrderThenTheThreeWithout) {
    const std::vector<PanelInfo> &catalog = PanelCatalog();
    // 156 is the 153 sectioned entries plus the three without a section.
    ASSERT_EQ(catalog.size(), 156u);
    ASSERT_EQ(ExpectedSections().size(), 153u);
    // Compared index by index, so an entry out of order fails at the index where it stands.
    for (std::size_t i = 0; i < ExpectedSections().size(); ++i) {
        EXPECT_STREQ(catalog[i].Section, ExpectedSections()[i].Section) << i;
        EXPECT_STREQ(catalog[i].Name, ExpectedSections()[i].Panel) << i;
    }
    const char *without[] = {"Group_JapanActivePower", "Group_FanOperate", "Group_Debug"};
    for (std::size_t i = 0; i < 3; ++i) {
        // The section-less panels follow at indexes 153, 154 and 155, in this order, each with an
        // empty section.
        EXPECT_STREQ(catalog[153 + i].Name, without[i]);
        EXPECT_STREQ(catalog[153 + i].Section, "");
    }
    // No tag equals CollapsedHeight, which keeps a panel's full height apart from the collapsed
    // one.
    for (const PanelInfo &p : catalog)
        EXPECT_NE(p.Tag, CollapsedHeight) << p.Name;
}

TEST(LayoutSections, HeightCodingAddsTheNameSum) {
    // Sums of the character codes, counted by hand.
    EXPECT_EQ(LayoutNameSum("Version"), 742);
    // Version is 86 + 101 + 114 + 115 + 105 + 111 + 110 = 742. Output1 and Output2 differ only in
    // their last character, 49 against 50.
    EXPECT_EQ(LayoutNameSum("Output1"), 706);
    EXPECT_EQ(LayoutNameSum("Output2"), 707);

    struct Case {
        const char *Section;
        int Height, Tag;
        bool OnPage;
        int Stored;
    };
    // A height is coded only when the panel is on the page at a height equal to its tag: 350 + 742
    // = 1092 and 120 + 706 = 826. A height of 40, a height of 200 under the tag 350, or a panel
    // off the page all store 40. ActivePower sums to 1129, so 250 + 1129 = 1379.
    const Case cases[] = {
        {"Version", 350, 350, true, 1092},     {"Output1", 120, 120, true, 826},
        {"Output2", 120, 120, true, 827},      {"Version", 40, 350, true, 40},
        {"Version", 200, 350, true, 40},       {"Version", 350, 350, false, 40},
        {"ActivePower", 250, 250, true, 1379},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EncodeLayoutHeight(c.Section, c.Height, c.Tag, c.OnPage), c.Stored) << c.Section;
        // Forty is the collapsed marker rather than a coded height, so only the other stored
        // values are decoded back.
        if (c.Stored != 40) {
            EXPECT_EQ(DecodeLayoutHeight(c.Stored, c.Section), c.Height) << c.Section;
        }
    }
    // Decoding subtracts the name sum with no lower bound: 40 stays 40, 0 gives 0 - 742 = -742,
    // and INT32_MIN reads as 40.
    EXPECT_EQ(DecodeLayoutHeight(40, "Version"), 40);
    EXPECT_EQ(DecodeLayoutHeight(0, "Version"), -742);
    EXPECT_EQ(DecodeLayoutHeight(1379, "ActivePower"), 250);
    EXPECT_EQ(DecodeLayoutHeight(INT32_MIN, "Version"), 40);

    // The taller height an earlier build wrote for a panel reads as its expanded height, for that panel only.
    EXPECT_EQ(LayoutNameSum("JapUserSet"), 998);
    // JapUserSet sums to 74 + 97 + 112 + 85 + 115 + 101 + 114 + 83 + 101 + 116 = 998, so 1918
    // decodes to 920. 1938 would be 940 but also reads as 920, while 940 stored for Version
    // decodes unchanged.
    EXPECT_EQ(DecodeLayoutHeight(1918, "JapUserSet"), 920);
    EXPECT_EQ(DecodeLayoutHeight(1938, "JapUserSet"), 920);
    EXPECT_EQ(DecodeLayoutHeight(940 + 742, "Version"), 940);
}
