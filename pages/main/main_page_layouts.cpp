/*
 * Builds the grid layouts of the Main page's group panels as data. Each helper opens a Cells
 * builder on one panel name, places captions, values, edits, radios, buttons and nested boxes at
 * row and column positions, and returns the finished layout from done(). Control names are either
 * spelled out or built from a prefix plus a phase letter, a number or a feature name, so one
 * helper can serve several panels. MainPageLayouts calls every helper once per panel and returns
 * all the layouts in one list.
 */
#include "pages/main/main_page_layouts.h"

#include "panels/panel_builders.h"

namespace hvn {

namespace {

// The three firmware rows come from a table whose columns are caption, revision name, date name
// and separator name. The loop places them at columns 0, 1, 3 and 2, so the date label sits right
// of the separator even though the table lists it first.
PanelLayout versionLayout() {
    Cells c(QStringLiteral("Group_Version"));
    const char *rows[][4] = {
        {"Comm. FW Version", "Label_Display_Rev", "Label_COMM_Date", "Label_COMM_DateSep"},
        {"DSP FW Version", "Label_DSP_Rev", "Label_DSP_Date", "Label_DSP_DateSep"},
        {"Redundant FW Version", "Label_Redundant_Rev", "Label_RED_Date", "Label_RED_DateSep"}};
    for (int r = 0; r < 3; ++r) {
        c.caption(r, 0, QString::fromLatin1(rows[r][0]))
            .value(r, 1, QString::fromLatin1(rows[r][1]))
            .separator(r, 2, QString::fromLatin1(rows[r][3]))
            .hiddenValue(r, 3, QString::fromLatin1(rows[r][2]));
    }
    // The ARC, SCM and Sub-1G captions are built with cell() rather than caption() so each gets
    // its own control name, such as Label_ARC_Title. The serial number and model name values are
    // built with cell() as well, because they pass the extra argument 3 that value() does not
    // take.
    c.add(cell(CellKind::Caption, QStringLiteral("Label_ARC_Title"), QStringLiteral("ARC FW Version"), 3, 0,
               1, true))
        .value(3, 1, QStringLiteral("Label_ARC_Rev"))
        .add(cell(CellKind::Caption, QStringLiteral("Label_SCM_Title"), QStringLiteral("SCM FW Version"), 4,
                  0, 1, true))
        .value(4, 1, QStringLiteral("Label_SCM_Rev"))
        .add(cell(CellKind::Caption, QStringLiteral("Label_Sub1G_Title"), QStringLiteral("Sub-1G FW Version"),
                  5, 0, 1, true))
        .value(5, 1, QStringLiteral("Label_Sub1G_Rev"))
        .caption(6, 0, QStringLiteral("Serial Number"))
        .add(cell(CellKind::Value, QStringLiteral("Label_KavelSN"), {}, 6, 1, 3))
        .caption(7, 0, QStringLiteral("Model Name"))
        .add(cell(CellKind::Value, QStringLiteral("Label_ModelName"), {}, 7, 1, 3))
        .edit(8, 1, QStringLiteral("Edit_KeySN"), 0, true);
    return c.done();
}

// Cells between box() and endBox() restart their coordinates at row 0, column 0: Check_ConstVolt
// reuses the coordinates of the State caption although its box opens at row 5. The two remote
// radios sit beside the Image_InvRemote picture on row 2 and share the trailing string Remote.
PanelLayout statusLayout() {
    Cells c(QStringLiteral("Group_Status"));
    c.caption(0, 0, QStringLiteral("State"))
        .add(cell(CellKind::Value, QStringLiteral("Label_InvStatus"), {}, 0, 1, 3))
        .caption(1, 0, QStringLiteral("Countdown"))
        .value(1, 1, QStringLiteral("Label_ReclosureT"))
        .caption(2, 0, QStringLiteral("Remote ctrl"))
        .add(cell(CellKind::Picture, QStringLiteral("Image_InvRemote"), QStringLiteral("Remote ctrl"), 2, 1))
        .radio(2, 2, QStringLiteral("Radio_RemoteON"), QStringLiteral("ON"), QStringLiteral("Remote"))
        .radio(2, 3, QStringLiteral("Radio_RemoteOFF"), QStringLiteral("OFF"), QStringLiteral("Remote"))
        .caption(3, 0, QStringLiteral("Max Power"))
        .value(3, 1, QStringLiteral("Label_MaxPower"))
        .edit(3, 2, QStringLiteral("Edit_MaxPower"))
        .value(4, 1, QStringLiteral("Label_WarningOccur"), QStringLiteral("..."))
        .add(cell(CellKind::Button, QStringLiteral("Btn_Unlock"), QStringLiteral("Grid unlock"), 4, 2, 2))
        .box(5, 0, 4, QStringLiteral("Group_ConstVolt"), {}, true)
        .add(cell(CellKind::Check, QStringLiteral("Check_ConstVolt"), QStringLiteral("ON"), 0, 0))
        .caption(0, 1, QStringLiteral("Const Volt."))
        .value(0, 2, QStringLiteral("Label_ConstVolt"))
        .edit(0, 3, QStringLiteral("Edit_ConstVolt"))
        .endBox();
    return c.done();
}

// phase must be 0, 1 or 2, since it indexes the three-entry name tables and the literal RST. Phase
// 1 picks the letter S, so Group_GetAC2 gets values such as Label_VacS_Grid, Label_IacS and
// Label_FacS_Red.
PanelLayout acLayout(int phase) {
    static const char *const panel[] = {"Group_GetAC1", "Group_GetAC2", "Group_GetAC3"};
    static const char *const title[] = {"Label19", "Label153", "Label54"};
    static const char *const seps[][3] = {{"Label45", "Label46", "Label227"},
                                          {"Label157", "Label158", "Label241"},
                                          {"Label64", "Label65", "Label244"}};
    const QString p = QString(QChar("RST"[phase]));
    Cells c(QString::fromLatin1(panel[phase]));
    // Only the grid voltage, current, power and frequency are plain values. The redundant grid
    // voltage, the output voltages and the redundant frequency are hidden values behind column-2
    // separators, and row 1 has no caption of its own.
    c.caption(0, 0, QStringLiteral("Voltage"), false, QString::fromLatin1(title[phase]))
        .value(0, 1, "Label_Vac" + p + "_Grid")
        .separator(0, 2, QString::fromLatin1(seps[phase][0]))
        .hiddenValue(0, 3, "Label_Vac" + p + "_GridRed")
        .hiddenValue(1, 1, "Label_Vac" + p + "_Out")
        .separator(1, 2, QString::fromLatin1(seps[phase][1]))
        .hiddenValue(1, 3, "Label_Vac" + p + "_OutRed")
        .caption(2, 0, QStringLiteral("Current"))
        .value(2, 1, "Label_Iac" + p)
        .caption(3, 0, QStringLiteral("Power"))
        .value(3, 1, "Label_Pac" + p)
        .caption(4, 0, QStringLiteral("Frequency"))
        .value(4, 1, "Label_Fac" + p)
        .separator(4, 2, QString::fromLatin1(seps[phase][2]))
        .hiddenValue(4, 3, "Label_Fac" + p + "_Red");
    return c.done();
}

// Row 0 holds the three column headers and column 0 holds the four row captions, so values start
// at row 1, column 1. The U-W column takes its suffixes from UW, whose third entry is capitalised,
// giving Label_UW_Power; the other columns give Label_UO_power and Label_WO_power.
PanelLayout standAloneLayout() {
    Cells c(QStringLiteral("Group_StandAlone3P"));
    const char *cols[] = {"U-W", "U-O", "W-O"};
    const char *prefix[] = {"Label_UW_", "Label_UO_", "Label_WO_"};
    const char *rows[] = {"Voltage", "Current", "Power", "Frequency"};
    const char *UW[] = {"voltage", "current", "Power", "frequency"};
    const char *other[] = {"voltage", "current", "power", "frequency"};
    for (int r = 0; r < 4; ++r)
        c.caption(r + 1, 0, QString::fromLatin1(rows[r]));
    for (int k = 0; k < 3; ++k) {
        c.caption(0, k + 1, QString::fromLatin1(cols[k]));
        for (int r = 0; r < 4; ++r)
            c.value(r + 1, k + 1,
                    QString::fromLatin1(prefix[k]) + QString::fromLatin1(k == 0 ? UW[r] : other[r]));
    }
    return c.done();
}

// Today and Life are headers in column 1 at rows 0 and 3, each followed by an energy row and a
// runtime row. The lifetime energy edit stands alone at row 6.
PanelLayout outputPowerLayout() {
    Cells c(QStringLiteral("Group_OutputPower"));
    c.caption(0, 1, QStringLiteral("Today"))
        .caption(1, 0, QStringLiteral("Wh"))
        .value(1, 1, QStringLiteral("Label_TodayWh"))
        .caption(2, 0, QStringLiteral("Runtime"))
        .value(2, 1, QStringLiteral("Label_Runtime"))
        .caption(3, 1, QStringLiteral("Life"))
        .caption(4, 0, QStringLiteral("Wh"))
        .value(4, 1, QStringLiteral("Label_TotalWh"))
        .caption(5, 0, QStringLiteral("Lifetime"))
        .value(5, 1, QStringLiteral("Label_TotalRuntime"))
        .edit(6, 1, QStringLiteral("Edit_LifeEnergy"), 0, true);
    return c.done();
}

// group must be 1 or 2 because titles is indexed with group - 1. Each row number is group * 10 +
// i, so group 2, row 3 builds its names from 23 with the caption THS_T, while group 1 uses 11 to
// 14.
PanelLayout temperLayout(int group) {
    static const char *const titles[2][4] = {{"Ambient", "Boost-1", "Boost-2", "Inverter-S"},
                                             {"THS_R", "THS_S", "THS_T", "T_AMB"}};
    Cells c(numbered("Group_Temper", group));
    c.caption(0, 1, QStringLiteral("Now")).caption(0, 2, QStringLiteral("Max"));
    for (int i = 1; i <= 4; ++i) {
        const int id = group * 10 + i;
        c.caption(i, 0, QString::fromLatin1(titles[group - 1][i - 1]), false,
                  numbered("Label_TemperTitle", id))
            .value(i, 1, numbered("Label_Temperature", id))
            .value(i, 2, numbered("Label_MaxTemp", id));
    }
    return c.done();
}

// Rows 1 and 2 put output values in column 0 and input values in column 1 under the headers of row
// 0. Rows 3 and 4 switch to caption-and-value pairs for Q and PF.
PanelLayout totalPowerLayout() {
    Cells c(QStringLiteral("Group_TotalPower"));
    c.caption(0, 0, QStringLiteral("Output"))
        .caption(0, 1, QStringLiteral("Input"))
        .value(1, 0, QStringLiteral("Label_TotalOutputCurrent"))
        .value(1, 1, QStringLiteral("Label_TotalInputCurrent"))
        .value(2, 0, QStringLiteral("Label_TotalOutputPower"))
        .value(2, 1, QStringLiteral("Label_TotalInputPower"))
        .caption(3, 0, QStringLiteral("Q:"))
        .value(3, 1, QStringLiteral("Label_Q_Sum"))
        .caption(4, 0, QStringLiteral("PF:"))
        .value(4, 1, QStringLiteral("Label_PowerFactor"));
    return c.done();
}

// The RTC row pairs a named caption, Label_InvRTCTitle, with a hidden value, unlike the clock and
// installation rows.
PanelLayout invTimeLayout() {
    Cells c(QStringLiteral("Group_InvTime"));
    c.caption(0, 0, QStringLiteral("Clock"))
        .value(0, 1, QStringLiteral("Label_InvYMD"))
        .value(0, 2, QStringLiteral("Label_InvHMS"))
        .caption(1, 0, QStringLiteral("Installation"))
        .value(1, 1, QStringLiteral("Label_InstallYMD"))
        .add(cell(CellKind::Caption, QStringLiteral("Label_InvRTCTitle"), QStringLiteral("RTC"), 2, 0, 1,
                  true))
        .hiddenValue(2, 1, QStringLiteral("Label_InvRTC"));
    return c.done();
}

// A 3 by 3 grid: column headers on row 0, Max and Min captions in column 0, and for each the
// occurrence time before the frequency.
PanelLayout freqRecordLayout() {
    Cells c(QStringLiteral("Group_MaxMinFreqRecord"));
    c.caption(0, 1, QStringLiteral("Occur Time"))
        .caption(0, 2, QStringLiteral("Freq."))
        .caption(1, 0, QStringLiteral("Max"))
        .value(1, 1, QStringLiteral("Label_MaxFreqOccurTime"))
        .value(1, 2, QStringLiteral("Label_MaxFreqOccur"))
        .caption(2, 0, QStringLiteral("Min"))
        .value(2, 1, QStringLiteral("Label_MinFreqOccurTime"))
        .value(2, 2, QStringLiteral("Label_MinFreqOccur"));
    return c.done();
}

PanelLayout lnStLayout() {
    Cells c(QStringLiteral("Group_LN_ST"));
    c.caption(0, 0, QStringLiteral("L1-N"))
        .value(0, 1, QStringLiteral("Label_OutL1_N"))
        .caption(1, 0, QStringLiteral("L2-N"))
        .value(1, 1, QStringLiteral("Label_OutL2_N"))
        .caption(2, 0, QStringLiteral("Vst"))
        .value(2, 1, QStringLiteral("Label_Out_ST"));
    return c.done();
}

// The captions pass true as their extra argument only for k 1 and 2, the same flag the PBus and
// NBus captions pass; k from 3 to 12 pass false. All names go through numbered, so k = 7 uses
// numbered("Label_Vdc", 7).
PanelLayout dcLayout(int k) {
    const bool translated = k <= 2;
    Cells c(numbered("Group_GetDC", k));
    c.caption(0, 0, QStringLiteral("Voltage"), translated)
        .value(0, 1, numbered("Label_Vdc", k))
        .caption(1, 0, QStringLiteral("Current"), translated)
        .value(1, 1, numbered("Label_Idc", k))
        .caption(2, 0, QStringLiteral("Power"), translated)
        .value(2, 1, numbered("Label_Pdc", k));
    return c.done();
}

// half 1 shows strings 1 to 24 in Group_StringCurr, and any other value shows 25 to 48 in
// Group_StringCurr2. The 24 strings fill two blocks of 12 rows with caption and value side by
// side: i = 13 lands on row 1, columns 2 and 3, which is string 14 in half 1.
PanelLayout stringCurrLayout(int half) {
    Cells c(half == 1 ? QStringLiteral("Group_StringCurr") : QStringLiteral("Group_StringCurr2"));
    const int first = half == 1 ? 1 : 25;
    for (int i = 0; i < 24; ++i) {
        const int s = first + i;
        const int row = i % 12, col = (i / 12) * 2;
        c.caption(row, col, QString::number(s) + ": ").value(row, col + 1, numbered("Label_StringCurr", s));
    }
    // The DC1/2 enable button goes on row 12, just below the twelve string rows, and only in the
    // first half.
    if (half == 1)
        c.add(cell(CellKind::Button, QStringLiteral("Btn_StrCurrentEnableDC12"),
                   QStringLiteral("DC1/2 Enable (Q62Z)"), 12, 0, 4));
    return c.done();
}

PanelLayout vbusLayout() {
    Cells c(QStringLiteral("Group_GetVbus"));
    c.caption(0, 0, QStringLiteral("PBus"), true)
        .value(0, 1, QStringLiteral("Label_PBus"))
        .caption(1, 0, QStringLiteral("NBus"), true)
        .value(1, 1, QStringLiteral("Label_NBus"));
    return c.done();
}

PanelLayout totalBusLayout() {
    Cells c(QStringLiteral("Group_GetTotalBus"));
    c.caption(0, 0, QStringLiteral("Total Bus")).value(0, 1, QStringLiteral("Label_TotalBus"));
    return c.done();
}

// Eight DC inputs fill four bands of three rows (V, I, P), two inputs per band. k = 5 starts at
// row 6, column 0 and k = 6 at row 6, column 2, each with its values in the next column.
PanelLayout maxInputLayout() {
    Cells c(QStringLiteral("Group_MaxInputValue"));
    for (int k = 1; k <= 8; ++k) {
        const int row = ((k - 1) / 2) * 3, col = ((k - 1) % 2) * 2;
        c.caption(row, col, numbered("Vdc", k) + ":")
            .value(row, col + 1, numbered("Label_MaxVdc", k))
            .caption(row + 1, col, numbered("Idc", k) + ":")
            .value(row + 1, col + 1, numbered("Label_MaxIdc", k))
            .caption(row + 2, col, numbered("Pdc", k) + ":")
            .value(row + 2, col + 1, numbered("Label_MaxPdc", k));
    }
    return c.done();
}

// Each phase takes two rows, with voltage and current captions in column 0 and power and frequency
// captions in column 2; phase 3 uses rows 4 and 5.
PanelLayout maxOutputLayout() {
    Cells c(QStringLiteral("Group_MaxOutputValue"));
    for (int p = 1; p <= 3; ++p) {
        const int row = (p - 1) * 2;
        c.caption(row, 0, numbered("Vac", p) + ":")
            .value(row, 1, numbered("Label_MaxVac", p))
            .caption(row + 1, 0, numbered("Iac", p) + ":")
            .value(row + 1, 1, numbered("Label_MaxIac", p))
            .caption(row, 2, numbered("Pac", p) + ":")
            .value(row, 3, numbered("Label_MaxPac", p))
            .caption(row + 1, 2, numbered("Fac", p) + ":")
            .value(row + 1, 3, numbered("Label_MaxFac", p));
    }
    return c.done();
}

PanelLayout repoweringLayout() {
    Cells c(QStringLiteral("Group_RepoweringMode"));
    c.add(cell(CellKind::Caption, QStringLiteral("Label_MaxIacPhaseTitle"),
               QStringLiteral("Max Output Current"), 0, 0, 2))
        .value(1, 0, QStringLiteral("Label_MaxIacPhase"))
        .edit(1, 1, QStringLiteral("Edit_MaxIacPhase"))
        .add(cell(CellKind::Caption, QStringLiteral("Label_MaxApparentPowerTitle"),
                  QStringLiteral("Max Apparent Power:"), 2, 0, 2))
        .value(3, 0, QStringLiteral("Label_MaxApparentPower"))
        .edit(3, 1, QStringLiteral("Edit_MaxApparentPower"));
    return c.done();
}

// Rows are numbered from 0, and the caption pads the index to two digits. Row 7 reads T07: beside
// numbered("Label_TestVal", 7) and numbered("Label_TestValN", 7).
PanelLayout testValueLayout() {
    Cells c(QStringLiteral("Group_TestValue"));
    for (int i = 0; i < 12; ++i)
        c.caption(i, 0, QStringLiteral("T%1:").arg(i, 2, 10, QLatin1Char('0')))
            .value(i, 1, numbered("Label_TestVal", i))
            .value(i, 2, numbered("Label_TestValN", i));
    return c.done();
}

// The R_Leakage box opens at row 2. Inside it the coordinates restart, so Now, Max and Min head
// columns 1 to 3, and the R1 and R2 rows reuse row numbers already taken above the box. The radios
// and the R limit edit pass Maroon, as the protection panels do.
PanelLayout insulationLayout() {
    Cells c(QStringLiteral("Group_Insulation"));
    c.caption(0, 0, QStringLiteral("CTRL:"))
        .radio(0, 1, QStringLiteral("Radio_InsulatON"), QStringLiteral("ON"), QStringLiteral("Insulat"),
               Maroon)
        .radio(0, 2, QStringLiteral("Radio_InsulatOFF"), QStringLiteral("OFF"), QStringLiteral("Insulat"),
               Maroon)
        .caption(1, 0, QStringLiteral("R Limit"), true)
        .value(1, 1, QStringLiteral("Label_RLimit"), QStringLiteral("???"))
        .edit(1, 2, QStringLiteral("Edit_RLimit"), Maroon)
        .box(2, 0, 3, QStringLiteral("GroupBox_RLeakage"), QStringLiteral("R_Leakage(kohm)"))
        .caption(0, 1, QStringLiteral("Now"), true)
        .caption(0, 2, QStringLiteral("Max"), true)
        .caption(0, 3, QStringLiteral("Min"), true)
        .caption(1, 0, QStringLiteral("R1"), true)
        .value(1, 1, QStringLiteral("Label_LeakageR1_Avg"))
        .value(1, 2, QStringLiteral("Label_LeakageR1_Max"))
        .value(1, 3, QStringLiteral("Label_LeakageR1_Min"))
        .caption(2, 0, QStringLiteral("R2"), true)
        .value(2, 1, QStringLiteral("Label_LeakageR2_Avg"))
        .value(2, 2, QStringLiteral("Label_LeakageR2_Max"))
        .value(2, 3, QStringLiteral("Label_LeakageR2_Min"))
        .endBox();
    return c.done();
}

// Builds the same three-row panel for any feature by prefixing its control names. For example,
// feature GroundCurr gives Radio_GroundCurrON, Label_GroundCurrAmp and Edit_GroundCurrTime, and
// both radios share the feature name as their trailing string.
PanelLayout protectionLayout(const QString &panel, const QString &feature) {
    Cells c(panel);
    c.caption(0, 0, QStringLiteral("CTRL:"))
        .radio(0, 1, "Radio_" + feature + "ON", QStringLiteral("ON"), feature, Maroon)
        .radio(0, 2, "Radio_" + feature + "OFF", QStringLiteral("OFF"), feature, Maroon)
        .caption(1, 0, QStringLiteral("Amp"))
        .value(1, 1, "Label_" + feature + "Amp")
        .edit(1, 2, "Edit_" + feature + "Amp", Maroon)
        .caption(2, 0, QStringLiteral("Time"), true)
        .value(2, 1, "Label_" + feature + "Time")
        .edit(2, 2, "Edit_" + feature + "Time", Maroon);
    return c.done();
}

} // namespace

// Returns 36 layouts: the 22 fixed panels in the listed order, then dcLayout(1) to dcLayout(12),
// then the ground current and DC injection panels. Every call rebuilds each layout from scratch by
// running all the helpers again.
std::vector<PanelLayout> MainPageLayouts() {
    std::vector<PanelLayout> all{
        versionLayout(),    statusLayout(),      acLayout(0),      acLayout(1),         acLayout(2),
        standAloneLayout(), outputPowerLayout(), temperLayout(1),  temperLayout(2),     totalPowerLayout(),
        invTimeLayout(),    freqRecordLayout(),  lnStLayout(),     stringCurrLayout(1), stringCurrLayout(2),
        vbusLayout(),       totalBusLayout(),    maxInputLayout(), maxOutputLayout(),   repoweringLayout(),
        testValueLayout(),  insulationLayout()};
    for (int k = 1; k <= 12; ++k)
        all.push_back(dcLayout(k));
    all.push_back(protectionLayout(QStringLiteral("Group_GroundCurr"), QStringLiteral("GroundCurr")));
    all.push_back(protectionLayout(QStringLiteral("Group_DcInj"), QStringLiteral("DcInj")));
    return all;
}

} // namespace hvn
