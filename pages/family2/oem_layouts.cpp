/*
 * Builds, once, the table of grid layouts for the OEM panels: each layout names a panel widget and
 * lists the captions, value labels, edits, combos, radios, check boxes and buttons placed in it,
 * either by row and column or by pixel rectangle. Each builder appends cells through a Cells
 * object, opens boxes with box() and closes them with endBox(), and returns the result from
 * done(); rows inside a box count from 0 again. The four suppression-history panels share one
 * builder driven by HistoryPanels. Their label names come from HistoryStartLabel and
 * HistoryDurationLabel, which OemPage also uses, so both sides name the same widgets.
 */
#include "pages/family2/oem_layouts.h"

#include "panels/group_panel.h"
#include "panels/panel_builders.h"

namespace hvn {

namespace {

// Japanese captions are UTF-8 literals, so they go through fromUtf8; the ASCII names and texts use
// QLatin1String instead.
QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Record k's row top is HistoryFirstTop + 20k, so the last of 16 records (k = 15) starts 300 px
// below the first. The first row starts 24 px under the title strip, 2 px below the 20 px high
// column headers placed at TitleHeight + 2.
constexpr int HistoryRowStep = 20;
constexpr int HistoryFirstTop = GroupPanel::TitleHeight + 24;

// A title label on the panel's title strip, in place of the painted caption.
LayoutCell titleLabel(const QString &name, const QString &text) {
    // The grid position stays 0, 0; the caption is given the fixed 230 × 22 rectangle at 8, 4.
    LayoutCell c = cell(CellKind::Caption, name, text, 0, 0);
    c.Pixel = QRect(8, 4, 230, 22);
    return c;
}

// Works like titleLabel but for any cell kind and rectangle; the history panels place every cell
// this way rather than on the grid.
LayoutCell placedAt(CellKind kind, const QString &name, const QString &text, const QRect &at) {
    LayoutCell c = cell(kind, name, text, 0, 0);
    c.Pixel = at;
    return c;
}

// Eight rows, each with a caption in column 0 and a value label in column 1, under the title
// label. The row order need not follow register order: the three MCU versions sit at words 4, 0
// and 2 of their block in OemPage.
PanelLayout monitorLayout() {
    Cells c(QStringLiteral("Group_CorvaniMM"));
    c.add(titleLabel(QStringLiteral("Label_CorvaniMM"), u("パワコン")));
    const struct {
        const char *Caption, *Label;
    } rows[] = {{"実績発電時間", "Label_QZR_OutputTime"}, {"開始日", "Label_QZR_StartTime"},
                {"DC電圧最大値", "Label_QZR_VdcMax"},     {"AC電圧最大値", "Label_QZR_VacMax"},
                {"温度最高値", "Label_QZR_TempMax"},      {"通信 MCU", "Label_QZR_CommMCU"},
                {"DSP   MCU", "Label_QZR_DspMCU"},        {"余剰 MCU", "Label_QZR_RedMCU"}};
    int row = 0;
    for (const auto &r : rows) {
        c.caption(row, 0, u(r.Caption));
        // row advances only after the value cell, so each caption and its label share one row.
        c.value(row++, 1, QLatin1String(r.Label));
    }
    return c.done();
}

// Builds a title label, two column headers and 16 rows of start-time and total-duration labels,
// all at pixel positions. Record k's labels carry the names that OemPage decodes words 3k and 3k +
// 2 into.
PanelLayout historyLayout(const HistoryPanel &h) {
    Cells c{QString::fromLatin1(h.Panel)};
    c.add(titleLabel(QLatin1String(h.Title), u(h.Caption)));
    const int top = GroupPanel::TitleHeight + 2;
    // The headers have no name, only text. They use the x positions 8 and 162 and the widths 150
    // and 84 of the row labels below them.
    c.add(placedAt(CellKind::Caption, {}, u("開始時間"), QRect(8, top, 150, 20)));
    c.add(placedAt(CellKind::Caption, {}, u("合計発生時間"), QRect(162, top, 84, 20)));
    for (int k = 0; k < 16; ++k) {
        const int y = HistoryFirstTop + HistoryRowStep * k;
        c.add(placedAt(CellKind::Value, HistoryStartLabel(h, k), {}, QRect(8, y, 150, 18)));
        c.add(placedAt(CellKind::Value, HistoryDurationLabel(h, k), {}, QRect(162, y, 84, 18)));
    }
    return c.done();
}

// Thirteen caption and value rows; a caption containing a newline takes two lines.
// Label_QZR_SysOFR and Label_QZR_SysUFR get no register field in OemPage; showFrequencyRows fills
// them.
PanelLayout setPointLayout() {
    Cells c(QStringLiteral("Group_QZR_SetPoint"));
    const struct {
        const char *Caption, *Label;
    } rows[] = {{"系統過電圧 OVR", "Label_QZR_SysOVR"},
                {"系統不足電圧 UVR", "Label_QZR_SysUVR"},
                {"OVR•UVR 整定時間", "Label_QZR_OVRUVRTime"},
                {"系統過週波數 OFR", "Label_QZR_SysOFR"},
                {"系統不足週波數 UFR", "Label_QZR_SysUFR"},
                {"OFR•UFR 整定時間", "Label_QZR_OFRUFRTime"},
                {"単独運転検出\n(受動方式)", "Label_QZR_SingleOP"},
                {"連系保護-復帰時間", "Label_QZR_RecoveryTime"},
                {"力率一定抑制", "Label_QZR_PowDerate"},
                {"系統電圧上升抑制①\n(進相無効電力制御、有効電力制御)", "Label_QZR_SysVoltDerate1"},
                {"進相無効電力制御の\n運転力率整定値", "Label_QZR_PhaseNoEffect"},
                {"系統電圧上昇抑制②\n（有効電力制御）", "Label_QZR_SysVoltDerate2"},
                {"出力抑制", "Label_QZR_OutputDerate"}};
    int row = 0;
    for (const auto &r : rows) {
        c.caption(row, 0, u(r.Caption));
        c.value(row++, 1, QLatin1String(r.Label));
    }
    return c.done();
}

// Two visible boxes. Input has three rows, each with four numbered value labels for DC inputs 1 to
// 4 in columns 1 to 4 and the unit in column 5. Output has four AC rows, which is why row is reset
// to 0 before the AC loop.
PanelLayout energyLayout() {
    Cells c(QStringLiteral("Group_QZR_Energy"));
    c.add(titleLabel(QStringLiteral("Label_QZR_Energy"), u("パワコン")));
    c.box(0, 0, 1, QStringLiteral("Box_QZR_Input"), u("入力"));
    const struct {
        const char *Caption, *Stem, *Unit;
    } dc[] = {
        {"DC電圧", "Label_QZR_Vdc", "V"}, {"DC電流", "Label_QZR_Idc", "A"}, {"DC電力", "Label_QZR_Pdc", "W"}};
    int row = 0;
    for (const auto &r : dc) {
        c.caption(row, 0, u(r.Caption));
        for (int n = 1; n <= 4; ++n)
            c.value(row, n, numbered(r.Stem, n));
        c.caption(row++, 5, QLatin1String(r.Unit));
    }
    c.endBox();
    c.box(1, 0, 1, QStringLiteral("Box_QZR_Output"), u("出力"));
    const struct {
        const char *Caption, *Label, *Unit;
    } ac[] = {{"AC電力", "Label_QZR_Pac", "W"},
              {"AC電圧", "Label_QZR_Vac", "V"},
              {"AC電流", "Label_QZR_Iac", "A"},
              {"AC周波數", "Label_QZR_Fac", "Hz"}};
    row = 0;
    for (const auto &r : ac) {
        c.caption(row, 0, u(r.Caption));
        c.value(row, 1, QLatin1String(r.Label));
        c.caption(row++, 2, QLatin1String(r.Unit));
    }
    c.endBox();
    // Two boxes the panel never shows; their labels are filled all the same.
    c.box(2, 0, 1, QStringLiteral("Box_QZR_Today"), u("本日"), true);
    c.caption(0, 0, u("本日の發電量"))
        .value(0, 1, QStringLiteral("Label_QZR_EnergyToday"))
        .caption(0, 2, "kWh");
    c.caption(1, 0, u("本日の發電時間")).value(1, 1, QStringLiteral("Label_QZR_TimeToday"));
    c.endBox();
    c.box(3, 0, 1, QStringLiteral("Box_QZR_Accumulated"), u("累積電力"), true);
    c.caption(0, 0, u("積算發電量")).value(0, 1, QStringLiteral("Label_QZR_EnergyAcc")).caption(0, 2, "kWh");
    c.caption(1, 0, u("發電時間")).value(1, 1, QStringLiteral("Label_QZR_TimeAcc"));
    c.endBox();
    return c.done();
}

// Numbers the texts from 0 in order: {"Relay 1", "Relay 2"} gives {0, "Relay 1"} and {1, "Relay
// 2"}, and OemPage reads index 1 of the relay selector as relay 2.
ChoiceTable items(std::initializer_list<const char *> texts) {
    ChoiceTable t;
    int k = 0;
    for (const char *text : texts)
        t.push_back({k++, QLatin1String(text)});
    return t;
}

Cells &check(Cells &c, int row, int col, const char *name, const char *text) {
    return c.add(cell(CellKind::Check, QLatin1String(name), QLatin1String(text), row, col));
}

Cells &button(Cells &c, int row, int col, const char *name, const char *text, int span = 1) {
    return c.add(cell(CellKind::Button, QLatin1String(name), QLatin1String(text), row, col, span));
}

// Caption, value label and edit in one row.
Cells &editRow(Cells &c, int row, const char *caption, const char *label, const char *edit) {
    return c.caption(row, 0, QLatin1String(caption))
        .value(row, 1, QLatin1String(label))
        .edit(row, 2, QLatin1String(edit));
}

// The panel shows one relay at a time. Every label and edit named with 1 serves both relays, and
// which relay they stand for follows Combo_SelectRelay (see OemPage::relayChosen and chosenRelay).
// Each function's settings get their own box in rows 3 to 6, spanning both columns.
PanelLayout relayLayout() {
    Cells c(QStringLiteral("Group_RelayFunction1"));
    c.value(0, 0, QStringLiteral("Label_SelectRelay"));
    c.combo(0, 1, QStringLiteral("Combo_SelectRelay"), items({"Relay 1", "Relay 2"}));
    // The relay's function and its longest choice do not fit side by side: the choice stands below.
    c.value(1, 0, QStringLiteral("Label_MultiRelay1"));
    c.combo(2, 0, QStringLiteral("Combo_MultiRelay1"),
            items({"0 : Disable", "1 : Fault/Error/warning(only 3)", "2 : Power production",
                   "3 : External load control", "4 : Control external Fans"}),
            2);
    c.box(3, 0, 2, QStringLiteral("Box_RelayFEW"), QStringLiteral("Fault/Error/Warning"));
    editRow(c, 0, "Fault/Error/warning 1:", "Label_Relay1_FEW1", "Edit_Relay1_FEW1");
    editRow(c, 1, "Fault/Error/warning 2:", "Label_Relay1_FEW2", "Edit_Relay1_FEW2");
    editRow(c, 2, "Fault/Error/warning 3:", "Label_Relay1_FEW3", "Edit_Relay1_FEW3");
    check(c, 3, 0, "Check_Relay1AllError", "All Error");
    check(c, 4, 0, "Check_Relay1AllFault", "All Fault");
    check(c, 5, 0, "Check_Relay1AllWarning", "All Warning");
    c.endBox();
    c.box(4, 0, 2, QStringLiteral("Box_RelayPowerProduction"), QStringLiteral("Power Production"));
    c.value(0, 0, QStringLiteral("Label_PowerPro1"));
    c.combo(0, 1, QStringLiteral("Combo_PowerPro1"), items({"0 : Disable", "1 : Enable"}));
    c.endBox();
    c.box(5, 0, 2, QStringLiteral("Box_RelayExternalLoad"), QStringLiteral("External load control"));
    editRow(c, 0, "Output Power:", "Label_RelayOP1", "Edit_RelayOP1");
    editRow(c, 1, "ON Delay time:", "Label_RelayDuration1", "Edit_RelayDuration1");
    editRow(c, 2, "OFF Delay time:", "Label_RelayMD1", "Edit_RelayMD1");
    c.endBox();
    c.box(6, 0, 2, QStringLiteral("Box_RelayFans"), QStringLiteral("Control external Fans"));
    editRow(c, 0, "Temperature 1:", "Label_Relay1Temp1", "Edit_Relay1Temp1");
    // The second temperature row's value goes through hiddenValue, and its caption and edit pass
    // the same trailing true flag that the two unseen energy boxes pass to box().
    c.add(cell(CellKind::Caption, QStringLiteral("Label_Relay1Temp2Name"), QStringLiteral("Temperature 2:"),
               1, 0, 1, true));
    c.hiddenValue(1, 1, QStringLiteral("Label_Relay1Temp2"));
    c.edit(1, 2, QStringLiteral("Edit_Relay1Temp2"), 0, true);
    c.endBox();
    return c.done();
}

// An ON/OFF radio pair of its own group.
Cells &radioPair(Cells &c, int row, int col, const QString &on, const QString &off, const QString &group) {
    // ON goes in column col and OFF in column col + 1, both in the given group.
    return c.radio(row, col, on, QStringLiteral("ON"), group)
        .radio(row, col + 1, off, QStringLiteral("OFF"), group);
}

// The factory panel scrolls. Its boxes stack in rows 0 to 4, with Grid Lock and Parallel side by
// side in row 2.
PanelLayout factoryLayout() {
    Cells c(QStringLiteral("Group_Factory"));
    c.scrolls().box(0, 0, 2, QStringLiteral("Box_FactoryClear"), QStringLiteral("Clear"));
    // On a Qt button, && shows as a single &, because a lone & marks the shortcut letter.
    button(c, 0, 0, "Btn_ClearEnergy", "Energy && Runtime");
    button(c, 0, 1, "Btn_ClearEvent", "Event Log");
    c.endBox();
    c.box(1, 0, 2, QStringLiteral("Group_UseForFactory"), {});
    c.caption(0, 0, QStringLiteral("Repair:"));
    radioPair(c, 0, 1, QStringLiteral("Radio_RepairON"), QStringLiteral("Radio_RepairOFF"),
              QStringLiteral("Repair"));
    // A span of 3 covers the caption and both radios of the Repair row above.
    button(c, 1, 0, "Btn_ClearCloudRegister", "Return to Default", 3);
    button(c, 2, 0, "Btn_PowerLimit2500", "Power Limit 2.5K", 3);
    c.endBox();
    c.box(2, 0, 1, QStringLiteral("Box_GridLock"), QStringLiteral("Grid Lock"));
    // The grid-lock ON/OFF controls are radios despite their Label_ names; OemPage writes fixed
    // words to register 48158 when either one is clicked.
    radioPair(c, 0, 0, QStringLiteral("Label_GridLockON"), QStringLiteral("Label_GridLockOFF"),
              QStringLiteral("GridLock"));
    c.endBox();
    c.box(2, 1, 1, QStringLiteral("Box_MpptParallel"), QStringLiteral("Parallel"));
    radioPair(c, 0, 0, QStringLiteral("Radio_MpptParallelON"), QStringLiteral("Radio_MpptParallelOFF"),
              QStringLiteral("MpptParallel"));
    c.endBox();
    c.box(3, 0, 2, QStringLiteral("Box_SaveData"), QStringLiteral("Save:"));
    c.value(0, 0, QStringLiteral("Label_SaveData"));
    button(c, 0, 1, "Btn_SaveData", "Click");
    c.endBox();
    button(c, 4, 0, "Btn_ReturnToDefault1", "Return to Default", 2);
    return c.done();
}

PanelLayout k9mLayout() {
    Cells c(QStringLiteral("Group_K9MSetting"));
    c.box(0, 0, 1, QStringLiteral("Box_EUParallel"), QStringLiteral("Parallel Mode"));
    radioPair(c, 0, 0, QStringLiteral("Radio_EUParallelON"), QStringLiteral("Radio_EUParallelOFF"),
              QStringLiteral("EUParallel"));
    c.endBox();
    c.box(1, 0, 1, QStringLiteral("Box_EUEff"), QStringLiteral("Efficiency Mode"));
    radioPair(c, 0, 0, QStringLiteral("Radio_EUEffON"), QStringLiteral("Radio_EUEffOFF"),
              QStringLiteral("EUEff"));
    c.endBox();
    c.box(2, 0, 1, QStringLiteral("Box_AFCI"), QStringLiteral("AFCI"));
    radioPair(c, 0, 0, QStringLiteral("Radio_AFCION"), QStringLiteral("Radio_AFCIOFF"),
              QStringLiteral("AFCI"));
    c.caption(1, 0, QStringLiteral("Count:")).value(1, 1, QStringLiteral("Label_AFCICount"));
    c.caption(2, 0, QStringLiteral("REV:")).value(2, 1, QStringLiteral("Label_AFCIREV"));
    c.endBox();
    c.box(3, 0, 1, QStringLiteral("Box_EUShadow"), QStringLiteral("Shadow Mode"));
    // The label is given the text Disable when it is built.
    c.value(0, 0, QStringLiteral("Label_EUShadowMode"), QStringLiteral("Disable"));
    c.combo(0, 1, QStringLiteral("Combo_EUShadowMode"),
            items({"Disable", "Morning", "Noon", "Evening", "All day"}));
    c.caption(1, 0, QStringLiteral("Intervals(min)"));
    c.value(1, 1, QStringLiteral("Label_EUShadowInterval"));
    c.edit(1, 2, QStringLiteral("Edit_EUShadowInterval"));
    c.endBox();
    return c.done();
}

// Builds one internal-meter panel. Each label name is stem + suffix, e.g. "Label_IMW_" + "WacIn"
// gives Label_IMW_WacIn, the name that OemPage::meterDescription decodes into. The caption Freq
// pairs with the suffix Fac.
PanelLayout meterLayout(const char *panel, const char *stem) {
    Cells c{QString::fromLatin1(panel)};
    const char *const rows[][2] = {{"Vac", "Vac"},  {"Iac", "Iac"},          {"Pac", "Pac"},
                                   {"Freq", "Fac"}, {"Energy(in)", "WacIn"}, {"Energy(out)", "WacOut"}};
    int row = 0;
    for (const auto &r : rows) {
        c.caption(row, 0, QLatin1String(r[0]));
        c.value(row++, 1, QLatin1String(stem) + QLatin1String(r[1]));
    }
    return c.done();
}

PanelLayout mpptLayout() {
    Cells c(QStringLiteral("Group_MPPTSwitch"));
    // MPPT n sits in row n − 1, with its ON/OFF pair in a radio group of its own named MPPT n.
    for (int n = 1; n <= 6; ++n) {
        c.caption(n - 1, 0, numbered("MPPT ", n));
        radioPair(c, n - 1, 1, numbered("Radio_MPPTSwitchON", n), numbered("Radio_MPPTSwitchOFF", n),
                  numbered("MPPT", n));
    }
    return c.done();
}

} // namespace

const std::vector<HistoryPanel> &HistoryPanels() {
    // Four history panels, each Base 64 registers above the previous one (21056, 21120, 21184,
    // 21248); OemPage reads 48 words from each Base, three per record. Built on first call;
    // OemPage's constructor pairs entry i with its i-th poll slot, so the order must match that
    // slot list.
    static const std::vector<HistoryPanel> panels = {
        {"Group_QZR_ThermalEvent", "Label_QZR_ThermalEvent", "温度抑制_高温", "OTP...", 21056,
         "Group_QZR_ThmST", "Group_QZR_ThmDT"},
        {"Group_QZR_OpvEvent", "Label_QZR_OpvEvent", "電圧抑制_高圧", "OVP...", 21120, "Label_QZR_OpvST",
         "Label_QZR_OpvDT"},
        {"Group_QZR_VinEvent", "Label_QZR_VinEvent", "入力電圧抑制_高圧", "Vin P...", 21184,
         "Label_QZR_VinST", "Label_QZR_VinDT"},
        {"Group_QZR_OpvloEvent", "Label_QZR_OpvloEvent", "電圧抑制_低圧", "OVP Low...", 21248,
         "Label_QZR_OpvloST", "Label_QZR_OpvloDT"},
    };
    return panels;
}

QString HistoryStartLabel(const HistoryPanel &h, int k) {
    // k is padded to two digits: k = 3 gives the stem + "03" and k = 15 gives the stem + "15".
    return QLatin1String(h.Start) + QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
}

QString HistoryDurationLabel(const HistoryPanel &h, int k) {
    // Adds the same two-digit suffix as HistoryStartLabel, to the Duration stem.
    return QLatin1String(h.Duration) + QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
}

const std::vector<PanelLayout> &OemLayouts() {
    // Built once, on first call, in a fixed order: monitor, the four histories, set point, energy,
    // relay, factory, K9M, the three meter phases and MPPT, 14 layouts in all. OemPage's
    // constructor walks this list and skips any layout whose panel it cannot find.
    static const std::vector<PanelLayout> layouts = [] {
        std::vector<PanelLayout> l = {monitorLayout()};
        for (const HistoryPanel &h : HistoryPanels())
            l.push_back(historyLayout(h));
        l.push_back(setPointLayout());
        l.push_back(energyLayout());
        l.push_back(relayLayout());
        l.push_back(factoryLayout());
        l.push_back(k9mLayout());
        l.push_back(meterLayout("Group_InternalMeterPhaseU", "Label_IMU_"));
        l.push_back(meterLayout("Group_InternalMeterPhaseW", "Label_IMW_"));
        l.push_back(meterLayout("Group_InternalMeterPhaseUW", "Label_IMUW_"));
        l.push_back(mpptLayout());
        return l;
    }();
    return layouts;
}

} // namespace hvn
