/*
 * Describes the third family's panels as grid layouts. Each builder opens a Cells on a group name,
 * places captions, value labels, combo boxes, edits and buttons by row and column, and returns
 * done(). The rows helper covers panels made only of caption/value pairs, adding a prefix to each
 * label name. The battery schedule boxes are filled from the TimeWindows table, and the mode and
 * meter-ID combos take their items from BatteryModesWritten and MeterIds. Family3Layouts calls
 * every builder in a fixed order and returns 22 layouts.
 */
#include "pages/family3/family3_layouts.h"

#include "panels/panel_builders.h"

namespace hvn {

namespace {

QString latin(const char *s) {
    // The names and captions here are ASCII, so Latin-1 conversion is enough.
    return QString::fromLatin1(s);
}

// Plain char pointers let the row lists be brace-written from literals.
struct Row {
    const char *Caption;
    const char *Label;
};

// Caption and value label per row.
PanelLayout rows(const char *panel, const std::vector<Row> &list, const QString &prefix = {}) {
    Cells c(latin(panel));
    // Row r gets its caption in column 0 and prefix + Label in column 1; with prefix
    // "Label_VT70_", the row {"SOC", "SOC"} becomes Label_VT70_SOC.
    int r = 0;
    for (const Row &row : list) {
        c.caption(r, 0, latin(row.Caption)).value(r, 1, prefix + latin(row.Label));
        ++r;
    }
    return c.done();
}

PanelLayout btCtrlLayout() {
    // Four control rows, each with a value label beside its combo or edit, then the charge and
    // discharge boxes on grid rows 4 and 5.
    Cells c(QStringLiteral("Group_BT_CTRL"));
    c.caption(0, 0, QStringLiteral("Operation Mode"))
        .value(0, 1, QStringLiteral("Label_BT_CtrlMode"))
        .combo(0, 2, QStringLiteral("Combo_BT_CtrlMode"), BatteryModesWritten(), 2)
        .caption(1, 0, QStringLiteral("SOC Limit"))
        .value(1, 1, QStringLiteral("Label_SOC_Limit"))
        .edit(1, 2, QStringLiteral("Edit_SOC_Limit"))
        .caption(2, 0, QStringLiteral("Peak Cut Power"))
        .value(2, 1, QStringLiteral("Label_Peak_Cut_Power"))
        .edit(2, 2, QStringLiteral("Edit_Peak_Cut_Power"))
        .caption(3, 0, QStringLiteral("External AC breaker\nCapacity"))
        .value(3, 1, QStringLiteral("Label_ExtAcBreakerCap"))
        .edit(3, 2, QStringLiteral("Edit_ExtAcBreakerCap"));
    int boxRow = 4;
    // boxRow++ puts Group_BT_Charge on row 4 and Group_BT_DCHG on row 5; box is compared with a
    // QString, so the title test compares text, not pointers.
    for (const char *box : {"Group_BT_Charge", "Group_BT_DCHG"}) {
        c.box(boxRow++, 0, 4, latin(box),
              box == latin("Group_BT_Charge") ? QStringLiteral("BT Charge") : QStringLiteral("BT DCHG"));
        // Only the windows whose Box names this box are placed; each takes rows w.Row and w.Row +
        // 1 for its start and stop.
        for (const TimeWindow &w : TimeWindows()) {
            if (latin(w.Box) != latin(box))
                continue;
            // Window rows 0, 2 and 4 give T1, T2 and T3; e.g. the DCHG window at row 2 yields "T2
            // Start"/"T2 Stop", labels Label_BT_DCHG_T2Start/Stop and buttons
            // Btn_BTDCHGT2Set/Clear in column 3.
            const QString t = QStringLiteral("T") + QString::number(w.Row / 2 + 1);
            c.caption(w.Row, 0, t + " Start")
                .value(w.Row, 1, latin(w.Label) + "Start")
                .add(cell(CellKind::Button, latin(w.Button) + "Set", t + " Set", w.Row, 3))
                .caption(w.Row + 1, 0, t + " Stop")
                .value(w.Row + 1, 1, latin(w.Label) + "Stop")
                .add(cell(CellKind::Button, latin(w.Button) + "Clear", t + " Clear", w.Row + 1, 3));
        }
        c.endBox();
    }
    return c.done();
}

PanelLayout subsidyLayout() {
    Cells c(QStringLiteral("Group_Subsidy"));
    // Mode writes 0 for OFF and 1 for ON; capacity and feed-in percent are typed into edits.
    c.caption(0, 0, QStringLiteral("Mode"))
        .value(0, 1, QStringLiteral("Label_Subsidy_Mode"))
        .combo(0, 2, QStringLiteral("Combo_Subsidy_Mode"), {{0, "OFF"}, {1, "ON"}})
        .caption(1, 0, QStringLiteral("PV Capacity"))
        .value(1, 1, QStringLiteral("Label_PV_Capacity"))
        .edit(1, 2, QStringLiteral("Edit_PV_Capacity"))
        .caption(2, 0, QStringLiteral("Feed-in Percent"))
        .value(2, 1, QStringLiteral("Label_Feedin_Percent"))
        .edit(2, 2, QStringLiteral("Edit_Feedin_Percent"));
    return c.done();
}

PanelLayout btInfoLayout() {
    // Seventeen status rows, with the label names written in full.
    return rows("Group_BT_Info", {{"BT Status", "Label_BT_Status"},
                                  {"BT SOC", "Label_BT_SOC"},
                                  {"BT SOH", "Label_BT_SOH"},
                                  {"BT Event", "Label_BT_Event"},
                                  {"BT MaxVolt", "Label_BT_MaxVolt"},
                                  {"BT MinVolt", "Label_BT_MinVolt"},
                                  {"BT MaxT", "Label_BT_MaxT"},
                                  {"BT MinT", "Label_BT_MinT"},
                                  {"BT Capacity", "Label_BT_Capacity"},
                                  {"BT Mode", "Label_BT_Mode"},
                                  {"BT RealSOC", "Label_BT_RealSOC"},
                                  {"BT RPRPwr", "Label_BT_RPRPwr"},
                                  {"BT Voltage", "Label_BT_Voltage"},
                                  {"BT Current", "Label_BT_Current"},
                                  {"BT Power", "Label_BT_Power"},
                                  {"BT MCCL", "Label_BT_MCCL"},
                                  {"BT MDCL", "Label_BT_MDCL"}});
}

PanelLayout moduleLayout(int module) {
    // Module 1 gives Label_BTM1_Status .. Label_BTM1_SN in Group_BT_Module1; any other number uses
    // Group_BT_Module2, while the label prefix still carries that number.
    const QString prefix = QStringLiteral("Label_BTM") + QString::number(module) + "_";
    return rows(module == 1 ? "Group_BT_Module1" : "Group_BT_Module2",
                {{"BT Status", "Status"},
                 {"BT Alarm", "Alarm"},
                 {"BT Error", "Error"},
                 {"BT SOC", "SOC"},
                 {"BT SOH", "SOH"},
                 {"BT MaxVolt", "MaxVolt"},
                 {"BT MinVolt", "MinVolt"},
                 {"BT Current", "Current"},
                 {"BT MaxT", "MaxT"},
                 {"BT MinT", "MinT"},
                 {"BT InputCap", "InputCap"},
                 {"BT OutputCap", "OutputCap"},
                 {"BT SN", "SN"}},
                prefix);
}

PanelLayout vt70Layout() {
    return rows("Group_Vt70Info",
                {{"SN", "SN"},
                 {"FW Version", "FwVersion"},
                 {"FW Date", "FwDate"},
                 {"Warning Flags", "WarnFlags"},
                 {"Alarm Flags", "AlarmFlags"},
                 {"Error Flags", "ErrorFlags"},
                 {"SOC", "SOC"},
                 {"SOH", "SOH"},
                 {"Total Voltage", "TotalVolt"},
                 {"Max Cell Voltage", "MaxCellVolt"},
                 {"Min Cell Voltage", "MinCellVolt"}},
                QStringLiteral("Label_VT70_"));
}

PanelLayout dcbLayout(bool master) {
    // master picks both the group and the label prefix, so the two panels share rows but not
    // names: Label_MasterDCB_SOC against Label_SlaveDCB_SOC.
    return rows(master ? "Group_MasterDCB" : "Group_SlaveDCB",
                {{"Barcode Label", "BarcodeLabel"},
                 {"Warning Flags", "WarnFlags"},
                 {"Alarm Flags", "AlarmFlags"},
                 {"Error Flags", "ErrorFlags"},
                 {"SOC", "SOC"},
                 {"SOH", "SOH"},
                 {"Cycle Count", "CycleCount"},
                 {"DCB Voltage", "DCBVolt"},
                 {"Max Cell Voltage", "MaxCellVolt"},
                 {"Min Cell Voltage", "MinCellVolt"},
                 {"Max Cell Temperature", "MaxCellTemper"},
                 {"Min Cell Temperature", "MinCellTemper"},
                 {"Output Capacity", "OutputCapacity"}},
                master ? QStringLiteral("Label_MasterDCB_") : QStringLiteral("Label_SlaveDCB_"));
}

// A version row: caption, version label, "/", date label.
void versionRow(Cells &c, int r, const char *caption, const char *version, const char *date) {
    // Columns 1 and 3 hold the version and date labels, given the texts "V xx.xx" and "xx.xx"; the
    // "/" sits between them as a caption.
    c.caption(r, 0, latin(caption))
        .value(r, 1, latin(version), QStringLiteral("V xx.xx"))
        .caption(r, 2, QStringLiteral("/"))
        .value(r, 3, latin(date), QStringLiteral("xx.xx"));
}

PanelLayout btddLayout() {
    Cells c(QStringLiteral("Group_Version_BTDD"));
    // DD1 on row 0, DD2 on row 1.
    versionRow(c, 0, "DD1", "Label_BTVersion_DD1", "Label_BTDate_DD1");
    versionRow(c, 1, "DD2", "Label_BTVersion_DD2", "Label_BTDate_DD2");
    return c.done();
}

PanelLayout evVersionLayout() {
    Cells c(QStringLiteral("Group_Version_EV"));
    versionRow(c, 0, "EV", "Label_Version_EV", "Label_Date_EV");
    return c.done();
}

PanelLayout loadLayout(int channel) {
    // The channel number is appended to the group and every label: channel 2 gives
    // Group_LoadPower2 and Label_Vload2 .. Label_PFload2.
    const QString n = QString::number(channel);
    Cells c(QStringLiteral("Group_LoadPower") + n);
    const char *const captions[] = {"Voltage", "Current", "Power", "Freq", "PF"};
    const char *const labels[] = {"Label_Vload", "Label_Iload", "Label_Pload", "Label_Fload", "Label_PFload"};
    for (int r = 0; r < 5; ++r)
        c.caption(r, 0, latin(captions[r])).value(r, 1, latin(labels[r]) + n);
    return c.done();
}

PanelLayout meterLayout() {
    Cells c(QStringLiteral("Group_PowerMeterInfo"));
    // Item values are the IDs as numbers, 252..254, so the combo writes the ID itself; this row
    // has no value label.
    ChoiceTable ids;
    for (const QString &id : MeterIds())
        ids.push_back({id.toInt(), id});
    c.caption(0, 0, QStringLiteral("Serial Number"))
        .value(0, 1, QStringLiteral("Label_PowerMeter_SN"))
        .caption(1, 0, QStringLiteral("FW Version"))
        .value(1, 1, QStringLiteral("Label_PowerMeter_FW_Version"))
        .caption(2, 0, QStringLiteral("FW Date Code"))
        .value(2, 1, QStringLiteral("Label_PowerMeter_FW_Date"))
        .caption(3, 0, QStringLiteral("Meter ID"))
        .combo(3, 1, QStringLiteral("Combo_PowerMeter_ID"), ids);
    return c.done();
}

PanelLayout rippleLayout() {
    Cells c(QStringLiteral("Group_RippleControl"));
    // Each gain shows its value in column 1 and takes a new one in column 2.
    c.caption(0, 0, QStringLiteral("Adjust gain"))
        .value(0, 1, QStringLiteral("Label_RippleAdjustGain"))
        .edit(0, 2, QStringLiteral("Edit_RippleAdjustGain"))
        .caption(1, 0, QStringLiteral("Phase gain"))
        .value(1, 1, QStringLiteral("Label_RipplePhaseGain"))
        .edit(1, 2, QStringLiteral("Edit_RipplePhaseGain"));
    return c.done();
}

PanelLayout maravelTestLayout() {
    // Labels Label_MaravelType .. Label_MaravelTime.
    return rows("Group_MaravelTest",
                {{"Type", "Type"}, {"SN", "SN"}, {"SAP", "SAP"}, {"Date", "Date"}, {"Time", "Time"}},
                QStringLiteral("Label_Maravel"));
}

// A legacy measurement panel: "Actual" and "Average" columns, fixed units.
PanelLayout maravelLayout(const char *panel, const char *const quantities[4], const char *const units[4],
                          const char *lastCaption, int k) {
    Cells c(latin(panel));
    // Row 0 carries only the column headings; quantities r = 0..3 take grid rows 1..4, so
    // quantities and units must each hold four entries.
    c.caption(0, 1, QStringLiteral("Actual")).caption(0, 2, QStringLiteral("Average"));
    const char *const captions[] = {"Voltage", "Current", "Power", lastCaption};
    const QString n = QString::number(k);
    for (int r = 0; r < 4; ++r) {
        // For k = 1 and quantity "Vdc": Label_MaravelVdcActual1 and Label_MaravelVdcAve1, with "V"
        // as a caption in column 3.
        const QString q = QStringLiteral("Label_Maravel") + latin(quantities[r]);
        c.caption(r + 1, 0, latin(captions[r]))
            .value(r + 1, 1, q + "Actual" + n)
            .value(r + 1, 2, q + "Ave" + n)
            .caption(r + 1, 3, latin(units[r]));
    }
    return c.done();
}

} // namespace

const std::vector<TimeWindow> &TimeWindows() {
    // Registers 25635..25645 in steps of two; Row is the window's first row inside its box (0, 2,
    // 4). btCtrlLayout does not use the List names.
    static const std::vector<TimeWindow> windows = {
        {25635, "Group_BT_Charge", "Label_BT_Charge_T1", "Btn_BTChargeT1", "List_BTC_T1", 0},
        {25637, "Group_BT_Charge", "Label_BT_Charge_T2", "Btn_BTChargeT2", "List_BTC_T2", 2},
        {25639, "Group_BT_Charge", "Label_BT_Charge_T3", "Btn_BTChargeT3", "List_BTC_T3", 4},
        {25641, "Group_BT_DCHG", "Label_BT_DCHG_T1", "Btn_BTDCHGT1", "List_BTDCHG_T1", 0},
        {25643, "Group_BT_DCHG", "Label_BT_DCHG_T2", "Btn_BTDCHGT2", "List_BTDCHG_T2", 2},
        {25645, "Group_BT_DCHG", "Label_BT_DCHG_T3", "Btn_BTDCHGT3", "List_BTDCHG_T3", 4},
    };
    return windows;
}

const ChoiceTable &BatteryModesRead() {
    // The decode table for a read mode, words 0..8.
    static const ChoiceTable modes = {{0, "Standby"},         {1, "Selfconsumption"}, {2, "Peak Cut"},
                                      {3, "Selling First"},   {4, "Charge First"},    {5, "Discharge First"},
                                      {6, "Without Battery"}, {7, "Maintenance"},     {8, "Standalone"}};
    return modes;
}

const ChoiceTable &BatteryModesWritten() {
    // Only modes 1..6 are offered for writing, with the number in each item's text; 0, 7 and 8 can
    // be shown but not chosen.
    static const ChoiceTable modes = {{1, "1: Selfconsumption"}, {2, "2: Peak Cut"},
                                      {3, "3: Selling First"},   {4, "4: Charge First"},
                                      {5, "5: Discharge First"}, {6, "6: Without Battery"}};
    return modes;
}

const QStringList &MeterIds() {
    static const QStringList ids = {QStringLiteral("252"), QStringLiteral("253"), QStringLiteral("254")};
    return ids;
}

std::vector<PanelLayout> Family3Layouts() {
    // Dc panels end with isolation in MOhm, ac panels with frequency in Hz; each array gives
    // maravelLayout its four entries.
    static const char *const dc[] = {"Vdc", "Idc", "Pdc", "Iso"};
    static const char *const dcUnits[] = {"V", "A", "W", "MOhm"};
    static const char *const ac[] = {"Vac", "Iac", "Pac", "Fac"};
    static const char *const acUnits[] = {"V", "A", "W", "Hz"};
    // 22 layouts in a fixed order, rebuilt on every call; unlike the tables above, the vector is
    // not cached.
    std::vector<PanelLayout> l = {btCtrlLayout(),
                                  subsidyLayout(),
                                  btInfoLayout(),
                                  moduleLayout(1),
                                  moduleLayout(2),
                                  vt70Layout(),
                                  dcbLayout(true),
                                  dcbLayout(false),
                                  btddLayout(),
                                  evVersionLayout(),
                                  rows("Group_Information_EV", {{"Voltage", "Label_EVInformation_Volt"},
                                                                {"Current", "Label_EVInformation_Curr"},
                                                                {"Power", "Label_EVInformation_Power"}}),
                                  loadLayout(1),
                                  loadLayout(2),
                                  meterLayout(),
                                  rows("Group_DcRelayAccTimes", {{"P1 Times", "Label_DCRelayTimesP1"},
                                                                 {"N1 Times", "Label_DCRelayTimesN1"},
                                                                 {"P2 Times", "Label_DCRelayTimesP2"},
                                                                 {"N2 Times", "Label_DCRelayTimesN2"}}),
                                  rippleLayout(),
                                  maravelTestLayout(),
                                  maravelLayout("Group_MaravelDc1", dc, dcUnits, "Isolation", 1),
                                  maravelLayout("Group_MaravelDc2", dc, dcUnits, "Isolation", 2),
                                  maravelLayout("Group_MaravelAc1", ac, acUnits, "Frequency", 1),
                                  maravelLayout("Group_MaravelAc2", ac, acUnits, "Frequency", 2),
                                  maravelLayout("Group_MaravelAc3", ac, acUnits, "Frequency", 3)};
    return l;
}

} // namespace hvn
