/*
 * Describes, as grids of cells, where each control of the seven Japanese panels sits. Each layout
 * opens a Cells builder on a panel name, adds captions, value labels, radios, edits, combo boxes,
 * buttons and framed boxes by row and column, and ends with done(). Between box and endBox the
 * cells use the box's own grid, so positions inside a box start again at row 0. The control names
 * here are the ones the page's descriptions decode into and write from, so both must agree.
 * JapanLayouts builds all seven layouts on its first call and keeps them.
 */
#include "pages/family2/japan_layouts.h"

#include "pages/family2/japan_fields.h"

namespace hvn {

using japan::u;

namespace {

// Caption, then an ON and an OFF radio of their own group.
void radioRow(Cells &c, int row, const QString &caption, const QString &on, const QString &off,
              const QString &onText = QStringLiteral("ON"), const QString &offText = QStringLiteral("OFF")) {
    // Both radios get the on radio's name as their group, so each pair has its own group. For
    // example, Radio_StartON and Radio_StartOFF both join group "Radio_StartON". An empty caption
    // leaves column 0 blank under a caption placed above.
    c.caption(row, 0, caption);
    c.radio(row, 1, on, onText, on);
    c.radio(row, 2, off, offText, on);
}

// A button cell spanning span columns; it returns the builder so calls can chain.
Cells &button(Cells &c, int row, int col, const QString &name, const QString &text, int span = 1) {
    return c.add(cell(CellKind::Button, name, text, row, col, span));
}

// A value label with no text of its own, stretched over span columns for long names and serial
// numbers.
Cells &wideValue(Cells &c, int row, int col, const QString &name, int span) {
    return c.add(cell(CellKind::Value, name, {}, row, col, span));
}

// Six caption and value rows; the row counter advances in the value call, so row i holds rows[i].
PanelLayout versionLayout() {
    Cells c(QStringLiteral("Group_JapanVersion"));
    const char *rows[][2] = {{"COM", "Label_JapanVersionCOM"},      {"DSP", "Label_JapanVersionDSP"},
                             {"SBMS", "Label_JapanVersionSBMS"},    {"RBMS", "Label_JapanVersionRBMS"},
                             {"Serial Number", "Label_Japan1P_SN"}, {"Model Name", "Label_Japan1P_MN"}};
    int row = 0;
    for (const auto &r : rows) {
        c.caption(row, 0, QLatin1String(r[0]));
        c.value(row++, 1, QLatin1String(r[1]));
    }
    return c.done();
}

// Rows 0 to 2 hold the identity and rows 3 to 5 the three version and date pairs. The nine switch
// rows take 6 to 14, followed by derating time on 15, state on 16 and countdown on 17. The Clear
// box sits on 18 and the LED Test box on 19.
PanelLayout japanSetLayout() {
    Cells c(QStringLiteral("Group_JapanSet"));
    c.caption(0, 0, QStringLiteral("Rating")).value(0, 1, QStringLiteral("Label_Rating"));
    c.caption(1, 0, QStringLiteral("Model Name"));
    wideValue(c, 1, 1, QStringLiteral("Label_ModelName2"), 2);
    c.caption(2, 0, QStringLiteral("Serial Number"));
    wideValue(c, 2, 1, QStringLiteral("Label_KavelSN1"), 2);
    const char *versions[][3] = {{"DSP", "Label_DSPVer", "Label_DSPDate"},
                                 {"RED", "Label_RedVer", "Label_RedDate"},
                                 {"COMM", "Label_CommVer", "Label_CommDate"}};
    int row = 3;
    for (const auto &v : versions) {
        c.caption(row, 0, QLatin1String(v[0]));
        c.value(row, 1, QLatin1String(v[1])).value(row, 2, QLatin1String(v[2]));
        ++row;
    }
    const char *switches[][3] = {{"Remote", "Radio_StartON", "Radio_StartOFF"},
                                 {"StandAlone", "Radio_24577SA", "Radio_24577GT"},
                                 {"RCMU(24595)", "Radio_RCMU1ON", "Radio_RCMU1OFF"},
                                 {"Ground Curr.", "Radio_RCMU2ON", "Radio_RCMU2OFF"},
                                 {"Parll mode", "Radio_ParllModeON", "Radio_ParllModeOFF"},
                                 {"Thermal disable", "Radio_ThermalDisON", "Radio_ThermalDisOFF"},
                                 {"Return Default", "Radio_DefaultON", "Radio_DefaultOFF"},
                                 {"Repair", "Radio_RepairONJapan", "Radio_RepairOFFJapan"},
                                 {"Ground Fault", "Radio_GfONJapan", "Radio_GfOFFJapan"}};
    for (const auto &s : switches) {
        // Only the standalone row shows SA and GT in place of ON and OFF, matching the coil 24577
        // the description reads.
        const bool standAlone = QLatin1String(s[1]) == QLatin1String("Radio_24577SA");
        radioRow(c, row++, QLatin1String(s[0]), QLatin1String(s[1]), QLatin1String(s[2]),
                 standAlone ? QStringLiteral("SA") : QStringLiteral("ON"),
                 standAlone ? QStringLiteral("GT") : QStringLiteral("OFF"));
    }
    c.caption(row, 0, QStringLiteral("Derating Time")).value(row, 1, QStringLiteral("Label_DeratingTime"));
    ++row;
    c.caption(row, 0, QStringLiteral("State")).value(row, 1, QStringLiteral("Label_JapanState"));
    ++row;
    c.caption(row, 0, QStringLiteral("Countdown")).value(row, 1, QStringLiteral("Label_JapanCountdown"));
    // Speed Up shares the countdown's row in column 2; row++ here moves the next item below both.
    button(c, row++, 2, QStringLiteral("Btn_CountSpeedup"), QStringLiteral("Speed Up"));
    c.box(row++, 0, 3, QStringLiteral("Box_JapanSetClear"), QStringLiteral("Clear"));
    // In a Qt button text "&&" shows one ampersand instead of marking a shortcut key.
    button(c, 0, 0, QStringLiteral("Btn_EnergyReset"), QStringLiteral("Energy && Runtime"));
    button(c, 0, 1, QStringLiteral("Btn_EventReset"), QStringLiteral("Event Log"));
    c.endBox();
    c.box(row, 0, 3, QStringLiteral("Box_JapanSetLedTest"), QStringLiteral("LED Test"));
    button(c, 0, 0, QStringLiteral("Btn_LedTestON"), QStringLiteral("ON"));
    button(c, 0, 1, QStringLiteral("Btn_LedTestOFF"), QStringLiteral("OFF"));
    c.endBox();
    return c.done();
}

PanelLayout onSiteRepairLayout() {
    Cells c(QStringLiteral("Group_OnSiteRepair"));
    button(c, 0, 0, QStringLiteral("Btn_OnSiteRepair"), QStringLiteral("RUN"));
    return c.done();
}

struct ProtectRow {
    const char *Caption;
    const char *Radio; // Radio_<Radio>ON / OFF
};

// The row counter is taken by reference so the caller continues below the added rows. Each Radio
// entry becomes two radios: "JapanAntiActive" gives Radio_JapanAntiActiveON and
// Radio_JapanAntiActiveOFF. These are the names bitWriter and maskBlock in japan_protect.cpp build
// from the same strings.
void protectRows(Cells &c, int &row, std::initializer_list<ProtectRow> rows) {
    for (const ProtectRow &r : rows) {
        const QString name = "Radio_" + QLatin1String(r.Radio);
        radioRow(c, row++, u(r.Caption), name + "ON", name + "OFF");
    }
}

// A caption too long for one row stands above its radios.
void captionAbove(Cells &c, int &row, const char *caption) {
    // An unnamed caption over all three columns; it takes a row of its own.
    c.add(cell(CellKind::Caption, {}, u(caption), row++, 0, 3));
}

PanelLayout protectLayout() {
    Cells c(QStringLiteral("Group_JapanProtectSet"));
    int row = 0;
    protectRows(c, row,
                {{"能動的", "JapanAntiActive"},
                 {"受動的", "JapanAntiPassive"},
                 {"周波数フィードバーク機能", "JapanInherent"},
                 {"ステップ注入機能", "JapanAdditional"}});
    c.box(row++, 0, 3, QStringLiteral("Group_L1_L2"), u("ＵＷ相間の保護機能"));
    // The three boxes each keep their own row counter, reset to 0, while row counts one line per
    // box in the outer grid.
    int inner = 0;
    protectRows(
        c, inner,
        {{"OVR", "JapanL1L2OVR"}, {"UVR", "JapanL1L2UVR"}, {"OFR", "JapanL1L2OFR"}, {"UFR", "JapanL1L2UFR"}});
    c.endBox();
    c.box(row++, 0, 3, QStringLiteral("Group_L1N_L2N"), u("ＵＯ／ＷＯ間の保護機能"));
    inner = 0;
    protectRows(c, inner, {{"OVR", "JapanLNOVR"}});
    c.endBox();
    c.box(row++, 0, 3, QStringLiteral("Box_OrrinJet"), QStringLiteral("ORRIN_JET"));
    inner = 0;
    protectRows(c, inner, {{"蓄電池待機", "OrrinBatteryStandy"}, {"逆潮流検出", "OrrinReverseDetect"}});
    c.endBox();
    captionAbove(c, row, "高感度停電検出以外による待機状態から通常状態への復帰処理");
    // Empty caption, since captionAbove has just placed the text on the row above.
    radioRow(c, row++, {}, QStringLiteral("Radio_JapanEnaBackToNormalModeON"),
             QStringLiteral("Radio_JapanEnaBackToNormalModeOFF"));
    protectRows(c, row, {{"外乱検知1", "JapanFlicker1_SW"}, {"外乱検知2", "JapanFlicker2_SW"}});
    captionAbove(c, row, "初期動作状態を「通常状態」/「待機状態」に切替る機能");
    // Three radios fill all three columns and share one group, because register 33659 holds one of
    // three values rather than on and off.
    const QString group = QStringLiteral("Radio_JapanInitAction");
    c.radio(row, 0, QStringLiteral("Radio_JapanInitAction1"), u("強制待機"), group);
    c.radio(row, 1, QStringLiteral("Radio_JapanInitAction2"), u("強制通常"), group);
    c.radio(row++, 2, QStringLiteral("Radio_JapanInitAction3"), u("通常運転"), group);
    radioRow(c, row++, QStringLiteral("Ground-Fault "), QStringLiteral("Radio_JapanGroundFaultOn"),
             QStringLiteral("Radio_JapanGroundFaultOff"));
    radioRow(c, row++, QStringLiteral("RCMU"), QStringLiteral("Radio_JapanRCMUOn"),
             QStringLiteral("Radio_JapanRCMUOff"));
    captionAbove(c, row, "Disable Thermal Protect");
    // The last row, so row is not advanced.
    radioRow(c, row, {}, QStringLiteral("Radio_JapanThermalProtectOn"),
             QStringLiteral("Radio_JapanThermalProtectOff"));
    return c.done();
}

// Three version and date rows, then the serial number on row 3 and the model name on row 4, both
// spanning two columns.
PanelLayout set3pLayout() {
    Cells c(QStringLiteral("Group_JapanSet3P"));
    const char *versions[][3] = {{"COMM", "Label_Version_COMM", "Label_Date_COMM"},
                                 {"DSP", "Label_Version_DSP", "Label_Date_DSP"},
                                 {"RED", "Label_Version_RED", "Label_Date_RED"}};
    int row = 0;
    for (const auto &v : versions) {
        c.caption(row, 0, QLatin1String(v[0]));
        c.value(row, 1, QLatin1String(v[1])).value(row, 2, QLatin1String(v[2]));
        ++row;
    }
    c.caption(row, 0, QStringLiteral("Serial Number"));
    wideValue(c, row++, 1, QStringLiteral("Label_InvSN3"), 2);
    c.caption(row, 0, QStringLiteral("Model Name"));
    wideValue(c, row, 1, QStringLiteral("Label_Japan3P_ModelName"), 2);
    return c.done();
}

// Long captions wrap onto more lines, so the longest value and choice still stand beside them.
constexpr int UserSet3pCaptionWidth = 180;

// Caption, value label and its edit (or combo box).
void settingRow(Cells &c, int row, const char *caption, const char *name,
                const ChoiceTable *items = nullptr) {
    // Column 1 shows the read value and column 2 takes the new one. For example, "InvID" with no
    // table gives Label_Japan3P_InvID and Edit_Japan3P_InvID. A table gives a Combo_Japan3P_ box
    // instead. The caption cell gets the fixed UserSet3pCaptionWidth.
    const QString n = QLatin1String(name);
    LayoutCell text = cell(CellKind::Caption, {}, u(caption), row, 0);
    text.Width = UserSet3pCaptionWidth;
    c.add(text).value(row, 1, "Label_Japan3P_" + n);
    if (items)
        c.combo(row, 2, "Combo_Japan3P_" + n, *items);
    else
        c.edit(row, 2, "Edit_Japan3P_" + n);
}

// Rows 0 to 5 are radio pairs and settingRow entries, with the grid unlock button on row 6. The 19
// table entries then fill rows 7 to 25 in order.
PanelLayout userSet3pLayout() {
    Cells c(QStringLiteral("Group_UserSetJapan3P"));
    radioRow(c, 0, u("国設定"), QStringLiteral("Radio_Japan3P_Country50Hz"),
             QStringLiteral("Radio_Japan3P_Country60Hz"), QStringLiteral("50Hz"), QStringLiteral("60Hz"));
    radioRow(c, 1, u("絶縁設定"), QStringLiteral("Radio_Japan3P_InsulationON"),
             QStringLiteral("Radio_Japan3P_InsulationOFF"));
    radioRow(c, 2, u("漏れ電流の検出設定"), QStringLiteral("Radio_Japan3P_GroundCurrentON"),
             QStringLiteral("Radio_Japan3P_GroundCurrentOFF"));
    settingRow(c, 3, "単独運転検出機能(能動方式と受動方式)", "RunST_Mode", &IslandingMethods());
    radioRow(c, 4, u("連系/自立モード"), QStringLiteral("Radio_Japan3P_RemoteON"),
             QStringLiteral("Radio_Japan3P_RemoteOFF"));
    radioRow(c, 5, u("自動(OFF)/手動(ON)復帰設定"), QStringLiteral("Radio_Japan3P_GridLockON"),
             QStringLiteral("Radio_Japan3P_GridLockOFF"));
    // The button starts at column 1 and spans two columns, leaving the caption column empty.
    button(c, 6, 1, QStringLiteral("Btn_Japan3P_GridUnlock"), QStringLiteral("Grid unlock"), 2);
    static const ChoiceTable enable = {{0, QStringLiteral("Disable")}, {1, QStringLiteral("Enable")}};
    static const ChoiceTable suppression = {
        {0, QStringLiteral("OFF")}, {1, u("力率一定制御")}, {8, u("系統電圧上昇抑制")}};
    const struct {
        const char *Caption, *Name;
        const ChoiceTable *Items;
    } rows[] = {{"連系保護リレー復帰時間", "ReclosureTime", nullptr},
                {"ID番号", "InvID", nullptr},
                {"系統過電圧OVR", "UHighOff", nullptr},
                {"OVR整定時間", "UHighOffTime", nullptr},
                {"系統不足電圧UVR", "ULowOff", nullptr},
                {"UVR整定時間", "ULowOffTime", nullptr},
                {"系統過周波数OFR", "FHighOff", nullptr},
                {"OFR整定時間", "FHighOffTime", nullptr},
                {"系統不足周波数UFR", "FLowOff", nullptr},
                {"UFR整定時間", "FLowOffTime", nullptr},
                {"出力制御機能", "ActivePowerMode", &enable},
                {"出力制御の調整", "PowerManage", nullptr},
                {"出力制御の時間", "PowerManageTime", nullptr},
                {"系統電圧上昇抑制", "VoltageSuppressionMode", &suppression},
                {"無效電力注入開始電圧", "ReactiveStartVoltage", nullptr},
                {"進相無效電力制御の運転力率", "ReactivePF", nullptr},
                {"無效電力制御方式選択設定(系統電圧上昇抑制)", "ReactiveSuppressVoltage", nullptr},
                {"出力抑制レベル", "SuppressLevel", nullptr},
                {"力率一定制御整定值", "PowerSuppress", nullptr}};
    int row = 7;
    for (const auto &r : rows)
        settingRow(c, row++, r.Caption, r.Name, r.Items);
    return c.done();
}

// Three boxes on rows 0 to 2. Inside the LED Test box the buttons take inner row 0 and the test
// radios inner row 1.
PanelLayout shipmentLayout() {
    Cells c(QStringLiteral("Group_ShipmentTest"));
    c.box(0, 0, 3, QStringLiteral("Box_ShipReturnTime"), u("立ち上げ時間"));
    button(c, 0, 0, QStringLiteral("Btn_ReclosureTime30Sec"), u("３０秒に短縮"));
    c.endBox();
    c.box(1, 0, 3, QStringLiteral("Box_ShipLedTest"), QStringLiteral("LED Test"));
    button(c, 0, 0, QStringLiteral("Btn_LEDTest1"), QStringLiteral("LED1 ON"));
    button(c, 0, 1, QStringLiteral("Btn_LEDTest2"), QStringLiteral("LED2 ON"));
    button(c, 0, 2, QStringLiteral("Btn_LEDAllOFF"), QStringLiteral("All Dark"));
    radioRow(c, 1, QStringLiteral("Test"), QStringLiteral("Radio_LEDTestON"),
             QStringLiteral("Radio_LEDTestOFF"), QStringLiteral("Enable"), QStringLiteral("Disable"));
    c.endBox();
    c.box(2, 0, 3, QStringLiteral("Box_ShipClear"), QStringLiteral("Clear"));
    // Button1 and Button2 are the names shipmentDescription gives the energy and event-log reset
    // writers.
    button(c, 0, 0, QStringLiteral("Button1"), QStringLiteral("Energy && Runtime"));
    button(c, 0, 1, QStringLiteral("Button2"), QStringLiteral("Event Log"));
    c.endBox();
    return c.done();
}

} // namespace

const ChoiceTable &IslandingMethods() {
    // One "&": a label and a combo item show both characters of "&&".
    static const ChoiceTable methods = {
        {0, QStringLiteral("OFF")}, {1, u("能動方式")}, {2, u("受動方式")}, {3, u("能動方式&受動方式")}};
    return methods;
}

// The seven layouts are built once, in this order. The page constructor skips any whose panel it
// cannot find.
const std::vector<PanelLayout> &JapanLayouts() {
    static const std::vector<PanelLayout> layouts = {versionLayout(), japanSetLayout(), onSiteRepairLayout(),
                                                     protectLayout(), set3pLayout(),    userSet3pLayout(),
                                                     shipmentLayout()};
    return layouts;
}

} // namespace hvn
