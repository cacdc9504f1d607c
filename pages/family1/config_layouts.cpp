/*
 * Builds the placement of every first-family configuration panel, plus the row tables that the
 * page's readers and writers also index. Each layout function opens a Cells builder on a panel
 * name and adds caption, value, edit, combo, flag, picture and box cells. A cell is placed either
 * by grid row and column or by an explicit pixel rectangle, and done() yields one PanelLayout.
 * ConfigPageLayouts collects the layouts in a fixed order and then appends one record panel per
 * derating kind. The tables are function-local statics, built on first call and returned by
 * reference, so register offsets and label names depend on their order.
 */
#include "pages/family1/config_layouts.h"

#include "panels/panel_builders.h"

namespace hvn {

// Register order matters: the page reads the first twelve rows as one block from 33552 and the
// last six as a block from 48176, indexing words by table position. At scale 10 a raw 2760 shows
// as 276.0 V, and at scale 100 a raw 60000 shows as 600.00 s. Rows 12 to 14 have an empty caption
// label name.
const std::vector<ProtectionRow> &VoltageRows() {
    static const std::vector<ProtectionRow> rows = {
        {33552, "UHighOFF", "U High Off:", "Label71", "Max: 276V", 10, " V"},
        {33553, "UHighOFFTime", "U High Off Time:", "Label78", "Max: 5 sec", 100, " Sec"},
        {33554, "UHighON", "U High On:", "Label82", "Max: 276V", 10, " V"},
        {33555, "ULowOFF", "U Low Off:", "Label94", "Min: 184V", 10, " V"},
        {33556, "ULowOFFTime", "U Low Off Time:", "Label95", "Max: 5 sec", 100, " Sec"},
        {33557, "ULowON", "U Low On:", "Label96", "Min: 184V", 10, " V"},
        {33558, "UHighOFFSlow", "U High Off Slow:", "Label87", "Max: 276V", 10, " V"},
        {33559, "UHighOFFSlowTime", "U High Off Slow Time:", "Label90", "Max: 600 sec", 100, " Sec"},
        {33560, "UHighONSlow", "U High On Slow:", "Label92", "Max: 276V", 10, " V"},
        {33561, "ULowOFFSlow", "U Low Off Slow:", "Label97", "Min: 184V", 10, " V"},
        {33562, "ULowOFFSlowTime", "U Low Off Slow Time:", "Label98", "Max: 600 sec", 100, " Sec"},
        {33563, "ULowONSlow", "U Low On Slow:", "Label99", "Min: 184V", 10, " V"},
        {48176, "UHighOFFSlow2", "U High Off Slow 2:", "", "Max: 276V", 10, " V"},
        {48177, "UHighOFFSlowTime2", "U High Off Slow Time 2:", "", "Max: 600 sec", 100, " Sec"},
        {48178, "UHighONSlow2", "U High On Slow 2:", "", "Max: 276V", 10, " V"},
        {48179, "ULowOFFSlow2", "U Low Off Slow 2:", "Label594", "Min: 184V", 10, " V"},
        {48180, "ULowOFFSlowTime2", "U Low Off Slow Time 2:", "Label601", "Max: 600 sec", 100, " Sec"},
        {48181, "ULowONSlow2", "U Low On Slow 2:", "Label603", "Min: 184V", 10, " V"},
    };
    return rows;
}

// Six fast rows, 33568 to 33573, then six slow rows, 33610 to 33615. The page reads each six as a
// block and indexes them by position, so table order is word order. All rows use scale 100, so a
// raw 6500 shows as 65.00 Hz.
const std::vector<ProtectionRow> &FrequencyRows() {
    static const std::vector<ProtectionRow> rows = {
        {33568, "FHighOFF", "F High Off:", "Label76", "Max: 65Hz", 100, " Hz"},
        {33569, "FHighOFFTime", "F High Off Time:", "Label80", "Max: 5 sec", 100, " Sec"},
        {33570, "FHighON", "F High On:", "Label85", "Max: 65Hz", 100, " Hz"},
        {33571, "FLowOFF", "F Low Off:", "Label100", "Min: 45Hz", 100, " Hz"},
        {33572, "FLowOFFTime", "F Low Off Time:", "Label101", "Max: 5 sec", 100, " Sec"},
        {33573, "FLowON", "F Low On:", "Label102", "Min: 45Hz", 100, " Hz"},
        {33610, "FHighOFFSlow", "F High Off Slow:", "Label103", "Max: 65Hz", 100, " Hz"},
        {33611, "FHighOFFSlowTime", "F High Off Slow Time:", "Label113", "Max: 600 sec", 100, " Sec"},
        {33612, "FHighONSlow", "F High On Slow:", "Label114", "Max: 65Hz", 100, " Hz"},
        {33613, "FLowOFFSlow", "F Low Off Slow:", "Label108", "Min: 45Hz", 100, " Hz"},
        {33614, "FLowOFFSlowTime", "F Low Off Slow Time:", "Label111", "Max: 600 sec", 100, " Sec"},
        {33615, "FLowONSlow", "F Low On Slow:", "Label116", "Min: 45Hz", 100, " Hz"},
    };
    return rows;
}

// The order here is the bit order of the derating status word and the order in which the page
// pairs kinds with its eight record poll slots. Family forms label names such as
// Label_RecordsOPVLoStart01, Panel names the record panel, and FirstRegister starts that kind's
// 36-word block.
const std::vector<DeratingKind> &DeratingKinds() {
    static const std::vector<DeratingKind> kinds = {
        {"Thermal", "Thermal", "Group_DeratingRecordsThermal", "D_Thermal...", 21056},
        {"OPV", "OPV", "Group_DeratingRecordsOPV", "D_OPV...", 21120},
        {"Vin", "Vin", "Group_DeratingRecordsVin", "D_Vin...", 21184},
        {"OPV_Lo", "OPVLo", "Group_DeratingRecordsOPVLo", "OPVLo...", 21248},
        {"PM", "PM", "Group_DeratingRecordsPM", "D_PM...", 21312},
        {"P(F)", "PF", "Group_DeratingRecordsPF", "D_PF...", 21376},
        {"Ramp up", "RampUp", "Group_DeratingRecordsRampUp", "D_Ramp...", 21440},
        {"Others", "Others", "Group_DeratingRecordsOthers", "D_Others...", 21504},
    };
    return kinds;
}

// Exactly thirty names in register order: the error-code reader puts word k into labels[k], and
// errorCodesLayout shows the last three characters of each name as its code.
const std::vector<const char *> &ErrorCodeLabels() {
    static const std::vector<const char *> labels = {
        "Label_Codes_F00", "Label_Codes_F01", "Label_Codes_F02", "Label_Codes_F03", "Label_Codes_F06",
        "Label_Codes_F07", "Label_Codes_F08", "Label_Codes_F09", "Label_Codes_P11", "Label_Codes_E15",
        "Label_Codes_d15", "Label_Codes_E16", "Label_Codes_d16", "Label_Codes_E17", "Label_Codes_d17",
        "Label_Codes_E18", "Label_Codes_d19", "Label_Codes_d20", "Label_Codes_E21", "Label_Codes_d21",
        "Label_Codes_E22", "Label_Codes_d22", "Label_Codes_E23", "Label_Codes_d23", "Label_Codes_E26",
        "Label_Codes_d26", "Label_Codes_E27", "Label_Codes_d27", "Label_Codes_E28", "Label_Codes_d40"};
    return labels;
}

namespace {

QString latin(const char *s) {
    return QString::fromLatin1(s);
}

// Pads to at least two digits: 7 gives "07" and 12 stays "12"; a three-digit number is not cut.
QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A title strip label the caption and width variants address; the panel paints the title itself.
LayoutCell titleLabel(const char *name, int width) {
    // The grid position 0,0 is unused once the pixel rectangle is set: a 30-pixel-high strip
    // across the given width at the panel's top left.
    LayoutCell c = cell(CellKind::Caption, latin(name), {}, 0, 0);
    c.Pixel = QRect(0, 0, width, 30);
    return c;
}

// Takes the cell by value and returns it with its pixel rectangle and optional parent box name
// set, so a freshly built cell can be wrapped inline.
LayoutCell at(LayoutCell c, const QRect &pixel, const QString &parent = {}) {
    c.Pixel = pixel;
    c.Parent = parent;
    return c;
}

// One protection row at a pixel top: caption, value label ("???"), edit.
void protectionRow(Cells &c, const ProtectionRow &r, int left, int top, const QString &parent = {}) {
    // Widths 143, 68 and 37 put the value at left+143 and the edit at left+212, one pixel past the
    // value's end, so a row spans left to left+249.
    c.add(at(cell(CellKind::Caption, latin(r.CaptionLabel), latin(r.Caption), 0, 0),
             QRect(left, top, 143, 20), parent));
    c.add(at(cell(CellKind::Value, "Label_" + latin(r.Name), QStringLiteral("???"), 0, 0),
             QRect(left + 143, top, 68, 20), parent));
    c.add(
        at(cell(CellKind::Edit, "Edit_" + latin(r.Name), {}, 0, 0), QRect(left + 212, top, 37, 20), parent));
}

// Rows 30 pixels apart, groups of three 100 pixels apart: high fast, high slow, low fast, low slow.
int protectionTop(int group, int row) {
    // Example: group 2, row 1 gives 40 + 200 + 30 = 270. A group's rows sit at +0, +30 and +60, so
    // the last 20-pixel row ends 20 pixels before the next group starts.
    return 40 + 100 * group + 30 * row;
}

// Span and hidden pass straight through to cell. The choice table is moved in as the combo's
// items; an empty table leaves the list to be filled later, as CountryListInit does for
// Combo_Country.
LayoutCell comboCell(const char *name, int row, int col, int span, ChoiceTable items, bool hidden = false) {
    LayoutCell c = cell(CellKind::Combo, latin(name), {}, row, col, span, hidden);
    c.Items = std::move(items);
    return c;
}

PanelLayout countryLayout() {
    // The language caption, value and combo are created hidden. The baud combo offers only codes 2
    // to 4, while the page's reader can also name codes 0 and 1.
    Cells c(QStringLiteral("Group_Country"));
    c.caption(0, 0, QStringLiteral("Country"), true)
        .value(0, 1, QStringLiteral("Label_Country"))
        .add(comboCell("Combo_Country", 1, 0, 2, {}))
        .add(cell(CellKind::Caption, QStringLiteral("Label_ShowLang"), QStringLiteral("Language"), 2, 0, 1,
                  true, true))
        .add(cell(CellKind::Value, QStringLiteral("Label_LanguageSelect"), {}, 2, 1, 1, true))
        .add(comboCell(
            "Combo_LanguageSelect", 3, 0, 2,
            {{0, "English"}, {1, "German"}, {2, "French"}, {3, "Italian"}, {4, "Spanish"}, {5, "Nederlands"}},
            true))
        .caption(4, 0, QStringLiteral("Reclosure Time"), true)
        .value(4, 1, QStringLiteral("Label_ReclosureSet"))
        .edit(5, 1, QStringLiteral("Edit_ReclosureSet"))
        .caption(6, 0, QStringLiteral("Inverter ID"), true)
        .value(6, 1, QStringLiteral("Label_InverterID"))
        .edit(7, 1, QStringLiteral("Edit_InverterID"))
        .caption(8, 0, QStringLiteral("RS485 Baud rate"), true)
        .value(8, 1, QStringLiteral("Label_Baudrate"))
        .add(comboCell("Combo_Baudrate", 9, 0, 2, {{2, "9600"}, {3, "19200"}, {4, "38400"}}));
    return c.done();
}

PanelLayout uacLayout() {
    Cells c(QStringLiteral("Group_UacProtection"));
    c.add(titleLabel("Label_UacProtection", 520));
    const std::vector<ProtectionRow> &rows = VoltageRows();
    // groupOf maps table position to screen group. For example, i = 4 (ULowOFFTime) has i/3 = 1,
    // so it goes to group 2, row 1, top 270, and i = 7 (UHighOFFSlowTime) goes to group 1 at top
    // 170.
    const int groupOf[] = {0, 2, 1, 3}; // 33552.. high fast, low fast, high slow, low slow
    for (int i = 0; i < 12; ++i)
        protectionRow(c, rows[static_cast<std::size_t>(i)], 5, protectionTop(groupOf[i / 3], i % 3));
    // The second slow stage beside the slow rows: the high side in a box of its own.
    LayoutCell box = cell(CellKind::Box, QStringLiteral("GroupBox39"), {}, 0, 0);
    // The box top sits 12 pixels above the first high slow row (140 − 12 = 128). Its 92-pixel
    // height holds three rows placed at 8, 38 and 68 inside it.
    box.Pixel = QRect(262, protectionTop(1, 0) - 12, 256, 92);
    c.add(box);
    for (int i = 12; i < 15; ++i)
        protectionRow(c, rows[static_cast<std::size_t>(i)], 3, 8 + 30 * (i - 12),
                      QStringLiteral("GroupBox39"));
    // The low second-stage rows sit in the right-hand column at the low slow group's tops, 340,
    // 370 and 400, outside any box.
    for (int i = 15; i < 18; ++i)
        protectionRow(c, rows[static_cast<std::size_t>(i)], 265, protectionTop(3, i - 15));
    return c.done();
}

PanelLayout freqLayout() {
    Cells c(QStringLiteral("Group_FreqProtection"));
    const std::vector<ProtectionRow> &rows = FrequencyRows();
    // Uses the same group mapping as the voltage panel, with all twelve rows in one column at left
    // 3.
    const int groupOf[] = {0, 2, 1, 3};
    for (int i = 0; i < 12; ++i)
        protectionRow(c, rows[static_cast<std::size_t>(i)], 3, protectionTop(groupOf[i / 3], i % 3));
    return c.done();
}

PanelLayout australiaLayout() {
    Cells c(QStringLiteral("Group_AustraliaSet"));
    const QString third = QStringLiteral("???");
    c.caption(0, 0, QStringLiteral("DRM")).value(0, 1, QStringLiteral("Label_DRM"), third);
    // The rows added between box and endBox are numbered from 0 again, so each box holds its own
    // small grid of caption, value and edit columns.
    c.box(1, 0, 3, QStringLiteral("GroupBox_UacProtection2"), QStringLiteral("Uac Protection 2"));
    const char *rows[][2] = {
        {"U High Off:", "UHighOff2"}, {"U High Off Time:", "UHighOffTime2"}, {"U High On:", "UHighOn2"}};
    for (int r = 0; r < 3; ++r)
        c.caption(r, 0, latin(rows[r][0]))
            .value(r, 1, "Label_" + latin(rows[r][1]), third)
            .edit(r, 2, "Edit_" + latin(rows[r][1]));
    c.endBox().box(2, 0, 3, QStringLiteral("GroupBox_PofU"), QStringLiteral("P of U"));
    const char *pu[][2] = {{"Start Voltage:", "PuStartVolt"}, {"Stop Voltage:", "PuStopVolt"}};
    for (int r = 0; r < 2; ++r)
        c.caption(r, 0, latin(pu[r][0]))
            .value(r, 1, "Label_" + latin(pu[r][1]), third)
            .edit(r, 2, "Edit_" + latin(pu[r][1]));
    c.endBox();
    return c.done();
}

PanelLayout commProtectionLayout() {
    Cells c(QStringLiteral("Group_CommProtection"));
    c.caption(0, 0, QStringLiteral("Mode"))
        .radio(1, 0, QStringLiteral("Radio_CommProtectionON"), QStringLiteral("ON"), QStringLiteral("Comm"))
        .radio(1, 1, QStringLiteral("Radio_CommProtectionOFF"), QStringLiteral("OFF"), QStringLiteral("Comm"))
        .add(cell(CellKind::Caption, {}, QStringLiteral("Disconnection time"), 2, 0, 2))
        .value(3, 0, QStringLiteral("Label_CommProDisTime"))
        .edit(3, 1, QStringLiteral("Edit_CommProDisTime"));
    return c.done();
}

PanelLayout epoLayout() {
    Cells c(QStringLiteral("Group_EPO"));
    const ChoiceTable items = {{0, "Normal Close"}, {1, "Normal Open"}};
    c.caption(0, 0, QStringLiteral("EPO1"))
        .value(0, 1, QStringLiteral("Label_EPO1_Mode"))
        .add(comboCell("Combo_EPO1_Mode", 0, 2, 1, items))
        .caption(1, 0, QStringLiteral("EPO2"))
        .value(1, 1, QStringLiteral("Label_EPO2_Mode"))
        .add(comboCell("Combo_EPO2_Mode", 1, 2, 1, items));
    return c.done();
}

PanelLayout acTerminalLayout() {
    Cells c(QStringLiteral("Group_AcTerminal"));
    c.caption(0, 0, QStringLiteral("Type"))
        .radio(1, 0, QStringLiteral("Radio_3P4W"), QStringLiteral("3P4W"), QStringLiteral("AcTerminal"))
        .radio(1, 1, QStringLiteral("Radio_3P3W"), QStringLiteral("3P3W"), QStringLiteral("AcTerminal"));
    return c.done();
}

PanelLayout errorEventLayout() {
    Cells c(QStringLiteral("Group_ErrorEvent"));
    c.scrolls().add(titleLabel("Label_EventGroup", 250));
    // A time and a code side by side are wider than the panel: each event's code stands below its time.
    c.caption(0, 1, QStringLiteral("Time")).caption(1, 1, QStringLiteral("Code"));
    // Event n takes rows 2n+2 and 2n+3. Event 29 ends at row 61, which is why the Clear Log button
    // goes at row 62.
    for (int n = 0; n < 30; ++n)
        c.caption(2 * n + 2, 0, twoDigits(n) + ".")
            .value(2 * n + 2, 1, numbered("Label_EventTime", n))
            .value(2 * n + 3, 1, numbered("Label_Event", n));
    c.add(
        cell(CellKind::Button, QStringLiteral("Btn_ClearLog"), QStringLiteral("Clear Log"), 62, 1, 1, true));
    return c.done();
}

PanelLayout japanErrorLayout() {
    Cells c(QStringLiteral("Group_JapanErrorList"));
    c.add(titleLabel("Label_JapanErrorList", 250));
    c.caption(0, 0, QStringLiteral("日付")).caption(0, 1, QStringLiteral("コード/說明"));
    // Row 0 holds the headers, so event n sits at row n+1. Label_ET00 to Label_ET29 and
    // Label_Japan_E00 to Label_Japan_E29 are the names that eventDescription(true) fills.
    for (int n = 0; n < 30; ++n)
        c.value(n + 1, 0, "Label_ET" + twoDigits(n)).value(n + 1, 1, "Label_Japan_E" + twoDigits(n));
    return c.done();
}

PanelLayout errorCodesLayout() {
    Cells c(QStringLiteral("Group_ErrorCodes"));
    const std::vector<const char *> &labels = ErrorCodeLabels();
    for (int k = 0; k < 30; ++k) {
        const QString name = latin(labels[static_cast<std::size_t>(k)]);
        // The code is the name's last three characters with a dash added: "Label_Codes_E15" shows
        // "E-15". The first nine codes fill columns 0 and 1, rows 0 to 8. The other twenty-one
        // fill columns 2 and 3, rows 0 to 20, so k = 9 lands at row 0, column 2.
        const QString code = name.right(3);
        const int row = k < 9 ? k : k - 9, col = k < 9 ? 0 : 2;
        c.caption(row, col, code.left(1) + "-" + code.mid(1)).value(row, col + 1, name);
    }
    return c.done();
}

PanelLayout warnEventLayout() {
    Cells c(QStringLiteral("Group_WarnEvent"));
    c.box(0, 0, 1, QStringLiteral("GroupBox_Warn"), {});
    for (int s = 1; s <= 7; ++s) {
        LayoutCell l =
            cell(CellKind::Caption, "Label_WarnEvent0" + QString::number(s), QStringLiteral("??"), s - 1, 0);
        c.add(l);
    }
    c.endBox();
    return c.done();
}

PanelLayout fanFailLayout() {
    Cells c(QStringLiteral("Group_FanFail"));
    c.add(titleLabel("Label_FanFailTitle", 280));
    const char *boxes[][3] = {{"Group_FanInt", "Internal", "Label_FanInt"},
                              {"Group_FanOut", "External", "Label_FanExt"}};
    for (int b = 0; b < 2; ++b) {
        LayoutCell box = cell(CellKind::Box, latin(boxes[b][0]), latin(boxes[b][1]), 0, 0);
        // The internal box sits at top 35 and the external box at top 165, each 120 high with 10
        // pixels between them.
        box.Pixel = QRect(5, 35 + 130 * b, 265, 120);
        c.add(box);
        // Fans 0 to 15 in the left four columns, so the narrow panel shows them whole; fans 16 to 31 start
        // right of the narrow box's edge, out of sight there.
        for (int n = 0; n < 32; ++n) {
            // Four flags per row, 29 pixels apart across and 24 down. For example, n = 21 gives m
            // = 5 and left 150, so x = 179 and y = 46; n = 15 gives x = 93 and y = 94.
            const int m = n % 16, left = n < 16 ? 6 : 150;
            LayoutCell l = cell(CellKind::Flag, latin(boxes[b][2]) + twoDigits(n), "F" + twoDigits(n), 0, 0);
            l.Pixel = QRect(left + 29 * (m % 4), 22 + 24 * (m / 4), 28, 20);
            l.Parent = latin(boxes[b][0]);
            c.add(l);
        }
    }
    return c.done();
}

PanelLayout relayTimesLayout() {
    Cells c(QStringLiteral("Group_InvRelayTimes"));
    const char *rows[][2] = {{"DC Relay P1 Times:", "Label_TimesDCRelayP1"},
                             {"DC Relay N1 Times:", "Label_TimesDCRelayN1"},
                             {"DC Relay P2 Times:", "Label_TimesDCRelayP2"},
                             {"DC Relay N2 Times:", "Label_TimesDCRelayN2"},
                             {"AC Relay Times:", "Label_TimesACRelay"}};
    // Captions and value names are paired row by row; the value names are the ones
    // relayTimesDescription decodes.
    for (int r = 0; r < 5; ++r)
        c.caption(r, 0, latin(rows[r][0])).value(r, 1, latin(rows[r][1]));
    return c.done();
}

PanelLayout deratingStatusLayout() {
    Cells c(QStringLiteral("Group_DeratingRecords"));
    c.box(0, 0, 1, QStringLiteral("GroupBox_Derating"), {});
    const std::vector<DeratingKind> &kinds = DeratingKinds();
    // Flags numbered 1 to 8 take their captions from DeratingKinds in order, so flag b shows kind
    // b−1. The reader tests bit b of one status word for flag b.
    for (int b = 1; b <= 8; ++b)
        c.flag(b - 1, 0, numbered("Label_DerateRecord", b),
               latin(kinds[static_cast<std::size_t>(b - 1)].Name));
    c.endBox();
    return c.done();
}

PanelLayout recordLayout(const DeratingKind &k) {
    // One panel per kind, named by its Panel field. Rows 1 to 12 each hold a start time and an
    // add-up time: for Family "PM", row 3 is Label_RecordsPMStart03 and Label_RecordsPMAddUp03.
    Cells c(latin(k.Panel));
    c.caption(0, 1, QStringLiteral("Start Time")).caption(0, 2, QStringLiteral("Add up Time"));
    for (int rr = 1; rr <= 12; ++rr)
        c.caption(rr, 0, twoDigits(rr) + ".")
            .value(rr, 1, "Label_Records" + latin(k.Family) + "Start" + twoDigits(rr))
            .value(rr, 2, "Label_Records" + latin(k.Family) + "AddUp" + twoDigits(rr));
    return c.done();
}

// Two columns at left 5 and 215; row r at 55 + 20r, with 5 more pixels after every fifth row.
PanelLayout energyLayout(const char *panel, const char *prefix, int lines) {
    Cells c(latin(panel));
    // lines must be at least 2 so that perColumn is nonzero. Both callers pass even counts (32 and
    // 24), so the two columns are equal. Example with 32 lines: k = 17 gives r = 1 at x 215, y 75,
    // and k = 12 gives y = 55 + 240 + 10 = 305.
    const int perColumn = lines / 2;
    for (int k = 0; k < lines; ++k) {
        const int r = k % perColumn;
        LayoutCell l = cell(CellKind::Value, numbered(prefix, k), {}, 0, 0);
        l.Pixel = QRect(k < perColumn ? 5 : 215, 55 + 20 * r + 5 * (r / 5), 205, 18);
        c.add(l);
    }
    return c.done();
}

PanelLayout stringNumLayout() {
    Cells c(QStringLiteral("Group_StringNumSet"));
    // Every cell here has a pixel position. The caption, value and combo share the row at 35 and
    // the connection caption sits at 62. The twelve DC captions start at 88, the top of the string
    // drawing the page adds from x 10 to 155, so they sit just right of it.
    c.at(CellKind::Caption, {}, QStringLiteral("String Number"), QRect(8, 35, 90, 20))
        .at(CellKind::Value, QStringLiteral("Label_StringNumSet"), {}, QRect(100, 35, 40, 20))
        .add(at(comboCell("Combo_StringNumSet", 0, 0, 1, {}), QRect(145, 33, 70, 22)))
        .at(CellKind::Caption, {}, QStringLiteral("Connection Type:"), QRect(8, 62, 140, 20));
    for (int k = 0; k < StringNumLines; ++k)
        c.at(CellKind::Caption, numbered("Label_StringNumDC", k + 1), numbered("DC", k + 1),
             QRect(160, 88 + 20 * k, 40, 18));
    return c.done();
}

PanelLayout wiringLayout() {
    Cells c(QStringLiteral("Group_PVArrayWiring"));
    c.add(titleLabel("Label_PvArrayTitle", 250));
    // Six column numbers at x 50, 120 … 400 and sixteen DC row captions 25 pixels apart from y 50
    // form the grid's headers.
    for (int col = 1; col <= 6; ++col)
        c.at(CellKind::Caption, numbered("Label_PvArrayWiringPos", col), QString::number(col),
             QRect(50 + 70 * (col - 1), 32, 60, 16));
    for (int r = 1; r <= 16; ++r) {
        LayoutCell t = cell(CellKind::Caption, numbered("Label_WiringDC", r), numbered("DC", r), 0, 0);
        t.Pixel = QRect(5, 50 + 25 * (r - 1), 44, 20);
        c.add(t);
    }
    // Two hidden pictures at the origin, one for each switch state.
    for (const char *name : {"Image_StringSwitchON", "Image_StringSwitchOFF"}) {
        LayoutCell t = cell(CellKind::Picture, latin(name), {}, 0, 0, 1, true);
        t.Pixel = QRect(0, 0, 60, 20);
        c.add(t);
    }
    // All 64 switch pictures start hidden and stacked at (50, 50), named from Image_StringSwitch1.
    // The page's click handler passes index i, one less than the number in the name.
    for (int i = 0; i < SwitchPictures; ++i) {
        LayoutCell p = cell(CellKind::Picture, numbered("Image_StringSwitch", i + 1), {}, 0, 0, 1, true);
        p.Pixel = QRect(50, 50, 60, 20);
        c.add(p);
    }
    return c.done();
}

PanelLayout displayLayout() {
    Cells c(QStringLiteral("Group_PVArrayDisplay"));
    c.add(titleLabel("Label_PvArrayDisplay", 250));
    // 64 hidden flags, numbered from 0 unlike the switch pictures, all stacked at (20, 50).
    for (int i = 0; i < SwitchPictures; ++i) {
        LayoutCell l = cell(CellKind::Flag, numbered("Label_PvString", i), {}, 0, 0, 1, true);
        l.Pixel = QRect(20, 50, 48, 20);
        c.add(l);
    }
    return c.done();
}

PanelLayout rapidShutdownLayout() {
    Cells c(QStringLiteral("Group_RapidShutdown"));
    c.radio(0, 0, QStringLiteral("Radio_RapidShutdownON"), QStringLiteral("ON"), QStringLiteral("Rapid"))
        .radio(0, 1, QStringLiteral("Radio_RapidShutdownOFF"), QStringLiteral("OFF"),
               QStringLiteral("Rapid"));
    return c.done();
}

PanelLayout wifiLayout() {
    Cells c(QStringLiteral("Group_WifiFunction"));
    c.caption(0, 0, QStringLiteral("Countdown:"))
        .value(0, 1, QStringLiteral("Label_WifiCountdown"))
        .add(cell(CellKind::Button, QStringLiteral("Btn_WifiReset"), QStringLiteral("Wi-Fi Reset"), 1, 0, 2))
        .add(cell(CellKind::Button, QStringLiteral("Btn_WifiReturnDefault"),
                  QStringLiteral("Return to default password"), 2, 0, 2));
    return c.done();
}

PanelLayout maxApparentLayout() {
    Cells c(QStringLiteral("Group_MaxApparentPowerQ480ZK"));
    // The combo's item values are the same three codes the reader in maxApparentDescription names.
    c.value(0, 0, QStringLiteral("Label_MaxApparentPowerQ480ZK"))
        .add(comboCell(
            "Combo_MaxApparentPowerQ480ZK", 1, 0, 1,
            {{1241, "125KW/140KVA/135.0A"}, {1242, "125KW/132KVA/127.5A"}, {1243, "125KW/125KVA/120.0A"}}));
    return c.done();
}

PanelLayout acCouplingLayout() {
    Cells c(QStringLiteral("Group_AcCouplingTest"));
    // Both combos on this panel list OFF first with 0; the page's DC-mode writer carries its own
    // value table.
    const ChoiceTable offOn = {{0, "OFF"}, {1, "ON"}};
    // A caption, a value and a choice side by side are wider than the panel: each caption stands above
    // its value and choice.
    c.caption(0, 0, QStringLiteral("DC Source Mode"))
        .value(1, 0, QStringLiteral("Label_AcCoupling_DcMode"))
        .add(comboCell("Combo_AcCoupling_DcMode", 1, 1, 1, offOn))
        .caption(2, 0, QStringLiteral("C8715-2 Test Mode"))
        .value(3, 0, QStringLiteral("Label_AcCoupling_C87152TestMode"))
        .add(comboCell("Combo_AcCoupling_C87152TestMode", 3, 1, 1, offOn))
        .caption(4, 0, QStringLiteral("Power Rating"))
        .value(5, 0, QStringLiteral("Label_JapanPowerRating"))
        .add(comboCell("Combo_JapanPowerRating", 5, 1, 1, {{30210, "GT5.1R_AC"}, {45220, "GT10.2RAC"}}));
    return c.done();
}

} // namespace

// The order here is the order in which the page builds controls for each panel. The twenty-three
// fixed panels come first, then one record panel per derating kind in table order.
std::vector<PanelLayout> ConfigPageLayouts() {
    std::vector<PanelLayout> l = {countryLayout(),
                                  uacLayout(),
                                  freqLayout(),
                                  australiaLayout(),
                                  commProtectionLayout(),
                                  epoLayout(),
                                  acTerminalLayout(),
                                  errorEventLayout(),
                                  japanErrorLayout(),
                                  errorCodesLayout(),
                                  warnEventLayout(),
                                  fanFailLayout(),
                                  relayTimesLayout(),
                                  deratingStatusLayout(),
                                  energyLayout("Group_DailyEnergy", "Label_EnergyDay", 32),
                                  energyLayout("Group_MonthlyEnergy", "Label_EnergyMonth", 24),
                                  stringNumLayout(),
                                  wiringLayout(),
                                  displayLayout(),
                                  rapidShutdownLayout(),
                                  wifiLayout(),
                                  maxApparentLayout(),
                                  acCouplingLayout()};
    for (const DeratingKind &k : DeratingKinds())
        l.push_back(recordLayout(k));
    return l;
}

} // namespace hvn
