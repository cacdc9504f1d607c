/*
 * Builds the design-mode popup menu from one static tree of PopItem values and maps each leaf Tag
 * to the group panel it places. Leaf, Sub and Separator make the nodes, and each page function
 * returns its own branch. PopupMenuTree joins those branches once into a function-local static.
 * PopupPanelOfTag walks that tree a single time into a hash, and BuildScrollPopMenu turns the same
 * tree into QMenu actions that report their Tag through a callback. Because both read the one
 * tree, the tag a click reports and the panel looked up for it always come from the same entry.
 */
#include "layout/popup_menu.h"

#include <QAction>
#include <QHash>
#include <QMenu>

namespace hvn {

namespace {

// A leaf without a panel name sets an option rather than placing a panel. collectPanels skips it,
// so PopupPanelOfTag returns an empty string for its tag.
PopItem Leaf(const char *caption, int tag, const char *panel = nullptr) {
    return PopItem{caption, tag, panel, {}};
}

// The tag defaults to -1 and is stored only as the submenu action's data. A submenu never calls
// onClick. A Sub given an empty item list would turn into a clickable action in fill, because fill
// tells leaves from submenus only by whether Items is empty.
PopItem Sub(const char *caption, std::vector<PopItem> items, int tag = -1) {
    return PopItem{caption, tag, nullptr, std::move(items)};
}

// All fields stay default. The null Caption makes fill draw a separator line. The null Panel keeps
// it out of the panel hash, even though its Tag is 0.
PopItem Separator() {
    return PopItem{};
}

// Returns a new vector on each call; PopupMenuTree calls each page function only once. A caption's
// "&&" shows as a single "&" in the QMenu, since a lone "&" marks a mnemonic. The two submenus
// tagged 0 carry no panel, so that shared tag never reaches the hash.
std::vector<PopItem> MainPage() {
    return {
        Sub("1. Version", {Leaf("No Date Code", 1010), Leaf("Show Date Code", 1011)}, 0),
        Sub("2. Status",
            {Sub("Option", {Leaf("Const Volt.", 1025), Leaf("No Const Volt.", 1026)}), Leaf("3P", 1020),
             Leaf("1P", 1021)},
            0),
        Sub("3.Output", {Sub("Option", {Leaf("Auto 3P(L-L/L-N)", 1030), Leaf("Engineer", 1032),
                                        Leaf("Title:Output", 1036), Leaf("Title: VAB...", 1037),
                                        Leaf("Single Phase", 1038)}),
                         Leaf("1. Output 1", 103, "Group_GetAC1"), Leaf("2. Output 2", 104, "Group_GetAC2"),
                         Leaf("3. Output 3", 105, "Group_GetAC3"), Leaf("4. LN && ST", 1034, "Group_LN_ST"),
                         Leaf("5.Max Output", 1035, "Group_MaxOutputValue"),
                         Leaf("6. Max/Min Freq", 1039, "Group_MaxMinFreqRecord"),
                         Leaf("7. Repowering Mode", 10310, "Group_RepoweringMode")}),
        Sub("4. Input",
            {Leaf("1. Input 1", 1061, "Group_GetDC1"), Leaf("2. Input 2", 1062, "Group_GetDC2"),
             Leaf("3. Input 3", 1063, "Group_GetDC3"), Leaf("4. Input 4", 1064, "Group_GetDC4"),
             Leaf("5. Input 5", 1065, "Group_GetDC5"), Leaf("6. Input 6", 1066, "Group_GetDC6"),
             Leaf("7. Input 7", 1067, "Group_GetDC7"), Leaf("8. Input 8", 1068, "Group_GetDC8"),
             Leaf("9. Input 9", 1069, "Group_GetDC9"), Leaf("10. Input 10", 10610, "Group_GetDC10"),
             Leaf("11. Input 11", 10611, "Group_GetDC11"), Leaf("12. Input 12", 10612, "Group_GetDC12"),
             Leaf("7. String Current 1", 10650, "Group_StringCurr"),
             Leaf("8. String Current 2", 10651, "Group_StringCurr2"),
             Leaf("9. Max Input", 10660, "Group_MaxInputValue")}),
        Sub("5.VBus",
            {Leaf("1. VBus", 110, "Group_GetVbus"), Leaf("2. Total Bus", 1101, "Group_GetTotalBus")}),
        Leaf("6. Total Power", 111, "Group_TotalPower"),
        Sub("7. Temperature", {Leaf("Tempature1", 1120), Leaf("Tempature2", 1121)}),
        Leaf("8. Test Value", 114, "Group_TestValue"),
        Leaf("9. Output Energy", 115, "Group_OutputPower"),
        Separator(),
        Leaf("10. Insulation", 116, "Group_Insulation"),
        Leaf("11. DC Injection", 117, "Group_DcInj"),
        Leaf("12. Ground Current", 118, "Group_GroundCurr"),
        Leaf("13. Inv Time", 119, "Group_InvTime"),
        Leaf("14. Stand Alone", 120, "Group_StandAlone3P"),
        Sub("15. Write Permission", {Leaf("Lock", 1210), Leaf("Unlock", 1211)}),
        Sub("16. Internal Meter", {Leaf("Phase U", 1301, "Group_InternalMeterPhaseU"),
                                   Leaf("Phase W", 1302, "Group_InternalMeterPhaseW"),
                                   Leaf("Phase U+W", 1303, "Group_InternalMeterPhaseUW")}),
    };
}

// The "18. Fan Fail" submenu carries tag 218 on its own action, while its two leaves 2180 and 2181
// place no panel. Every other numbered leaf here names the panel it places.
std::vector<PopItem> ConfigPage() {
    return {
        Sub("1. Country Set", {Leaf("Language Selection", 2012), Leaf("No Language Selection", 2013)}),
        Sub("2. Uac Protection",
            {Leaf("Vac1", 2021), Leaf("Vac1 && Vac2", 2022), Leaf("RULE 21", 2023), Leaf("HECO", 2024)}),
        Sub("3. Freq. Protection", {Leaf("Display", 2030), Leaf("USA", 2031), Leaf("HECO", 2032)}),
        Separator(),
        Leaf("4. Error Event", 204, "Group_ErrorEvent"),
        Leaf("5. -------------------", 205, "Group_ErrorCodes"),
        Leaf("6. Error List(Japan)", 206, "Group_JapanErrorList"),
        Leaf("7. Comm Protection", 207, "Group_CommProtection"),
        Leaf("8. AC Terminal", 208, "Group_AcTerminal"),
        Sub("9. Derating Record",
            {Leaf("1. OPV", 2090, "Group_DeratingRecordsOPV"),
             Leaf("2. Vin", 2091, "Group_DeratingRecordsVin"),
             Leaf("3. OPV_Lo", 2092, "Group_DeratingRecordsOPVLo"),
             Leaf("4. Thermal", 2093, "Group_DeratingRecordsThermal"),
             Leaf("5. PM", 2094, "Group_DeratingRecordsPM"), Leaf("6. PF", 2095, "Group_DeratingRecordsPF"),
             Leaf("7. Ramp Up", 2096, "Group_DeratingRecordsRampUp"),
             Leaf("8. Others", 2097, "Group_DeratingRecordsOthers")}),
        Leaf("10. EPO", 210, "Group_EPO"),
        Leaf("11. Derating Reocrds", 211, "Group_DeratingRecords"),
        Leaf("12. Energy-Day", 212, "Group_DailyEnergy"),
        Leaf("13. Energy-Month", 213, "Group_MonthlyEnergy"),
        Leaf("14. Warning Event", 214, "Group_WarnEvent"),
        Leaf("15.MaxApparentPower(Q480ZK)", 215, "Group_MaxApparentPowerQ480ZK"),
        Leaf("16.Inv Relay Times", 216, "Group_InvRelayTimes"),
        Sub("17. PV Array Wiring",
            {Leaf("Switch", 2171, "Group_PVArrayWiring"), Leaf("Display", 2172, "Group_PVArrayDisplay")}),
        Sub("18. Fan Fail", {Leaf("F0 ~ F15", 2180), Leaf("F0 ~ F31", 2181)}, 218),
        Leaf("19. WiFi Function", 219, "Group_WifiFunction"),
        Leaf("20. String Number Setting", 220, "Group_StringNumSet"),
    };
}

// Captions are read as UTF-8 by fill, so the non-ASCII "φ" in "3. cos(φ) of P Ctrl" shows as
// written.
std::vector<PopItem> CtrlPage() {
    return {
        Sub("0. Option", {Leaf("Ind+ ; Cap-", 3000), Leaf("Ind- ; Cap+", 3001), Leaf("cos-phi 1%", 3002),
                          Leaf("cos-phi 0.1%", 3003)}),
        Sub("1. Reactive Power", {Leaf("Normal", 3010), Leaf("Japan", 3011)}, 301),
        Sub("2. Q(U) Ctrl", {Leaf("Display", 3020), Leaf("HECO", 3021)}),
        Leaf("3. cos(φ) of P Ctrl", 303, "Group_CosPCtrl"),
        Separator(),
        Sub("4. Active Power", {Leaf("1. No Slope", 3040), Leaf("2. Show Slope", 3041)}),
        Leaf("5. P-F Ctrl", 305, "Group_PFCtrl"),
        Leaf("6. P(U)Function", 306, "Group_PUFunction"),
        Leaf("7. FRT(LVFR)", 307, "Group_LVFR"),
        Separator(),
        Leaf("8. Multi-Function Relay", 3080, "Group_RelayFunction1"),
        Leaf("9. Islanding", 309, "Group_Islanding"),
        Leaf("10. Fan Test", 310, "Group_FanTest"),
        Leaf("11. Fan Fail", 311, "Group_FanFail"),
        Leaf("12. Anti-Islanding", 312, "Group_AntiIsland"),
        Leaf("13. Q by Night", 313, "Group_QbyNight"),
        Leaf("14. Cosphi(U)", 314, "Group_CosphiOfU"),
        Leaf("15. RPR/OVGR", 315, "Group_RPR_OVGR"),
        Leaf("16. Q(P) Function Setting", 316, "Group_QofP"),
        Leaf("17. Anti-PID", 317, "Group_AntiPid"),
        Leaf("18. ARC", 318, "Group_ARCTest"),
        Leaf("19. Dry Contact", 319, "Group_DryContact"),
        Leaf("20. Night Mode", 320, "Group_NightMode"),
        Leaf("21. Extend Cosphi P", 321, "Group_ExtendCosphiP"),
        Leaf("22. Q(P) 247 Function Setting", 322, "Group_QofP_247"),
        Leaf("23. Voltage Suppression", 323, "Group_VoltageSuppression"),
        Leaf("24. Dark Current", 324, "Group_DarkCurrent"),
        Leaf("25.Rapid Shutdown", 325, "Group_RapidShutdown"),
    };
}

// Every item here is a leaf with a panel, so each of tags 401 to 406 resolves in PopupPanelOfTag.
// For example, 406 gives "Group_ShipmentTest".
std::vector<PopItem> Calibration() {
    return {
        Leaf("Factory", 401, "Group_Factory"),        Leaf("V、I、P Gain", 402, "Group_VIPGain"),
        Leaf("ADC count", 403, "Group_ADC"),          Leaf("Input", 404, "Group_CalibrateInput"),
        Leaf("MPPT Switch", 405, "Group_MPPTSwitch"), Leaf("到貨檢查", 406, "Group_ShipmentTest"),
    };
}

// Two Corvani leaves share the caption "パワコン" but differ in tag (5040, 5046) and panel, so only
// the Tag tells their clicks apart. "Group_DailyEnergy" also appears under tag 212, so one panel
// can answer to several tags.
std::vector<PopItem> Custom() {
    return {
        Sub("Japan 1P", {Leaf("Japan Set", 5020, "Group_JapanSet"),
                         Leaf("Active power control", 5022, "Group_JapanActivePower"),
                         Leaf("Daily Energy", 5023, "Group_DailyEnergy"),
                         Sub("Japan User Setting",
                             {Leaf("New WxP", 50210), Leaf("Old WxP", 50211), Leaf("AC Coupling", 50212),
                              Leaf("ALL", 50213), Leaf("Extend W14P", 50214)}),
                         Leaf("Japan User Setting(Old)", 5024, "Group_JapUserSet_Old"),
                         Leaf("Version", 5025, "Group_JapanVersion"),
                         Leaf("AC Coupling Test Mode", 5026, "Group_AcCouplingTest")}),
        Sub("Hybrid", {Leaf("BT Info", 5030, "Group_BT_Info"), Leaf("BT CTRL", 5031, "Group_BT_CTRL"),
                       Leaf("Load1", 5032, "Group_LoadPower1"), Leaf("Load2", 5033, "Group_LoadPower2"),
                       Leaf("Subsidy", 5034, "Group_Subsidy"), Leaf("BT Module1", 5035, "Group_BT_Module1"),
                       Leaf("BT Module2", 5036, "Group_BT_Module2"), Leaf("VT7.0", 5037, "Group_Vt70Info"),
                       Leaf("Master DCB", 5038, "Group_MasterDCB"), Leaf("Slave DCB", 5039, "Group_SlaveDCB"),
                       Leaf("各保護機能のマスク設定", 50310, "Group_JapanProtectSet")}),
        Sub("Corvani Monitor",
            {Leaf("パワコン", 5040, "Group_CorvaniMM"), Leaf("温度抑制_高温", 5041, "Group_QZR_ThermalEvent"),
             Leaf("電圧抑制_高圧", 5042, "Group_QZR_OpvEvent"),
             Leaf("入力電圧抑制_高圧", 5043, "Group_QZR_VinEvent"),
             Leaf("電圧抑制_低圧", 5044, "Group_QZR_OpvloEvent"),
             Leaf("SetPoint", 5045, "Group_QZR_SetPoint"), Leaf("パワコン", 5046, "Group_QZR_Energy")}),
        Leaf("Energy Clone", 506, "Group_EnergyClone"),
        Sub("Australia", {Leaf("Dry Contact Test", 5070, "Group_DryContactTest"),
                          Leaf("AU/NZ Setting", 5071, "Group_AustraliaSet"),
                          Leaf("K9M Setting", 5072, "Group_K9MSetting")}),
        Leaf("On-Site Repair", 508, "Group_OnSiteRepair"),
        Sub("3P Function", {Leaf("DC Relay Accumulate Times", 5091, "Group_DcRelayAccTimes"),
                            Leaf("String Current Setting", 5092, "Group_StringCurrentSetting"),
                            Leaf("Ripple Control", 5093, "Group_RippleControl"),
                            Leaf("VDE4110 Rescue", 5094, "Group_VDE4110Rescue")}),
        Sub("Japan 3P", {Leaf("Japan Set", 5101, "Group_JapanSet3P"),
                         Leaf("User Setting(Japan)", 5102, "Group_UserSetJapan3P"),
                         Leaf("Remote Ctrl", 5103, "Group_Japan_RemoteCtrl")}),
        Leaf("Power Meter", 511, "Group_PowerMeterInfo"),
        Sub("EV Charger",
            {Leaf("BT Version", 5121, "Group_Version_BTDD"), Leaf("EV Version", 5122, "Group_Version_EV"),
             Leaf("EV Information", 5123, "Group_Information_EV")}),
        Sub("Maravel",
            {Leaf("MARAVEL", 5131, "Group_MaravelTest"), Leaf("Solar Input1", 5132, "Group_MaravelDc1"),
             Leaf("Solar Input2", 5133, "Group_MaravelDc2"), Leaf("Solar Output1", 5134, "Group_MaravelAc1"),
             Leaf("Solar Output2", 5135, "Group_MaravelAc2"),
             Leaf("Solar Output3", 5136, "Group_MaravelAc3")}),
    };
}

// The Mask captions are plain text only; nothing in this file reads the numbers in them.
std::vector<PopItem> Special() {
    return {
        Sub("Poll",
            {Leaf("Poll 01 (Unsigned)", 9010, "Group_Poll01"),
             Leaf("Poll 02 (Unsigned)", 9011, "Group_Poll02"), Leaf("Poll 03 (Signed)", 9012, "Group_Poll03"),
             Leaf("Poll 04 (Hex)", 9013, "Group_Poll04")}),
        Sub("Mask",
            {Leaf("Mask 1(150,25)", 9981, "Group_Mask1"), Leaf("Mask 2 (150,25)", 9982, "Group_Mask2"),
             Leaf("Mask 3 (150,25)", 9983, "Group_Mask3"), Leaf("Mask 4 (75,25)", 9984, "Group_Mask4"),
             Leaf("Mask 5 (75,25)", 9985, "Group_Mask5"), Leaf("Mask 6 (160,50)", 9986, "Group_Mask6"),
             Leaf("Mask 7 (160,90)", 9987, "Group_Mask7")}),
        Leaf("Debug", 999, "Group_Debug"),
    };
}

// Recurses depth-first into every submenu, so nested leaves such as 50210 are reached as well. A
// tag that appears twice with a panel keeps the later one, because insert replaces the earlier
// value.
void collectPanels(const std::vector<PopItem> &items, QHash<int, QString> &out) {
    for (const PopItem &item : items) {
        // Separators and option leaves have a null Panel and are skipped, but their children are
        // still walked on the next line.
        if (item.Panel)
            out.insert(item.Tag, QString::fromLatin1(item.Panel));
        collectPanels(item.Items, out);
    }
}

// Adds the items to menu in vector order, recursing into submenus with the same onClick, so every
// leaf at every depth reports through the one callback.
void fill(QMenu *menu, const std::vector<PopItem> &items, const std::function<void(int)> &onClick) {
    for (const PopItem &item : items) {
        // The separator test comes first, because a separator's Caption is null and must not be
        // converted.
        if (!item.Caption) {
            menu->addSeparator();
            continue;
        }
        const QString caption = QString::fromUtf8(item.Caption);
        // An empty item list alone makes the entry a leaf action.
        if (item.Items.empty()) {
            QAction *action = menu->addAction(caption);
            // The tag is also kept as the action's data so other code can read it from an action;
            // the click path below uses the captured copy instead.
            action->setData(item.Tag);
            const int tag = item.Tag;
            // The lambda holds its own copies of onClick and tag, so the function passed to
            // BuildScrollPopMenu need not outlive that call. Using menu as the context object ends
            // the connection when the menu is destroyed.
            QObject::connect(action, &QAction::triggered, menu, [onClick, tag] { onClick(tag); });
            continue;
        }
        // The submenu created here is owned by menu, so deleting the top menu deletes the whole
        // tree of submenus.
        QMenu *sub = menu->addMenu(caption);
        sub->menuAction()->setData(item.Tag);
        fill(sub, item.Items, onClick);
    }
}

} // namespace

// Initialised on the first call only; C++ makes that initialisation thread-safe. The returned
// reference stays valid for the rest of the program. The top level alternates page branches with
// separator lines.
const std::vector<PopItem> &PopupMenuTree() {
    static const std::vector<PopItem> tree = {
        Sub("Main Page", MainPage()), Separator(), Sub("Config Page", ConfigPage()),  Separator(),
        Sub("Ctrl Page", CtrlPage()), Separator(), Sub("Calibration", Calibration()), Separator(),
        Sub("Custom", Custom()),      Separator(), Sub("Special", Special()),
    };
    return tree;
}

// For example, 103 gives "Group_GetAC1", while 1030 and 0 give an empty string.
QString PopupPanelOfTag(int tag) {
    // Built on the first call from PopupMenuTree, so later lookups cost one hash probe and never
    // walk the tree again.
    static const QHash<int, QString> panels = [] {
        QHash<int, QString> h;
        collectPanels(PopupMenuTree(), h);
        return h;
    }();
    // An unknown tag yields a default-constructed, empty QString rather than failing.
    return panels.value(tag);
}

// Each call builds a new menu parented to parent, which owns and deletes it. Calling it twice
// gives two independent menus.
QMenu *BuildScrollPopMenu(QWidget *parent, const std::function<void(int tag)> &onClick) {
    auto *menu = new QMenu(parent);
    menu->setObjectName("ScrollPopMenu");
    fill(menu, PopupMenuTree(), onClick);
    return menu;
}

} // namespace hvn
