/*
 * Describes the grid-control settings page as data: static tables of setting rows, and builder
 * functions that turn them into PanelLayout values through the Cells builder. Each builder opens a
 * Cells for one group name and places caption, value-label, edit, selector, combo, radio and
 * button cells, by grid row and column or by pixel rectangle via at. It nests group boxes with
 * box/endBox and finishes with done. Widget names are formed by putting "Label_" or "Edit_" before
 * a row's Name, so the tables and the layouts must agree on names. The public entry points are the
 * row tables, QofPLayout, and ControlPageLayouts, which builds every panel anew in a fixed order.
 */
#include "pages/family1/control_layouts.h"

#include "panels/panel_builders.h"

namespace hvn {

// Rows read by qbyNightLayout. This file reads only Name and Caption: Name forms the Label_/Edit_
// widget names and Caption is the visible text. The local static is built once on the first call,
// and the returned reference stays valid for the rest of the program. qbyNightLayout picks rows by
// index, so reordering or inserting here moves widgets on that panel.
const std::vector<ControlRow> &QbyNightRows() {
    static const std::vector<ControlRow> rows = {
        {48799, "ConstQ_Percent", "Const.Q_Percent", RowKind::Percent, " %"},
        {48800, "QP_Q_Upper", "Q(P)_Q_Upper", RowKind::Percent, " %"},
        {48801, "QP_Q_Lower", "Q(P)_Q_Lower", RowKind::Percent, " %"},
        {48802, "QP_Upper_Limit", "Q(P)_Upper_Limit ", RowKind::Percent, " %"},
        {48803, "QP_Lower_Limit", "Q(P)_Lower_Limit", RowKind::Percent, " %"},
        {48804, "QP_Lockin_V", "Q(P)_Lockin_V", RowKind::Volt, "V"},
        {48805, "QP_Lockout_V", "Q(P)_Lockout_V", RowKind::Volt, "V"},
        {48806, "QU_Upper_Limit", "Q(U)_Upper_Limit", RowKind::Percent, " %"},
        {48807, "QU_Lower_Limit", "Q(U)_Lower_Limit", RowKind::Percent, " %"},
        {48808, "QU_Vmin", "Q(U)_Vmin(V2i)", RowKind::Volt, "V"},
        {48809, "QU_Vmax", "Q(U)_Vmax(V2s)", RowKind::Volt, "V"},
        {48810, "QU_V1", "Q(U)_V1(V1i)", RowKind::Volt, "V"},
        {48811, "QU_V2", "Q(U)_V2(V1s)", RowKind::Volt, "V"},
        {48812, "QU_P_Lock_in", "Q(U)_P_Lock_in", RowKind::Percent, " %"},
        {48813, "QU_P_Lock_out", "Q(U)_P_Lock_out", RowKind::Percent, " %"},
        {48814, "QU_Hysteresis", "Q(U)_Hysteresis", RowKind::Volt, "V"},
        {48815, "Response_Delay", "Response_Delay", RowKind::Centi, " sec"},
    };
    return rows;
}

// pfCtrlLayout places these in table order from grid row 2 of the Over Frequency box. The row
// whose Name is Statism is laid out hidden because it is matched by Name, so renaming it would
// make it visible.
const std::vector<ControlRow> &PfOverRows() {
    static const std::vector<ControlRow> rows = {
        {48641, "PROFRGradient", "Gradient (%)", RowKind::PercentU, " %"},
        {48642, "FacStart", "Freq. Start", RowKind::Centi, " Hz"},
        {48643, "FacStop", "Freq. Stop", RowKind::Centi, " Hz"},
        {48644, "FacRec", "F Recovery", RowKind::Centi, " Hz"},
        {48646, "PF_ReocveryTime", "Recovery Time", RowKind::Centi, " sec"},
        {48647, "Statism", "Statism (Italy only)", RowKind::Deci, " %"},
        {48648, "PROFR_ResponseTime", "Response Time", RowKind::Centi, " sec"},
        {48652, "PminPercent", "Pmin Percent", RowKind::PercentU, " %"},
    };
    return rows;
}

// pfCtrlLayout lays these out in order from row 2 of the Under Frequency box, and the row named
// PF_ReocveryTime_Under starts hidden.
const std::vector<ControlRow> &PfUnderRows() {
    static const std::vector<ControlRow> rows = {
        {48649, "PROFRGradient_Under", "Gradient (%)", RowKind::PercentU, " %"},
        {48650, "FacStart_Under", "Freq. Start", RowKind::Centi, " Hz"},
        {48651, "FacRec_Under", "F Recovery", RowKind::Centi, " Hz"},
        {48654, "PF_ReocveryTime_Under", "Recover Time", RowKind::Centi, " sec"},
    };
    return rows;
}

// puFunctionLayout lays these out in table order below its mode row, one grid row each, filling
// grid rows 1 through 9.
const std::vector<ControlRow> &PuRows() {
    static const std::vector<ControlRow> rows = {
        {48545, "ProvrRecTime", "Recovery Time(s)", RowKind::Count, " sec"},
        {48546, "ProvrLockInP", "P Lock-in(%)", RowKind::PercentU, " %"},
        {48547, "ProvrLockOutP", "Lower Power(%)", RowKind::PercentU, " %"},
        {48548, "ProvrLockInV", "V Lock-in(Vac)", RowKind::Volt, " V"},
        {48549, "ProvrLockOutV", "V Lock-out(Vac)", RowKind::Volt, " V"},
        {48550, "StartVoltage_Vac", "Start Voltage", RowKind::Volt, " V"},
        {48551, "StopVoltage_Vac", "Stop Voltage", RowKind::Volt, " V"},
        {48552, "PofU_Pend", "Pend", RowKind::PercentU, " %"},
        {48553, "PofU_V_Recover", "V recover", RowKind::Volt, " V"},
    };
    return rows;
}

// lvfrLayout finds each row by Name through frtRow rather than by position. The order here
// therefore does not affect placement, but the names must match the strings passed to frtRow.
const std::vector<ControlRow> &FrtRows() {
    static const std::vector<ControlRow> rows = {
        {854, "T1Time", "T1 Time", RowKind::Centi, " sec"},
        {855, "UacFault", "Uac Fault(Vdrop)", RowKind::PercentU, " %"},
        {856, "FRTU1", "U1", RowKind::PercentU, " %"},
        {857, "DeadBandUmin", "Dead Band Umin", RowKind::PercentU, " %"},
        {858, "T2Time", "T2 Time", RowKind::Centi, " sec"},
        {859, "T3Time", "T3 Time", RowKind::Centi, " sec"},
        {860, "DeadBandUmax", "Dead Band Umax", RowKind::PercentU, " %"},
        {861, "KFactor", "K Factor", RowKind::Deci, ""},
    };
    return rows;
}

// hvrtRow finds these by Name for the HVRT box of lvfrLayout, so placement is fixed there and not
// by order.
const std::vector<ControlRow> &HvrtRows() {
    static const std::vector<ControlRow> rows = {
        {48906, "HVRT_V1", "V1", RowKind::PercentU, " %"},
        {48907, "HVRT_V2", "V2", RowKind::PercentU, " %"},
        {48908, "HVRT_T1", "T1 Time", RowKind::Centi, " sec"},
        {48909, "HVRT_T2", "T2 Time", RowKind::Centi, " sec"},
    };
    return rows;
}

// suppressionLayout walks these in order, two grid rows per entry. The entry captioned PF is the
// only one whose caption is passed with the flag set.
const std::vector<ControlRow> &SuppressionRows() {
    static const std::vector<ControlRow> rows = {
        {48790, "VoltageSuppression_V1", "V1", RowKind::Volt, " V"},
        {48791, "VoltageSuppression_PF", "PF", RowKind::Hundredth, ""},
        {48792, "VoltageSuppression_V2", "V2", RowKind::Volt, " V"},
        {48793, "VoltageSuppression_PL", "Power Level", RowKind::PercentU, " %"},
    };
    return rows;
}

// Order matters here: cosphiOfULayout pairs entry i with place[i], so these six rows must stay in
// step with that table.
const std::vector<ControlRow> &CosphiOfURows() {
    static const std::vector<ControlRow> rows = {
        {48819, "CosphiOfU_Vmin", "Vmin", RowKind::Volt, " V"},
        {48820, "CosphiOfU_Vmax", "Vmax", RowKind::Volt, " V"},
        {48821, "CosphiOfU_V1", "V1", RowKind::Volt, " V"},
        {48822, "CosphiOfU_V2", "V2", RowKind::Volt, " V"},
        {48823, "CosphiOfU_Lockin", "Lock-in Power", RowKind::PercentU, " %"},
        {48824, "CosphiOfU_Lockout", "Lock-out Power", RowKind::PercentU, " %"},
    };
    return rows;
}

// Lines of the note shown in the dry contact test panel. dryContactTestLayout joins them with
// newlines, so each entry becomes one line and keeps its trailing spaces.
const QStringList &DryContactTestNote() {
    static const QStringList lines = {
        QStringLiteral("This test function is exclusively for the "),
        QStringLiteral("Australian market. "),
        QStringLiteral("Press \"ON\" button of Dry Contac Test, "),
        QStringLiteral("when inverter condition become \u201COn "),
        QStringLiteral("Grid, it can be generated a signal to test "),
        QStringLiteral("dry contact for audible or visual device "),
        QStringLiteral("applications.  "),
        QStringLiteral("Once \u201COFF\u201D the Dry Contact Test, the "),
        QStringLiteral("country may return to default, so please "),
        QStringLiteral("select your country option manually. "),
    };
    return lines;
}

namespace {

// Converts the ASCII names and captions of the row tables into QString.
QString latin(const char *s) {
    return QString::fromLatin1(s);
}

// Builds a choice table whose indices are the list positions. For example, {"OFF","ON"} gives 0 →
// OFF and 1 → ON, so the order of the texts fixes each option's index.
ChoiceTable items(std::initializer_list<const char *> texts) {
    ChoiceTable t;
    int i = 0;
    for (const char *s : texts)
        t.push_back({i++, QString::fromUtf8(s)});
    return t;
}

// Builds numbered choices from first to last inclusive, in steps of step, indexed from 0 whatever
// the value. For example, (60, 600, 60) yields 10 items, with index 0 → "60" and index 9 → "600".
// The table is empty when first exceeds last, and step must be positive for the loop to end.
ChoiceTable numberItems(int first, int last, int step, const char *suffix = "") {
    ChoiceTable t;
    for (int v = first, i = 0; v <= last; v += step, ++i)
        t.push_back({i, QString::number(v) + QString::fromUtf8(suffix)});
    return t;
}

// A selector cell carries only its name and grid position; no items are set on it here.
LayoutCell selector(const QString &name, int row, int col) {
    return cell(CellKind::Selector, name, {}, row, col);
}

// hidden is passed through to cell, so a combo can start out of view and share a grid spot with
// another, as the two mode combos in reactivePowerLayout do.
LayoutCell comboCell(const QString &name, int row, int col, int span, ChoiceTable choices,
                     bool hidden = false) {
    LayoutCell c = cell(CellKind::Combo, name, {}, row, col, span, hidden);
    c.Items = std::move(choices);
    return c;
}

// Span defaults to one column; rescueLayout passes 3 to stretch its unlock button across the box.
LayoutCell button(const QString &name, const QString &text, int row, int col, int span = 1) {
    return cell(CellKind::Button, name, text, row, col, span);
}

// caption | value | edit on one row.
void row(Cells &c, int r, int col, const ControlRow &row, const QString &start = {}, bool hidden = false) {
    // The same hidden flag goes to all three cells, so a row is shown or hidden as a unit. The row
    // uses columns col to col+2, and only its edit is given an explicit width.
    c.add(cell(CellKind::Caption, {}, latin(row.Caption), r, col, 1, hidden, true));
    c.add(cell(CellKind::Value, "Label_" + latin(row.Name), start, r, col + 1, 1, hidden));
    LayoutCell e = cell(CellKind::Edit, "Edit_" + latin(row.Name), {}, r, col + 2, 1, hidden);
    e.Width = 60;
    c.add(e);
}

// A caption above its value label and edit, as the two-half panels arrange them.
void halfRow(Cells &c, int r, int col, const QString &caption, const QString &name, const QString &start = {},
             const QString &captionName = {}) {
    // The caption spans two columns above the value at col and the edit at col+1, so each call
    // fills a two-by-two block; callers step rows by 2 and use column 0 or 2. captionName names
    // the caption cell and is empty by default.
    LayoutCell title = cell(CellKind::Caption, captionName, caption, r, col, 2, false, true);
    c.add(title);
    c.value(r + 1, col, "Label_" + name, start).edit(r + 1, col + 1, "Edit_" + name);
}

// A caption beside its value label, and the selector and edit below them.
void signedHalf(Cells &c, int r, int col, const QString &caption, const QString &name, const QString &list,
                const QString &start = {}, const QString &captionName = {}) {
    // This also fills a two-by-two block: row r holds the caption and then the value, and row r+1
    // holds the selector named by list and then the edit.
    c.caption(r, col, caption, true, captionName).value(r, col + 1, "Label_" + name, start);
    c.add(selector(list, r + 1, col)).edit(r + 1, col + 1, "Edit_" + name);
}

// Mode texts are indexed 0 to 15 by position, so each mode's index is its place in this list.
const ChoiceTable ModeItems =
    items({"Disable", "Constant cos(\u03c6)", "cos(\u03c6) of P Control", "Constant Q", "Q(U) Control",
           "Q(U) CEI021 B", "Q(U) Class B", "Q(U) Class C", "Voltage suppression", "Cosphi(U)", "Q(P)",
           "Extend Cos(\u03c6) of P Control", "Reserved", "Fixed Kvar 24/7", "Q(U) 24/7", "Q(P) 24/7 "});

PanelLayout reactivePowerLayout() {
    Cells c(QStringLiteral("Group_ReactivePower"));
    c.caption(0, 0, QStringLiteral("Mode"), true).value(0, 1, QStringLiteral("Label_ReactiveMode"));
    // The longest mode fills the narrow panel; at its own width the mode's value beside its caption
    // would be squeezed.
    LayoutCell mode = comboCell(QStringLiteral("Combo_ReactiveMode"), 1, 0, 2, ModeItems);
    mode.Width = 184;
    c.add(mode);
    // Shares grid spot (1, 0) with the main mode combo and starts hidden, holding a shorter list
    // of three modes.
    c.add(comboCell(QStringLiteral("Combo_ReactiveModeForJapan"), 1, 0, 2,
                    items({"Disable", "Constant cos(\u03c6)", "Voltage suppression"}), true));
    // Each box takes one grid row of the panel and spans both columns, and positions inside it
    // start again at row 0, column 0.
    c.box(2, 0, 2, QStringLiteral("GroupBox_ReactiveNightMode"), QStringLiteral("Night Mode"))
        .value(0, 0, QStringLiteral("Label_ReactiveNightMode"))
        .combo(1, 0, QStringLiteral("Combo_ReactiveNightMode"),
               items({"Disable", "Fixed Kvar 24/7", "Q(U) 24/7", "Q of Pac 24/7"}))
        .endBox();
    c.box(3, 0, 2, QStringLiteral("GroupBox_FixCos"), QString::fromUtf8("Fixed cos\u03c6"))
        .value(0, 0, QStringLiteral("Label_FixCos"))
        .add(selector(QStringLiteral("List_CosRange"), 1, 0))
        .edit(1, 1, QStringLiteral("Edit_FixCos"))
        .endBox();
    c.box(4, 0, 2, QStringLiteral("GroupBox_FixKvar"), QStringLiteral("Fixed Q (%)"))
        .value(0, 0, QStringLiteral("Label_FixKvar"))
        .add(selector(QStringLiteral("List_FixKvar"), 1, 0))
        .edit(1, 1, QStringLiteral("Edit_FixKvar"))
        .endBox();
    c.box(5, 0, 2, QStringLiteral("GroupBox_ReDelayT"), QStringLiteral("Response Time"))
        .value(0, 0, QStringLiteral("Label_ReDelayT"))
        .edit(0, 1, QStringLiteral("Edit_ReDelayT"))
        .endBox();
    return c.done();
}

PanelLayout quCtrlLayout() {
    Cells c(QStringLiteral("Group_QUCtrl"));
    // Start text for the labels of the two signed Q values.
    const QString percent = QStringLiteral("?? %");
    // Signed Q values sit side by side in rows 0 and 1, then come the voltage pairs in rows 2 to
    // 5, Q2 and Q3 in rows 6 and 7, lock powers in rows 8 and 9, and hysteresis in rows 10 and 11.
    signedHalf(c, 0, 0, QStringLiteral("Q_Vmax"), QStringLiteral("KvarLow"), QStringLiteral("List_KvarLow"),
               percent, QStringLiteral("Label63"));
    signedHalf(c, 0, 2, QStringLiteral("Q_Vmin"), QStringLiteral("KvarUp"), QStringLiteral("List_KvarUp"),
               percent, QStringLiteral("Label70"));
    halfRow(c, 2, 0, QStringLiteral("Vmax"), QStringLiteral("UacMax"), {}, QStringLiteral("Label75"));
    halfRow(c, 2, 2, QStringLiteral("Vmin"), QStringLiteral("UacMin"), {}, QStringLiteral("Label74"));
    halfRow(c, 4, 0, QStringLiteral("Upper(V2)"), QStringLiteral("UacUp"), {}, QStringLiteral("Label79"));
    halfRow(c, 4, 2, QStringLiteral("Lower(V1)"), QStringLiteral("UacLow"), {}, QStringLiteral("Label77"));
    // Q2 and Q3 have only a caption and a value label, with no edit, so they are placed directly
    // rather than through halfRow.
    c.caption(6, 0, QStringLiteral("Q2"), true).value(7, 0, QStringLiteral("Label_QofU_Q2"));
    c.caption(6, 2, QStringLiteral("Q3"), true).value(7, 2, QStringLiteral("Label_QofU_Q3"));
    halfRow(c, 8, 0, QStringLiteral("Lock-in Power"), QStringLiteral("UacLockIn"));
    halfRow(c, 8, 2, QStringLiteral("Lock-out Power"), QStringLiteral("UacLockOut"));
    // Hysteresis takes the left half of rows 10 and 11, and the response delay box fills the right
    // half. That box's combo lists "0" to "30", each index equal to its number.
    halfRow(c, 10, 0, QStringLiteral("Hysteresis"), QStringLiteral("Hystersis"));
    // Shown only while the device answers its register.
    c.box(10, 2, 2, QStringLiteral("Item_ResponseDelay"), {}, true)
        .caption(0, 0, QStringLiteral("Response delay"), true)
        .value(1, 0, QStringLiteral("Label_ResponseDelay"))
        .add(comboCell(QStringLiteral("Combo_ResponseDelay"), 1, 1, 1, numberItems(0, 30, 1)))
        .endBox();
    return c.done();
}

PanelLayout cosPCtrlLayout() {
    Cells c(QStringLiteral("Group_CosPCtrl"));
    const QString percent = QStringLiteral("?? %");
    // Uses the same two-by-two halves as quCtrlLayout: signed cos values in rows 0 and 1, power
    // points with the placeholder text in rows 2 and 3, and lock voltages in rows 4 and 5.
    signedHalf(c, 0, 0, QStringLiteral("Upper"), QStringLiteral("CosUp"), QStringLiteral("List_CosUp"));
    signedHalf(c, 0, 2, QStringLiteral("Lower"), QStringLiteral("CosLow"), QStringLiteral("List_CosLow"));
    halfRow(c, 2, 0, QStringLiteral("Upper(P1)"), QStringLiteral("PowerUp"), percent);
    halfRow(c, 2, 2, QStringLiteral("Lower(P2)"), QStringLiteral("PowerLow"), percent);
    halfRow(c, 4, 0, QStringLiteral("V Lock in"), QStringLiteral("CosLockInVolt"));
    halfRow(c, 4, 2, QStringLiteral("V Lock out"), QStringLiteral("CosLockOutVolt"));
    return c.done();
}

PanelLayout extendCosphiPLayout() {
    Cells c(QStringLiteral("Group_ExtendCosphiP"));
    // Columns 0 to 2 hold caption, value and edit for P; columns 3 to 6 hold caption, value,
    // selector and edit for the cos phi of the same point.
    c.caption(0, 0, QStringLiteral("No of Set Point"), true)
        .value(0, 1, QStringLiteral("Label_ExtendCosphiP_SetPoint"))
        .edit(0, 2, QStringLiteral("Edit_ExtendCosphiP_SetPoint"));
    // Eight point rows, numbered 1 to 8 in grid rows 1 to 8, each with its widget names built from
    // n through numbered.
    for (int n = 1; n <= 8; ++n) {
        c.caption(n, 0, numbered("P", n), true)
            .value(n, 1, numbered("Label_ExtendCosphiP_P", n))
            .edit(n, 2, numbered("Edit_ExtendCosphiP_P", n))
            .caption(n, 3, numbered("CosPhi_P", n), true)
            .value(n, 4, numbered("Label_ExtendCosphiP_CosP", n))
            .add(selector(numbered("Combo_ExtendCosphiP_CosP", n), n, 5))
            .edit(n, 6, numbered("Edit_ExtendCosphiP_CosP", n));
    }
    // The lock-out edit sits at column 6 and leaves column 5 empty, so it lines up under the cos
    // phi edits rather than their selectors.
    c.caption(9, 0, QStringLiteral("V Lock in"), true)
        .value(9, 1, QStringLiteral("Label_CosLockInVolt_Ext"))
        .edit(9, 2, QStringLiteral("Edit_CosLockInVolt_ext"))
        .caption(9, 3, QStringLiteral("V Lock out"), true)
        .value(9, 4, QStringLiteral("Label_CosLockOutVolt_Ext"))
        .edit(9, 6, QStringLiteral("Edit_CosLockOutVolt_Ext"));
    return c.done();
}

PanelLayout cosphiOfULayout() {
    Cells c(QStringLiteral("Group_CosphiOfU"));
    signedHalf(c, 0, 0, QStringLiteral("Upper Limit"), QStringLiteral("CosphiOfU_UpperLimit"),
               QStringLiteral("List_CosphiOfU_UpperLimit"));
    signedHalf(c, 0, 2, QStringLiteral("Lower_Limit"), QStringLiteral("CosphiOfU_LowerLimit"),
               QStringLiteral("List_CosphiOfU_LowerLimit"));
    const std::vector<ControlRow> &rows = CosphiOfURows();
    // Vmax on the left of Vmin, V1 left of V2, then the two lock powers on the left.
    const int place[][2] = {{2, 2}, {2, 0}, {4, 0}, {4, 2}, {6, 0}, {8, 0}};
    // place needs one entry per row of CosphiOfURows, six now. The two lock powers land in column
    // 0 of rows 6 and 8, which leaves the right half of those rows empty.
    for (std::size_t i = 0; i < rows.size(); ++i)
        halfRow(c, place[i][0], place[i][1], latin(rows[i].Caption), latin(rows[i].Name));
    return c.done();
}

PanelLayout qbyNightLayout() {
    Cells c(QStringLiteral("Group_QbyNight"));
    const std::vector<ControlRow> &rows = QbyNightRows();
    // The first column: constant Q, then the Q(U) rows and the delay; the second: the mode, then Q(P).
    const int first[] = {0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // first has 11 entries and second has 6, and between them they cover all 17 table indices
    // once. row() uses columns 0 to 2, so the second column set starts at 3. For example, r = 1
    // takes index 7, QU_Upper_Limit.
    for (int r = 0; r < 11; ++r)
        row(c, r, 0, rows[static_cast<std::size_t>(first[r])]);
    c.caption(0, 3, QStringLiteral("Q(T) Mode"), true)
        .value(0, 4, QStringLiteral("Label_QTMode"))
        .add(comboCell(QStringLiteral("Combo_QTMode"), 0, 5, 1, items({"Disable", "Enable"})));
    const int second[] = {1, 2, 4, 3, 5, 6}; // the window lists the lower limit first
    // Q(P) rows start at grid row 1, under the Q(T) mode row. Index 4 (QP_Lower_Limit) lands on
    // row 3 and index 3 (QP_Upper_Limit) on row 4.
    for (int r = 0; r < 6; ++r)
        row(c, r + 1, 3, rows[static_cast<std::size_t>(second[r])]);
    return c.done();
}

PanelLayout activePowerLayout() {
    Cells c(QStringLiteral("Group_ActivePower"));
    c.caption(0, 0, QStringLiteral("Mode"), true)
        .value(0, 1, QStringLiteral("Label_PowerManageMode"))
        .add(comboCell(QStringLiteral("Combo_PowerManageMode"), 0, 2, 1, items({"Disable", "Enable"})));
    c.caption(1, 0, QStringLiteral("PM (%)"), true)
        .value(1, 1, QStringLiteral("Label_PowerManage"))
        .edit(1, 2, QStringLiteral("Edit_PowerManage"));
    c.caption(2, 0, QStringLiteral("Ramp Up Power(%) "), true)
        .value(2, 1, QStringLiteral("Label_RampUp"))
        .edit(2, 2, QStringLiteral("Edit_RampUp"));
    // Below the short height: seen only at the height that shows the slope.
    c.at(CellKind::Caption, {}, QStringLiteral("Active Power Slope"), QRect(8, 205, 110, 20));
    // at places a cell by pixel rectangle instead of by grid cell. The x positions 8, 120 and 185
    // put caption, value and edit side by side at the same y.
    c.at(CellKind::Value, QStringLiteral("Label_ActiveSlope"), {}, QRect(120, 205, 60, 20));
    c.at(CellKind::Edit, QStringLiteral("Edit_ActiveSlope"), {}, QRect(185, 205, 55, 20));
    return c.done();
}

// Shared by the over- and under-frequency mode combos, so the two lists match in index and text.
const ChoiceTable PfModes = items({"Disable", "Limit via Rated Power", "Limit via Current Power"});

PanelLayout pfCtrlLayout() {
    Cells c(QStringLiteral("Group_PFCtrl"));
    // The two boxes stack at grid rows 0 and 1 of the panel, each three columns wide to fit the
    // caption, value and edit rows.
    c.scrolls().box(0, 0, 3, QStringLiteral("GroupBox_OverFrequency"), QStringLiteral("Over Frequency"));
    c.caption(0, 0, QStringLiteral("Mode"), true);
    // The mode value spans columns 1 and 2, and the combo spans all three columns of row 1, so the
    // table rows begin at row 2.
    c.add(cell(CellKind::Value, QStringLiteral("Label_PROFRMode"), {}, 0, 1, 2));
    c.add(comboCell(QStringLiteral("Combo_PROFRMode"), 1, 0, 3, PfModes));
    int r = 2;
    // Statism is matched by Name and laid out hidden. The eight over-frequency rows take rows 2 to
    // 9, which leaves r at 10 for F High Off.
    for (const ControlRow &x : PfOverRows())
        row(c, r++, 0, x, {}, QLatin1String(x.Name) == QLatin1String("Statism"));
    c.caption(r, 0, QStringLiteral("F High Off:"), true)
        .value(r, 1, QStringLiteral("Label_FHighOFF1"))
        .edit(r, 2, QStringLiteral("Edit_FHighOFF1"));
    c.endBox().box(1, 0, 3, QStringLiteral("GroupBox_UnderFrequency"), QStringLiteral("Under Frequency"));
    c.caption(0, 0, QStringLiteral("Mode"), true);
    c.add(cell(CellKind::Value, QStringLiteral("Label_PROFRMode_Under"), {}, 0, 1, 2));
    c.add(comboCell(QStringLiteral("Combo_PROFRMode_Under"), 1, 0, 3, PfModes));
    // Box positions restart at 0, so r is reset; the four under-frequency rows take rows 2 to 5,
    // with the recovery-time row hidden.
    r = 2;
    for (const ControlRow &x : PfUnderRows())
        row(c, r++, 0, x, {}, QLatin1String(x.Name) == QLatin1String("PF_ReocveryTime_Under"));
    c.endBox();
    return c.done();
}

PanelLayout puFunctionLayout() {
    Cells c(QStringLiteral("Group_PUFunction"));
    c.caption(0, 0, QStringLiteral("Mode:"), true)
        .value(0, 1, QStringLiteral("Label_ProvrMode"))
        .add(comboCell(QStringLiteral("Combo_ProvrMode"), 0, 2, 1, items({"Disable", "Enable"})));
    // The nine PuRows entries fill grid rows 1 to 9 under the mode row.
    int r = 1;
    for (const ControlRow &x : PuRows())
        row(c, r++, 0, x);
    // Below the panel's height, as the window has it.
    c.at(CellKind::Caption, {}, QStringLiteral("Response Time"), QRect(8, 320, 110, 20));
    // Uses the same pixel columns as the slope row of activePowerLayout, at y 320.
    c.at(CellKind::Value, QStringLiteral("Label_ReDelayT1"), {}, QRect(120, 320, 60, 20));
    c.at(CellKind::Edit, QStringLiteral("Edit_ReDelayT1"), {}, QRect(185, 320, 55, 20));
    return c.done();
}

PanelLayout suppressionLayout() {
    Cells c(QStringLiteral("Group_VoltageSuppression"));
    int r = 0;
    for (const ControlRow &x : SuppressionRows()) {
        // Only the PF caption is passed with the flag true; the other three pass false.
        const bool translated = QLatin1String(x.Caption) == QLatin1String("PF");
        c.caption(r, 0, latin(x.Caption), translated);
        // Value and edit sit one row below their caption, so each entry takes two grid rows and r
        // advances by 2, putting the entries at rows 0, 2, 4 and 6.
        c.value(r + 1, 0, "Label_" + latin(x.Name), QStringLiteral("???"))
            .edit(r + 1, 1, "Edit_" + latin(x.Name));
        r += 2;
    }
    return c.done();
}

// Indexed 0 to 2 by position for the LVRT mode combo.
const ChoiceTable FrtModes = items({"Disable", "Enable", "Enable(Limit Grid Supprt)"});

const ControlRow &frtRow(const char *name) {
    // Linear search by Name. If no row matches, the first row (T1Time) is returned, so an
    // unmatched name still places that row instead of stopping.
    for (const ControlRow &x : FrtRows())
        if (QLatin1String(x.Name) == QLatin1String(name))
            return x;
    return FrtRows().front();
}

const ControlRow &hvrtRow(const char *name) {
    // Same search over HvrtRows; when no name matches it returns HVRT_V1, the first entry.
    for (const ControlRow &x : HvrtRows())
        if (QLatin1String(x.Name) == QLatin1String(name))
            return x;
    return HvrtRows().front();
}

void frtHalf(Cells &c, int r, int col, const ControlRow &x) {
    halfRow(c, r, col, latin(x.Caption), latin(x.Name), QStringLiteral("???"));
}

PanelLayout lvfrLayout() {
    Cells c(QStringLiteral("Group_LVFR"));
    // Three boxes stack at panel rows 0, 1 and 2, each four columns wide so two halves fit side by
    // side; the dead-band box is given no title.
    c.box(0, 0, 4, QStringLiteral("GroupBox_DeadBand"), {});
    frtHalf(c, 0, 0, frtRow("DeadBandUmin"));
    frtHalf(c, 0, 2, frtRow("DeadBandUmax"));
    frtHalf(c, 2, 0, frtRow("KFactor"));
    c.endBox().box(1, 0, 4, QStringLiteral("GroupBox_LVRT"), QStringLiteral("LVRT_Mode"));
    c.caption(0, 0, QStringLiteral("Mode"), true)
        .value(0, 1, QStringLiteral("Label_FRTMode"), QStringLiteral("???"));
    c.add(comboCell(QStringLiteral("Combo_FRTMode"), 0, 2, 2, FrtModes));
    // Times run down the left half at rows 1, 3 and 5, and voltages down the right at rows 1 and
    // 3; each half takes two rows below the mode row.
    frtHalf(c, 1, 0, frtRow("T1Time"));
    frtHalf(c, 3, 0, frtRow("T2Time"));
    frtHalf(c, 5, 0, frtRow("T3Time"));
    frtHalf(c, 1, 2, frtRow("UacFault"));
    frtHalf(c, 3, 2, frtRow("FRTU1"));
    c.endBox().box(2, 0, 4, QStringLiteral("GroupBox_HVRT"), QStringLiteral("HVRT_Mode"));
    c.caption(0, 0, QStringLiteral("Mode"), true)
        .value(0, 1, QStringLiteral("Label_HVRT_Mode"), QStringLiteral("???"));
    c.add(comboCell(QStringLiteral("Combo_HVRT_Mode"), 0, 2, 2, items({"Disable", "Enable"})));
    // Same arrangement as the LVRT box: times on the left, voltages on the right.
    frtHalf(c, 1, 0, hvrtRow("HVRT_T1"));
    frtHalf(c, 3, 0, hvrtRow("HVRT_T2"));
    frtHalf(c, 1, 2, hvrtRow("HVRT_V1"));
    frtHalf(c, 3, 2, hvrtRow("HVRT_V2"));
    c.endBox();
    return c.done();
}

// Builds a two-row panel: caption and value on row 0, and the combo across both columns of row 1.
// ControlPageLayouts uses it for three panels that differ only in names and choices.
PanelLayout modeComboPanel(const char *panel, const char *caption, const char *label, const char *combo,
                           ChoiceTable choices) {
    Cells c(latin(panel));
    c.caption(0, 0, latin(caption), true).value(0, 1, latin(label));
    c.add(comboCell(latin(combo), 1, 0, 2, std::move(choices)));
    return c.done();
}

PanelLayout arcLayout() {
    Cells c(QStringLiteral("Group_ARCTest"));
    // Both radios pass the group string "ARC", which ties them together as one set.
    c.radio(0, 0, QStringLiteral("Radio_ARC_Enable"), QStringLiteral("Enable"), QStringLiteral("ARC"))
        .radio(0, 1, QStringLiteral("Radio_ARC_Disable"), QStringLiteral("Disable"), QStringLiteral("ARC"));
    c.caption(1, 0, QStringLiteral("Status"), true).value(1, 1, QStringLiteral("Label_ARC_FaultStatus"));
    c.add(button(QStringLiteral("Btn_ARC_Unlock"), QStringLiteral("Unlock"), 2, 0))
        .add(button(QStringLiteral("Btn_ARC_SelfTest"), QStringLiteral("Self-Test"), 2, 1));
    return c.done();
}

PanelLayout antiPidLayout() {
    Cells c(QStringLiteral("Group_AntiPid"));
    c.caption(0, 0, QStringLiteral("Trip Time"), true)
        .value(0, 1, QStringLiteral("Label_AntiPidTripTime"))
        .edit(0, 2, QStringLiteral("Edit_AntiPidTripTime"));
    c.caption(1, 0, QStringLiteral("State"), true).value(1, 1, QStringLiteral("Label_AntiPidState"));
    return c.done();
}

PanelLayout fanTestLayout() {
    Cells c(QStringLiteral("Group_FanTest"));
    c.radio(0, 0, QStringLiteral("Radio_FanON"), QStringLiteral("ON"), QStringLiteral("Fan"))
        .radio(0, 1, QStringLiteral("Radio_FanOFF"), QStringLiteral("OFF"), QStringLiteral("Fan"));
    c.caption(1, 0, QStringLiteral("Duty"), true)
        .value(1, 1, QStringLiteral("Label_FanDuty"))
        .edit(1, 2, QStringLiteral("Edit_FanDuty"));
    return c.done();
}

PanelLayout nightModeLayout() {
    Cells c(QStringLiteral("Group_NightMode"));
    c.radio(0, 0, QStringLiteral("Radio_NightModeON"), QStringLiteral("Enable"), QStringLiteral("Night"))
        .radio(0, 1, QStringLiteral("Radio_NightModeOFF"), QStringLiteral("Disable"),
               QStringLiteral("Night"));
    return c.done();
}

PanelLayout darkCurrentLayout() {
    Cells c(QStringLiteral("Group_DarkCurrent"));
    // Three separate group strings keep the mode, power and time radio sets apart.
    const QString mode = QStringLiteral("DarkMode"), power = QStringLiteral("DarkPower"),
                  time = QStringLiteral("DarkTime");
    c.radio(0, 0, QStringLiteral("Radio_DarkCurrentEnable"), QStringLiteral("Enable"), mode)
        .radio(0, 1, QStringLiteral("Radio_DarkCurrentDisable"), QStringLiteral("Disable"), mode);
    c.caption(1, 0, QStringLiteral("Power"), true);
    c.radio(2, 0, QStringLiteral("Radio_DarkCurrentPowerON"), QStringLiteral("ON"), power)
        .radio(2, 1, QStringLiteral("Radio_DarkCurrentPowerOFF"), QStringLiteral("OFF"), power);
    // The state value spans both columns of row 3 and has no caption.
    c.add(cell(CellKind::Value, QStringLiteral("Label_DarkCurrentState"), {}, 3, 0, 2));
    c.caption(4, 0, QStringLiteral("String Select"), true)
        .value(4, 1, QStringLiteral("Label_DarkCurrentStringSelect"));
    // 21 choices, from "0 string" to "20 string", each index equal to the count.
    c.add(comboCell(QStringLiteral("Combo_DarkCurrentStringSelect"), 5, 1, 1,
                    numberItems(0, 20, 1, " string")));
    c.caption(6, 0, QStringLiteral("String Current"), true)
        .value(6, 1, QStringLiteral("Label_DarkCurrentStringCurrent"));
    ChoiceTable amps;
    // Eleven half-amp steps: i/2 gives the whole amps and an odd i adds .5, so i = 3 gives "1.5A"
    // and i = 10 gives "5.0A". i is kept as the choice index.
    for (int i = 0; i <= 10; ++i)
        amps.push_back({i, QStringLiteral("%1.%2A").arg(i / 2).arg(i % 2 ? 5 : 0)});
    c.add(comboCell(QStringLiteral("Combo_DarkCurrentStringCurrent"), 7, 1, 1, amps));
    c.caption(8, 0, QStringLiteral("Time of Power ON"), true);
    c.radio(9, 0, QStringLiteral("Radio_DarkCurrentTime10Min"), QStringLiteral("10 min"), time)
        .radio(9, 1, QStringLiteral("Radio_DarkCurrentTime20Min"), QStringLiteral("20 min"), time)
        .radio(10, 0, QStringLiteral("Radio_DarkCurrentTime30Min"), QStringLiteral("30 min"), time)
        .radio(10, 1, QStringLiteral("Radio_DarkCurrentTime60Min"), QStringLiteral("60 min"), time);
    c.caption(11, 0, QStringLiteral("Wh"), true).value(11, 1, QStringLiteral("Label_DarkCurrentEnergy"));
    c.caption(12, 0, QStringLiteral("Runtime"), true)
        .value(12, 1, QStringLiteral("Label_DarkCurrentRuntime"));
    return c.done();
}

// Both dry-contact combos share this list, with indices 0 to 7 in listed order.
const ChoiceTable DryModes =
    items({"Disable", "On Grid", "Fan Fail", "Insulation", "Alarm", "Error", "Fault", "Warning"});

PanelLayout dryContactLayout() {
    Cells c(QStringLiteral("Group_DryContact"));
    c.caption(0, 0, QStringLiteral("Dry Contact1"), true)
        .value(0, 1, QStringLiteral("Label_DryContact1_Mode"));
    c.add(comboCell(QStringLiteral("Combo_DryContact1_Mode"), 1, 1, 1, DryModes));
    c.caption(2, 0, QStringLiteral("Dry Contact2"), true)
        .value(2, 1, QStringLiteral("Label_DryContact2_Mode"));
    c.add(comboCell(QStringLiteral("Combo_DryContact2_Mode"), 3, 1, 1, DryModes));
    return c.done();
}

PanelLayout dryContactTestLayout() {
    Cells c(QStringLiteral("Group_DryContactTest"));
    // The note is one caption cell, named Memo_DryContactTest, spanning three columns, with its
    // lines joined by newlines.
    c.add(cell(CellKind::Caption, QStringLiteral("Memo_DryContactTest"), DryContactTestNote().join('\n'), 0,
               0, 3));
    c.add(button(QStringLiteral("Btn_DryContactTest3PON"), QStringLiteral("ON"), 1, 0))
        .caption(1, 1, QStringLiteral("/"))
        .add(button(QStringLiteral("Btn_DryContactTest3POFF"), QStringLiteral("OFF"), 1, 2));
    return c.done();
}

PanelLayout rescueLayout() {
    Cells c(QStringLiteral("Group_VDE4110Rescue"));
    c.box(0, 0, 3, QStringLiteral("GroupBox_CommProtectionRescue"), QStringLiteral("Comm Protection"));
    c.caption(0, 0, QStringLiteral("Mode:"), true);
    c.add(cell(CellKind::Value, QStringLiteral("Label_VDE4110RescueMode"), {}, 0, 1, 2));
    c.add(comboCell(QStringLiteral("Combo_VDE4110RescueMode"), 1, 0, 3,
                    items({"OFF", "P% & Q% (Auto unlock)", "P% & Q% (Manual unlock)",
                           "Const. Cosphi  (Auto unlock)", "Const. Cosphi  (Manual unlock)"})));
    // Each pair holds a caption and the name used for the Label_ and Edit_ widgets. The four rows
    // fill grid rows 2 to 5, after the mode value and combo.
    const char *rows[][2] = {{"Max. Idle Time", "VDE4110RescueDisConnectTime"},
                             {"P(%):", "VDE4110RescueP"},
                             {"Q(%):", "VDE4110RescueQ"},
                             {"Cosphi:", "VDE4110RescueCosphi"}};
    for (int r = 0; r < 4; ++r)
        c.caption(r + 2, 0, latin(rows[r][0]), true)
            .value(r + 2, 1, "Label_" + latin(rows[r][1]))
            .edit(r + 2, 2, "Edit_" + latin(rows[r][1]));
    // The unlock button takes row 6 across all three columns, below the last table row.
    c.add(button(QStringLiteral("Btn_COMM_Fail_Unlock"), QStringLiteral("Manual unlock"), 6, 0, 3));
    c.endBox();
    return c.done();
}

PanelLayout japanActivePowerLayout() {
    Cells c(QStringLiteral("Group_JapanActivePower"));
    c.caption(0, 0, QStringLiteral("Power Manage"), true)
        .value(0, 1, QStringLiteral("Label_JapanPowerManage"))
        .add(comboCell(QStringLiteral("Combo_JapanPowerManage"), 0, 2, 1, items({"OFF", "RATED"})));
    // Percentage offers 101 choices, "0" to "100", with index equal to value. Slope offers 60 to
    // 600 in steps of 60, so index k shows 60 × (k + 1).
    c.caption(1, 0, QStringLiteral("Percentage"), true)
        .value(1, 1, QStringLiteral("Label_JapanActivePercentage"))
        .add(comboCell(QStringLiteral("Combo_JapanActivePercentage"), 1, 2, 1, numberItems(0, 100, 1)));
    c.caption(2, 0, QStringLiteral("Slope"), true)
        .value(2, 1, QStringLiteral("Label_JapanActiveSlope"))
        .add(comboCell(QStringLiteral("Combo_JapanActiveSlope"), 2, 2, 1, numberItems(60, 600, 60)));
    return c.done();
}

} // namespace

// suffix is appended to the group name and to every widget name, so the empty suffix and "_247"
// give two panels of the same shape whose names do not clash. The caption texts get no suffix.
PanelLayout QofPLayout(const QString &suffix) {
    Cells c("Group_QofP" + suffix);
    c.caption(0, 0, QStringLiteral("Mode"), true)
        .value(0, 1, "Label_QofP_Mode" + suffix)
        .add(comboCell("Combo_QofP_Mode" + suffix, 0, 2, 1, items({"Rated", "Actual"})));
    c.caption(1, 0, QStringLiteral("No of Set Point"), true)
        .value(1, 1, "Label_QofP_SetPoint" + suffix)
        .edit(1, 2, "Edit_QofP_SetPoint" + suffix);
    // Ten set points, k = 0 to 9, fill grid rows 2 to 11 below the mode and set-point-count rows.
    // The columns match those of extendCosphiPLayout, with a Q selector at column 5.
    for (int k = 0; k < 10; ++k) {
        const int r = k + 2;
        c.caption(r, 0, numbered("P", k), true)
            .value(r, 1, numbered("Label_QofP_P", k) + suffix)
            .edit(r, 2, numbered("Edit_QofP_P", k) + suffix)
            .caption(r, 3, numbered("Q", k), true)
            .value(r, 4, numbered("Label_QofP_Q", k) + suffix)
            .add(selector(numbered("List_QofP_RangeQ", k) + suffix, r, 5))
            .edit(r, 6, numbered("Edit_QofP_Q", k) + suffix);
    }
    return c.done();
}

std::vector<PanelLayout> ControlPageLayouts() {
    // Builds all 25 panels anew on each call and returns them in this order; the plain and _247
    // Q(P) panels come from the same builder.
    return {reactivePowerLayout(),
            quCtrlLayout(),
            cosPCtrlLayout(),
            extendCosphiPLayout(),
            cosphiOfULayout(),
            QofPLayout({}),
            QofPLayout(QStringLiteral("_247")),
            qbyNightLayout(),
            activePowerLayout(),
            pfCtrlLayout(),
            puFunctionLayout(),
            suppressionLayout(),
            lvfrLayout(),
            modeComboPanel("Group_Islanding", "Mode", "Label_IslandingMode", "Combo_IslandingMode",
                           items({"OFF", "ON"})),
            modeComboPanel("Group_AntiIsland", "Mode (Japan)", "Label_AntiIslandMode", "Combo_AntiIslandMode",
                           items({"OFF", "ON"})),
            arcLayout(),
            antiPidLayout(),
            fanTestLayout(),
            nightModeLayout(),
            darkCurrentLayout(),
            dryContactLayout(),
            dryContactTestLayout(),
            rescueLayout(),
            modeComboPanel("Group_Japan_RemoteCtrl", "Mode", "Label_Japan_RemoteCtrlMode",
                           "Combo_Japan_RemoteCtrlMode", items({"OFF", "ON Grid", "Stand Alone"})),
            japanActivePowerLayout()};
}

} // namespace hvn
