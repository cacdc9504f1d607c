/*
 * Describes, as grids of cells, where each service panel's controls go. Each layout is keyed by
 * its panel's object name, and the control names it gives are the ones the service page, its
 * writers and the energy clone look up later. The ADC pages, the gain channel names and the gain
 * index items are static tables built once and shared with the service page's poll descriptions.
 * As a result, a page's label list sets both its grid row and the number of words read for it.
 * ServiceLayouts gathers the five fixed panels and the four polling panels.
 */
#include "pages/family2/service_layouts.h"

#include "layout/option_file.h"
#include "panels/panel_builders.h"

namespace hvn {

namespace {

QString latin(const char *s) {
    return QString::fromLatin1(s);
}

const char *const PollPanelNames[PollPanelCount] = {"Group_Poll01", "Group_Poll02", "Group_Poll03",
                                                    "Group_Poll04"};
const char *const CleanButtons[PollPanelCount] = {"Btn_Poll1CleanAll", "Btn_Poll2CleanAll",
                                                  "Btn_Poll3ClearAll", "Btn_Poll4ClearAll"};

QString pageTitle(int code) {
    if (code < 16)
        return QStringLiteral("Output%1(Grid)").arg(code + 1);
    if (code < 48)
        return QStringLiteral("Output%1(Out)").arg(code - 15);
    if (code < 64)
        return numbered("Input", code - 47);
    return code == 64 ? QStringLiteral("Pbus") : QStringLiteral("Nbus");
}

// Counts keep the colour of the form: named captions, not blue value labels.
Cells &count(Cells &c, int row, int col, const QString &name) {
    return c.caption(row, col, QStringLiteral("??"), false, name);
}

// One row a page: its title, then its counts under the column captions.
PanelLayout adcLayout() {
    // Row 0 holds the four column captions in columns 1..4. Page rows start at row 1, and word k's
    // label sits in column k + 1. Empty labels leave their cell out: the out pages fill only
    // Voltage and Volt(Red), and Pbus and Nbus fill only Voltage.
    Cells c(QStringLiteral("Group_ADC"));
    const char *const columns[] = {"Voltage:", "Current:", "Power:", "Volt(Red)"};
    for (int k = 0; k < 4; ++k)
        c.caption(0, k + 1, latin(columns[k]));
    int row = 1;
    for (const AdcPage &page : AdcPages()) {
        c.caption(row, 0, pageTitle(page.Code));
        for (int k = 0; k < page.Labels.size(); ++k)
            if (!page.Labels[k].isEmpty())
                count(c, row, k + 1, page.Labels[k]);
        ++row;
    }
    return c.done();
}

// Suffix names both the row's label (Label_ prefix) and its edit (Edit_ prefix). The suffixes and
// their order match GainEdits in the service page, whose writers find these controls by the same
// names and map row k to gain table word k + 1.
struct GainRow {
    const char *Suffix;
    const char *Caption;
};
const GainRow GainRows[] = {{"VoltHighGain", "Volt. High Gain"},    {"VoltBoundary", "Volt. Boundary"},
                            {"VoltLowGain", "Volt. Low Gain"},      {"CurrHighGain", "Curr. High Gain"},
                            {"CurrBoundary", "Curr. Boundary"},     {"CurrLowGain", "Curr. Low Gain"},
                            {"PowerHighGain", "Power High Gain"},   {"PowertBoundary", "Power Boundary"},
                            {"PowerLowGain", "Power Low Gain"},     {"VoltHighGainRed", "V High Gain(Red)"},
                            {"VoltBoundaryRed", "V Boundary(Red)"}, {"VoltLowGainRed", "V Low Gain(Red)"}};

PanelLayout gainLayout() {
    Cells c(QStringLiteral("Group_VIPGain"));
    c.caption(0, 0, QStringLiteral("Index:"));
    c.value(0, 1, QStringLiteral("Label_GainIndex"));
    c.combo(0, 2, QStringLiteral("Combo_GainIndex"), GainIndexItems());
    int row = 1;
    for (const GainRow &r : GainRows) {
        c.caption(row, 0, latin(r.Caption));
        c.value(row, 1, latin("Label_") + latin(r.Suffix));
        c.edit(row, 2, latin("Edit_") + latin(r.Suffix));
        ++row;
    }
    return c.done();
}

// Combo_GainSelect items carry codes 0..5 for the six inputs. Rows 2..4 hold the Low and High
// edits of Vdc, Idc and Pdc, named the way the service page's calibrationWriter builds them, for
// example Edit_GainCaliIdcHigh.
PanelLayout calibrationLayout() {
    Cells c(QStringLiteral("Group_CalibrateInput"));
    ChoiceTable inputs;
    for (int k = 0; k < 6; ++k)
        inputs.push_back({k, numbered("Input", k + 1)});
    c.caption(0, 0, QStringLiteral("Index"));
    c.combo(0, 1, QStringLiteral("Combo_GainSelect"), inputs);
    c.value(0, 2, QStringLiteral("Label_GainSelect"));
    c.caption(1, 0, QStringLiteral("Meter"));
    c.caption(1, 1, QStringLiteral("Low"));
    c.caption(1, 2, QStringLiteral("High"));
    int row = 2;
    for (const char *q : {"Vdc", "Idc", "Pdc"}) {
        c.caption(row, 0, latin(q));
        c.edit(row, 1, latin("Edit_GainCali") + latin(q) + "Low");
        c.edit(row, 2, latin("Edit_GainCali") + latin(q) + "High");
        ++row;
    }
    return c.done();
}

// Only the first row is laid out here; the service page adds List_ScGain to this panel's grid at
// row 1, across three columns.
PanelLayout stringGainLayout() {
    Cells c(QStringLiteral("Group_StringCurrentSetting"));
    c.add(cell(CellKind::Button, QStringLiteral("Btn_CheckScGain"), QStringLiteral("Check"), 0, 0));
    c.caption(0, 1, QStringLiteral("Result:"));
    c.value(0, 2, QStringLiteral("Label_ResultScGain"));
    return c.done();
}

// Btn_ReadEnergy, Btn_WriteEnergy and Label_EnergyDsp are the names EnergyClone looks up; under
// other names its buttons stay unconnected.
PanelLayout energyCloneLayout() {
    Cells c(QStringLiteral("Group_EnergyClone"));
    c.caption(0, 0, QStringLiteral("Energy Clone"), false, QStringLiteral("Label_EnergyClone"));
    c.value(0, 1, QStringLiteral("Label_EnergyDsp"));
    c.add(cell(CellKind::Button, QStringLiteral("Btn_ReadEnergy"), QStringLiteral("Read"), 1, 0));
    c.caption(1, 1, QStringLiteral("/"), false, QStringLiteral("Label318"));
    c.add(cell(CellKind::Button, QStringLiteral("Btn_WriteEnergy"), QStringLiteral("Write"), 1, 2));
    return c.done();
}

// Panel p holds poll rows p * 10 to p * 10 + 9: address edit, kind combo, value edit and value
// label in columns 0..3. The combo index (0 Coil, 1 IR, 2 HR) is what the service page reads and
// writes by. The Clean All button sits on the row after the last poll row.
PanelLayout pollLayout(int panelIndex) {
    Cells c(PollPanelName(panelIndex));
    c.caption(0, 0, QStringLiteral("Address"));
    c.caption(0, 1, QStringLiteral("Type"));
    c.caption(0, 2, QStringLiteral("Value"));
    const ChoiceTable kinds = {
        {0, QStringLiteral("Coil")}, {1, QStringLiteral("IR")}, {2, QStringLiteral("HR")}};
    for (int r = 0; r < PollRowsPerPanel; ++r) {
        const QString key = UserPollRowKey(panelIndex * PollRowsPerPanel + r);
        c.edit(r + 1, 0, "Edit_PollAddr" + key);
        c.combo(r + 1, 1, "Combo_PollType" + key, kinds);
        c.edit(r + 1, 2, "Edit_PollVal" + key);
        c.value(r + 1, 3, "Label_PollVal" + key);
    }
    c.add(cell(CellKind::Button, PollCleanButton(panelIndex), QStringLiteral("Clean All"),
               PollRowsPerPanel + 1, 0, 2));
    return c.done();
}

} // namespace

// Built once, on the first call. It holds codes 0..2 and 16..18 for the outputs, 48..59 for the
// twelve inputs, then 64, 65 and 66. The service page decodes word 0 of the gain table through it.
const ChoiceTable &GainChannelNames() {
    static const ChoiceTable names = [] {
        ChoiceTable t = {{0, "Output1"},       {1, "Output2"},       {2, "Output3"},
                         {16, "Output1(out)"}, {17, "Output2(out)"}, {18, "Output3(out)"}};
        for (int k = 0; k < 12; ++k)
            t.push_back({48 + k, numbered("Input", k + 1)});
        t.push_back({64, "Pbus"});
        t.push_back({65, "Nbus"});
        t.push_back({66, "Total Bus"});
        return t;
    }();
    return names;
}

// The combo index is not the code: index 0 writes 48, index 12 writes 0 and index 20 writes 66.
const ChoiceTable &GainIndexItems() {
    // The device's own item texts, "Inout5" and "Inout9" included.
    static const ChoiceTable items = {
        {48, "Input1"},   {49, "Input2"},  {50, "Input3"},       {51, "Input4"},       {52, "Inout5"},
        {53, "Input6"},   {54, "Input7"},  {55, "Input8"},       {56, "Inout9"},       {57, "Input10"},
        {58, "Input11"},  {59, "Input12"}, {0, "Output1"},       {1, "Output2"},       {2, "Output3"},
        {64, "Pbus"},     {65, "Nbus"},    {16, "Output1(out)"}, {17, "Output2(out)"}, {18, "Output3(out)"},
        {66, "Total Bus"}};
    return items;
}

// 20 pages in this order: codes 0..2 with four words; 16..18 with four words, of which only words
// 0 and 3 are shown; 48..59 with three words; then 64 and 65 with one word each. The service page
// reads as many words as a page has labels.
const std::vector<AdcPage> &AdcPages() {
    static const std::vector<AdcPage> pages = [] {
        std::vector<AdcPage> p;
        for (int k = 1; k <= 3; ++k) {
            const QString o = numbered("Label_Output", k);
            p.push_back({static_cast<std::uint16_t>(k - 1),
                         {o + "AdcVolt", o + "AdcCurr", o + "AdcPower", o + "AdcVRed"}});
        }
        for (int k = 1; k <= 3; ++k) {
            const QString o = numbered("Label_Output", k);
            p.push_back({static_cast<std::uint16_t>(15 + k),
                         {o + "AdcVout", QString(), QString(), o + "AdcVoutRed"}});
        }
        for (int k = 1; k <= 12; ++k) {
            const QString i = numbered("Label_Input", k);
            p.push_back({static_cast<std::uint16_t>(47 + k), {i + "AdcVolt", i + "AdcCurr", i + "AdcPower"}});
        }
        p.push_back({64, {QStringLiteral("Label_PbusAdcVolt")}});
        p.push_back({65, {QStringLiteral("Label_NbusAdcVolt")}});
        return p;
    }();
    return pages;
}

// panelIndex must lie in 0..PollPanelCount - 1, since it indexes the name table directly;
// PollCleanButton has the same rule.
QString PollPanelName(int panelIndex) {
    return latin(PollPanelNames[panelIndex]);
}

QString PollCleanButton(int panelIndex) {
    return latin(CleanButtons[panelIndex]);
}

// Nine layouts: the five fixed panels in this order, followed by polling panels 0..3.
std::vector<PanelLayout> ServiceLayouts() {
    std::vector<PanelLayout> l = {adcLayout(), gainLayout(), calibrationLayout(), stringGainLayout(),
                                  energyCloneLayout()};
    for (int p = 0; p < PollPanelCount; ++p)
        l.push_back(pollLayout(p));
    return l;
}

} // namespace hvn
