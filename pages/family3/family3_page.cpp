/*
 * Builds the page for the storage-battery family and an earlier inverter line, and ties each of
 * its poll slots to a panel description. The constructor lays out each panel's controls from
 * Family3Layouts, adds hour/minute pickers to the battery time-window boxes, sets a tooltip, and
 * only then binds the panels. Each description lists register blocks (a read kind of 3 or 4, a
 * start register, a count, and fields at offsets from that start) and writers that send control
 * values back. The time-window writers and the meter-ID checks look up widgets when they run, so
 * the pickers and controls must exist before bindPanels builds them.
 */
#include "pages/family3/family3_page.h"

#include "link/device_words.h"
#include "link/modbus.h"
#include "pages/family3/family3_layouts.h"
#include "pages/family3/time_picker.h"
#include "panels/identity_text.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRegularExpression>

namespace hvn {

namespace {

// Names in the layout tables are plain C strings; they are read as Latin-1 here before being
// joined into object names.
QString latin(const char *s) {
    return QString::fromLatin1(s);
}

// Each helper fixes the raw kind and text form passed to field. The word is an offset from the
// block's start register, and the unit defaults to none.
FieldDecode integer(const QString &label, int word, const QString &unit = {}) {
    return field(label, word, RawKind::U16, TextForm::Integer, Factor::One, unit);
}
// Reads unsigned values by default; callers pass RawKind::S16 for values that can be negative,
// such as currents and temperatures.
FieldDecode deci(const QString &label, int word, const QString &unit, RawKind raw = RawKind::U16) {
    return field(label, word, raw, TextForm::Deci, Factor::One, unit);
}
FieldDecode centi(const QString &label, int word, const QString &unit, RawKind raw = RawKind::U16) {
    return field(label, word, raw, TextForm::Centi, Factor::One, unit);
}
FieldDecode version(const QString &label, int word) {
    return field(label, word, RawKind::U16, TextForm::Version);
}
FieldDecode yearWeek(const QString &label, int word) {
    return field(label, word, RawKind::U16, TextForm::YearWeek);
}

// Takes the writer by value and returns the copy, so one call can build a writer and set its red
// label together.
ControlWriter withRed(ControlWriter w, const QString &red) {
    w.RedLabel = red;
    return w;
}

// Both bounds are inclusive. meterIdUsable accepts IDs from 1 through 254.
constexpr int MeterIdLo = 1;
constexpr int MeterIdHi = 254;

} // namespace

// Panels with no matching widget are skipped. bindPanels runs last because its writers and meter
// checks look up the pickers and the meter combo made by the earlier steps.
Family3Page::Family3Page(const PageEnv &env, QObject *parent) : PanelPage(env, parent) {
    for (const PanelLayout &l : Family3Layouts())
        if (QWidget *p = find(l.Panel))
            buildControls(l, p);
    addPickers();
    setHints();
    bindPanels();
}

// For each window, finds its group box and that box's grid layout. A missing box, or a layout that
// is not a grid, skips that window. The start picker goes in column 2 at Row and the stop picker
// one row below it. For list "List_BTC_T1", the four names are List_BTC_T1StartHour,
// List_BTC_T1StartMin, List_BTC_T1StopHour and List_BTC_T1StopMin.
void Family3Page::addPickers() {
    QStringList names;
    for (const TimeWindow &w : TimeWindows()) {
        auto *box = qobject_cast<QGroupBox *>(find(latin(w.Box)));
        auto *grid = box ? qobject_cast<QGridLayout *>(box->layout()) : nullptr;
        if (!grid)
            continue;
        const QString list = latin(w.List);
        auto *start = new TimePicker(list + "StartHour", list + "StartMin", box);
        auto *stop = new TimePicker(list + "StopHour", list + "StopMin", box);
        grid->addWidget(start, w.Row, 2);
        grid->addWidget(stop, w.Row + 1, 2);
        // Keyed by the window's start register; the pair holds the start picker first and the stop
        // picker second.
        Pickers.push_back({w.StartRegister, {start, stop}});
        names << list + "StartHour" << list + "StartMin" << list + "StopHour" << list + "StopMin";
    }
    // Registered in one call, and only for windows whose grid was found.
    useNames(names);
}

// Linear search by start register; returns null if no picker was added for it. The Set writers use
// the result directly, so each window they write needs a picker from addPickers.
TimePicker *Family3Page::picker(int startRegister, bool stop) const {
    for (const auto &p : Pickers)
        if (p.first == startRegister)
            return stop ? p.second.second : p.second.first;
    return nullptr;
}

void Family3Page::buildControls(const PanelLayout &layout, QWidget *panel) {
    BuildPanelControls(layout, panel);
    // After the generic build, only a panel that holds the meter-ID combo gets the extra setup
    // below; any other panel returns here.
    auto *ids = panel->findChild<QComboBox *>(QStringLiteral("Combo_PowerMeter_ID"));
    if (!ids)
        return;
    // Made editable with its panel: an edit made later would stand last in the window's focus chain, and
    // Shift+Tab coming back would pass through it to the combo, skipping every control made in between.
    ids->setEditable(true);
    // Shows at most three items at once. The start text is the first meter ID, so MeterIds must
    // not be empty.
    ids->setMaxVisibleItems(3);
    ids->setEditText(MeterIds().front());
}

// Only sets the hint text; the SOC edit's writer does not check this range.
void Family3Page::setHints() {
    if (QWidget *w = find(QStringLiteral("Edit_SOC_Limit")))
        w->setToolTip(QStringLiteral("0~70%"));
}

// The two battery modules, the master and slave boards and the two load channels each share one
// builder and differ only by its argument.
void Family3Page::bindPanels() {
    addItem(PollSlot::BT_Info, btInfoDescription());
    addItem(PollSlot::BT_CTRL, btCtrlDescription());
    addItem(PollSlot::Subsidy, subsidyDescription());
    addItem(PollSlot::BT_Module1, moduleDescription(1));
    addItem(PollSlot::BT_Module2, moduleDescription(2));
    addItem(PollSlot::Vt70Info, vt70Description());
    addItem(PollSlot::MasterDCB, dcbDescription(true));
    addItem(PollSlot::SlaveDCB, dcbDescription(false));
    addItem(PollSlot::Version_BTDD, btddDescription());
    addItem(PollSlot::Version_EV, evVersionDescription());
    addItem(PollSlot::Information_EV, evInfoDescription());
    addItem(PollSlot::LoadPower1, loadDescription(1));
    addItem(PollSlot::LoadPower2, loadDescription(2));
    addItem(PollSlot::PowerMeterInfo, meterDescription());
    addItem(PollSlot::DcRelayAccTimes, relayTimesDescription());
    addItem(PollSlot::RippleControl, rippleDescription());
    using F = LegacyForm;
    // Each legacy row gives two numbers, a label and the form its value takes. The rows go to
    // legacyDescription, which reads them through LegacyReader instead of register blocks.
    addItem(PollSlot::MaravelTest,
            legacyDescription("Group_MaravelTest", "Maravel...",
                              {{0, 0, QStringLiteral("Label_MaravelType"), F::TypeText},
                               {0, 1, QStringLiteral("Label_MaravelSN"), F::Text},
                               {0, 9, QStringLiteral("Label_MaravelSAP"), F::Text},
                               {0, 32, QStringLiteral("Label_MaravelDate"), F::Date},
                               {0, 33, QStringLiteral("Label_MaravelTime"), F::Time}}));
    addItem(PollSlot::MaravelDc1,
            legacyDescription("Group_MaravelDc1", "Dc1...",
                              {{16, 2, QStringLiteral("Label_MaravelVdcActual1"), F::Number},
                               {16, 1, QStringLiteral("Label_MaravelIdcActual1"), F::Deci},
                               {16, 3, QStringLiteral("Label_MaravelPdcActual1"), F::Number},
                               {16, 12, QStringLiteral("Label_MaravelIsoActual1"), F::Number}}));
    addItem(PollSlot::MaravelDc2,
            legacyDescription("Group_MaravelDc2", "Dc2...",
                              {{16, 5, QStringLiteral("Label_MaravelVdcActual2"), F::Number},
                               {16, 4, QStringLiteral("Label_MaravelIdcActual2"), F::Deci},
                               {16, 6, QStringLiteral("Label_MaravelPdcActual2"), F::Number},
                               {16, 13, QStringLiteral("Label_MaravelIsoActual2"), F::Number}}));
    addItem(PollSlot::MaravelAc1,
            legacyDescription("Group_MaravelAc1", "Ac1...",
                              {{16, 7, QStringLiteral("Label_MaravelVacActual1"), F::Number},
                               {16, 8, QStringLiteral("Label_MaravelIacActual1"), F::Deci},
                               {16, 9, QStringLiteral("Label_MaravelPacActual1"), F::Number},
                               {16, 10, QStringLiteral("Label_MaravelFacActual1"), F::Number}}));
}

// ---- battery control and subsidy

PanelDescription Family3Page::btCtrlDescription() {
    // Three read blocks are built. The limits block starts at 25617, so offsets 0, 3 and 4 read
    // 25617, 25620 and 25621. These are the same registers the SOC, peak-cut and breaker edits
    // write below.
    PanelDescription p = panel({QStringLiteral("Group_BT_CTRL")}, QStringLiteral("BT CTRL..."));
    const QString soc = QStringLiteral("Label_SOC_Limit");
    const QString peak = QStringLiteral("Label_Peak_Cut_Power");
    const QString breaker = QStringLiteral("Label_ExtAcBreakerCap");
    const QString mode = QStringLiteral("Label_BT_CtrlMode");
    RegisterBlock limits =
        block(3, 25617, 5, {integer(soc, 0, " %"), integer(peak, 3, " kW"), integer(breaker, 4, " A")});
    limits.BlueAfterValid = {breaker};
    p.Blocks.push_back(limits);
    // Read through the table of reported modes, but written through a different table; the header
    // notes that the combo writes item + 1.
    RegisterBlock modeBlock = block(3, 25627, 1, {choiceField(mode, 0, BatteryModesRead())});
    modeBlock.BlueAfterValid = {mode};
    p.Blocks.push_back(modeBlock);
    // Starts with no fields; the loop adds two per time window. The SOC and peak labels are listed
    // in this block's BlueAfterValid, not in the limits block's.
    RegisterBlock windows = block(3, 25635, 12);
    windows.BlueAfterValid = {soc, peak};
    for (const TimeWindow &w : TimeWindows()) {
        // k is the window's offset inside the block. For start register 25637, k is 2: the Start
        // label reads offset 2 (25637) and the Stop label reads offset 3 (25638).
        int k = w.StartRegister - 25635;
        for (const char *end : {"Start", "Stop"}) {
            const QString label = latin(w.Label) + latin(end);
            windows.Fields.push_back(field(label, k++, RawKind::U16, TextForm::HourMinute));
            windows.BlueAfterValid << label;
        }
    }
    p.Blocks.push_back(windows);

    ControlWriter modeWriter =
        withRed(comboWriter(QStringLiteral("Combo_BT_CtrlMode"), 25627, BatteryModesWritten()), mode);
    p.Writers.push_back(modeWriter);
    p.Writers.push_back(intWriter(QStringLiteral("Edit_SOC_Limit"), 25617, Factor::One, soc));
    p.Writers.push_back(intWriter(QStringLiteral("Edit_Peak_Cut_Power"), 25620, Factor::One, peak));
    p.Writers.push_back(intWriter(QStringLiteral("Edit_ExtAcBreakerCap"), 25621, Factor::One, breaker));
    for (const TimeWindow &w : TimeWindows()) {
        const QString start = latin(w.Label) + "Start";
        const QString stop = latin(w.Label) + "Stop";
        // Set writes a register pair at the window's start register. The first word comes from the
        // start picker and the second from the stop picker. Start and stop are the red labels for
        // the two words.
        ControlWriter set = commandWriter(latin(w.Button) + "Set", Trigger::Click,
                                          PendingCommandCode::WriteRegisterPair, start);
        set.SetsAddress = true;
        set.Address = w.StartRegister;
        set.From = ValueFrom::Computed;
        // The lambdas capture the register rather than a picker pointer, so the picker is looked
        // up again at each click.
        set.Compute = [this, r = w.StartRegister] { return picker(r, false)->word(); };
        set.Value2 = [this, r = w.StartRegister] { return picker(r, true)->word(); };
        set.RedLabel2 = stop;
        p.Writers.push_back(set);
        // Copied from Set, so Clear keeps the address, trigger, command code and both red labels.
        // Only the control name and the two values change.
        ControlWriter clear = set;
        clear.Control = latin(w.Button) + "Clear";
        clear.From = ValueFrom::Fixed;
        clear.Fixed = EmptyTimeSlot;
        // Cleared because From is now Fixed; both words of the pair become EmptyTimeSlot.
        clear.Compute = nullptr;
        clear.Value2 = [] { return EmptyTimeSlot; };
        p.Writers.push_back(clear);
    }
    return p;
}

// Reads three registers from 25632: mode at offset 0, PV capacity at 1 and feed-in percent at 2.
// Each has a writer at the same address.
PanelDescription Family3Page::subsidyDescription() {
    PanelDescription p = panel({QStringLiteral("Group_Subsidy")}, QStringLiteral("Subsidy..."));
    const QString mode = QStringLiteral("Label_Subsidy_Mode");
    const QString pv = QStringLiteral("Label_PV_Capacity");
    const QString feedIn = QStringLiteral("Label_Feedin_Percent");
    RegisterBlock b =
        block(3, 25632, 3,
              {choiceField(mode, 0, {{0, "OFF"}, {1, "ON"}}), deci(pv, 1, " KWh"), integer(feedIn, 2, " %")});
    b.BlueAlways = {mode, pv, feedIn};
    p.Blocks.push_back(b);
    // Unlike the battery-mode writer, this combo writer is given no choice table.
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_Subsidy_Mode"), 25632), mode));
    // The PV capacity is read as Deci and written through floatWriter with 10 as its third
    // argument.
    p.Writers.push_back(floatWriter(QStringLiteral("Edit_PV_Capacity"), 25633, 10, pv));
    p.Writers.push_back(intWriter(QStringLiteral("Edit_Feedin_Percent"), 25634, Factor::One, feedIn));
    return p;
}

// ---- battery, pack and board information

PanelDescription Family3Page::btInfoDescription() {
    // Reads two input blocks and one holding block. Each field's offset counts from its block's
    // start; for example, MinT at offset 10 of 1536 is register 1546.
    PanelDescription p = panel({QStringLiteral("Group_BT_Info")}, QStringLiteral("BT Info..."));
    const QString deg = DegreeSuffix();
    // Builds label names such as Label_BT_SOC from the short name.
    auto l = [](const char *name) { return QStringLiteral("Label_BT_") + latin(name); };
    p.Blocks.push_back(
        block(4, 1536, 19,
              {integer(l("Status"), 0), deci(l("SOC"), 2, " %"), integer(l("SOH"), 3, " %"),
               integer(l("Event"), 5), integer(l("MaxVolt"), 6, " mV"), integer(l("MinVolt"), 8, " mV"),
               field(l("MaxT"), 9, RawKind::S16, TextForm::Integer, Factor::One, deg),
               field(l("MinT"), 10, RawKind::S16, TextForm::Integer, Factor::One, deg),
               deci(l("Capacity"), 13, " KWh"), integer(l("Mode"), 16), deci(l("RealSOC"), 18, " %")}));
    p.Blocks.push_back(block(4, 1564, 4,
                             {field(l("RPRPwr"), 0, RawKind::S16, TextForm::Times, Factor::Ten, " W"),
                              deci(l("Voltage"), 1, " V"), centi(l("Current"), 2, " A", RawKind::S16),
                              field(l("Power"), 3, RawKind::S16, TextForm::Times, Factor::Power, " W")}));
    p.Blocks.push_back(
        block(3, 25614, 2, {deci(l("MCCL"), 0, " A", RawKind::S16), deci(l("MDCL"), 1, " A", RawKind::S16)}));
    return p;
}

// Module 2 reads 16 registers higher than module 1. Its values start at 1616 instead of 1600, and
// its serial at 1682 instead of 1666.
PanelDescription Family3Page::moduleDescription(int module) {
    const QString n = QString::number(module);
    PanelDescription p = panel({"Group_BT_Module" + n}, "BTM" + n + "...");
    const int offset = module == 1 ? 0 : 16;
    const QString deg = DegreeSuffix();
    auto l = [&n](const char *name) { return "Label_BTM" + n + "_" + latin(name); };
    RegisterBlock values =
        block(4, static_cast<std::uint16_t>(1600 + offset), 14,
              {integer(l("Status"), 0), integer(l("Alarm"), 1), integer(l("Error"), 2),
               deci(l("SOC"), 3, " %"), deci(l("SOH"), 4, " %"), integer(l("MaxVolt"), 5, " mV"),
               integer(l("MinVolt"), 6, " mV"), centi(l("Current"), 7, " A", RawKind::S16),
               deci(l("MaxT"), 8, deg, RawKind::S16), deci(l("MinT"), 9, deg, RawKind::S16),
               integer(l("InputCap"), 12, "kWh"), integer(l("OutputCap"), 13, "kWh")});
    // The second module's serial is read only after its values answered.
    values.EndIfInvalid = module == 2;
    p.Blocks.push_back(values);
    p.Blocks.push_back(block(4, static_cast<std::uint16_t>(1666 + offset), 8, {serialField(l("SN"), 0, 16)}));
    return p;
}

// The serial comes from a read-kind 3 block, and the other values from read-kind 4 blocks. Only
// eight of the 26 registers at 31026 are shown, at offsets 0, 1, 2, 17, 18, 20, 24 and 25.
PanelDescription Family3Page::vt70Description() {
    PanelDescription p = panel({QStringLiteral("Group_Vt70Info")}, QStringLiteral("VT70..."));
    auto l = [](const char *name) { return QStringLiteral("Label_VT70_") + latin(name); };
    p.Blocks.push_back(block(3, 24832, 8, {serialField(l("SN"), 0, 16)}));
    p.Blocks.push_back(block(4, 1044, 2, {version(l("FwVersion"), 0), yearWeek(l("FwDate"), 1)}));
    p.Blocks.push_back(
        block(4, 31026, 26,
              {integer(l("WarnFlags"), 0), integer(l("AlarmFlags"), 1), integer(l("ErrorFlags"), 2),
               integer(l("SOC"), 17), integer(l("SOH"), 18), integer(l("TotalVolt"), 20),
               integer(l("MaxCellVolt"), 24), integer(l("MinCellVolt"), 25)}));
    return p;
}

// The slave board reads 128 registers above the master. For example, the master barcode is at
// 35209 and the slave barcode at 35337.
PanelDescription Family3Page::dcbDescription(bool master) {
    const QString name = master ? QStringLiteral("MasterDCB") : QStringLiteral("SlaveDCB");
    PanelDescription p =
        panel({"Group_" + name}, master ? QStringLiteral("M_DCB...") : QStringLiteral("S_DCB..."));
    const int offset = master ? 0 : 128;
    auto l = [&name](const char *field) { return "Label_" + name + "_" + latin(field); };
    // Adds the board offset and casts to the 16-bit register type block takes.
    auto at = [offset](int reg) { return static_cast<std::uint16_t>(reg + offset); };
    p.Blocks.push_back(block(4, at(35209), 8, {serialField(l("BarcodeLabel"), 0, 16)}));
    p.Blocks.push_back(
        block(4, at(35122), 3,
              {integer(l("WarnFlags"), 0), integer(l("AlarmFlags"), 1), integer(l("ErrorFlags"), 2)}));
    p.Blocks.push_back(block(4, at(35139), 22,
                             {integer(l("SOC"), 0), integer(l("SOH"), 1), integer(l("CycleCount"), 2),
                              integer(l("DCBVolt"), 3), integer(l("MaxCellVolt"), 7),
                              integer(l("MinCellVolt"), 8), integer(l("MaxCellTemper"), 14),
                              integer(l("MinCellTemper"), 15), integer(l("OutputCapacity"), 21)}));
    return p;
}

// ---- DC/DC and EV versions, EV values, load channels, meter, relay counters, ripple gains

PanelDescription Family3Page::btddDescription() {
    // Two version/date pairs from four consecutive input registers starting at 1792, one pair for
    // each DC/DC stage label.
    PanelDescription p = panel({QStringLiteral("Group_Version_BTDD")}, QStringLiteral("DD Ver..."));
    p.Blocks.push_back(block(4, 1792, 4,
                             {version(QStringLiteral("Label_BTVersion_DD1"), 0),
                              yearWeek(QStringLiteral("Label_BTDate_DD1"), 1),
                              version(QStringLiteral("Label_BTVersion_DD2"), 2),
                              yearWeek(QStringLiteral("Label_BTDate_DD2"), 3)}));
    return p;
}

// A version word at 1808 and its year-week date at 1809.
PanelDescription Family3Page::evVersionDescription() {
    PanelDescription p = panel({QStringLiteral("Group_Version_EV")}, QStringLiteral("EV Ver..."));
    p.Blocks.push_back(block(
        4, 1808, 2,
        {version(QStringLiteral("Label_Version_EV"), 0), yearWeek(QStringLiteral("Label_Date_EV"), 1)}));
    return p;
}

PanelDescription Family3Page::evInfoDescription() {
    PanelDescription p = panel({QStringLiteral("Group_Information_EV")}, QStringLiteral("EV Info..."));
    // Voltage is unsigned and scaled by Ten, current is signed and scaled by Hundred, and power is
    // a signed plain integer.
    p.Blocks.push_back(block(4, 1811, 3,
                             {field(QStringLiteral("Label_EVInformation_Volt"), 0, RawKind::U16,
                                    TextForm::Scaled, Factor::Ten, " V"),
                              field(QStringLiteral("Label_EVInformation_Curr"), 1, RawKind::S16,
                                    TextForm::Scaled, Factor::Hundred, " A"),
                              field(QStringLiteral("Label_EVInformation_Power"), 2, RawKind::S16,
                                    TextForm::Integer, Factor::One, " W")}));
    return p;
}

PanelDescription Family3Page::loadDescription(int channel) {
    const QString n = QString::number(channel);
    // Channel 1 reads page 32 and channel 2 reads page 33. Fields start at offset 1, so offset 0
    // of the five words is not shown.
    PanelDescription p = panel({"Group_LoadPower" + n}, "Load" + n + "...");
    // Page 32 or 33 of the window behind 800; taken only when the window echoes the page.
    p.Blocks.push_back(paged(static_cast<std::uint16_t>(31 + channel), 5,
                             {deci("Label_Vload" + n, 1, " V"), centi("Label_Iload" + n, 2, " A"),
                              integer("Label_Pload" + n, 3, " W"), centi("Label_Fload" + n, 4, " Hz")}));
    return p;
}

// Accepts one to three digits with optional spaces around them, then checks the 1 to 254 range. "
// 12 " gives 12 and passes. "0", "255", "1a" and empty text all fail. A missing combo also fails.
bool Family3Page::meterIdUsable() const {
    const auto *ids = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_PowerMeter_ID")));
    if (!ids)
        return false;
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d{1,3}\\s*$"));
    const QString text = ids->currentText();
    if (!whole.match(text).hasMatch())
        return false;
    const int id = text.trimmed().toInt();
    return id >= MeterIdLo && id <= MeterIdHi;
}

// Sets the combo's text colour to the default palette's text colour when the ID is usable, and to
// red otherwise. Does nothing if the combo is missing.
void Family3Page::markMeterId() {
    auto *ids = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_PowerMeter_ID")));
    if (!ids)
        return;
    QPalette pal = ids->palette();
    pal.setColor(QPalette::Text, meterIdUsable() ? QPalette().color(QPalette::Text) : QColor(Qt::red));
    ids->setPalette(pal);
}

// Runs markMeterId as the panel's Before hook. Both blocks share one When predicate, so neither is
// read while the typed meter ID fails meterIdUsable.
PanelDescription Family3Page::meterDescription() {
    PanelDescription p = panel({QStringLiteral("Group_PowerMeterInfo")}, QStringLiteral("Meter..."));
    p.Before = [this] { markMeterId(); };
    // Seven registers from 3072, shown as a serial of up to 14 characters.
    RegisterBlock serial = block(3, 3072, 7, {serialField(QStringLiteral("Label_PowerMeter_SN"), 0, 14)});
    serial.When = [this] { return meterIdUsable(); };
    p.Blocks.push_back(serial);
    RegisterBlock firmware = block(4, 258, 2,
                                   {version(QStringLiteral("Label_PowerMeter_FW_Version"), 0),
                                    yearWeek(QStringLiteral("Label_PowerMeter_FW_Date"), 1)});
    // Copies the same lambda, so both blocks check the current combo text each time.
    firmware.When = serial.When;
    p.Blocks.push_back(firmware);
    return p;
}

// Four signed 32-bit counters fill eight registers from 23050. Counter k sits at offset 2k, so P1
// is at 0, N1 at 2, P2 at 4 and N2 at 6.
PanelDescription Family3Page::relayTimesDescription() {
    PanelDescription p = panel({QStringLiteral("Group_DcRelayAccTimes")}, QStringLiteral("DC Relay..."));
    RegisterBlock b = block(4, 23050, 8);
    const char *const names[] = {"P1", "N1", "P2", "N2"};
    for (int k = 0; k < 4; ++k)
        b.Fields.push_back(
            field(QStringLiteral("Label_DCRelayTimes") + latin(names[k]), 2 * k, RawKind::S32));
    p.Blocks.push_back(b);
    return p;
}

// Two single-register blocks, each with a writer to the same register. The BlueAlways list on the
// second block names both labels.
PanelDescription Family3Page::rippleDescription() {
    PanelDescription p = panel({QStringLiteral("Group_RippleControl")}, QStringLiteral("Ripple..."));
    const QString adjust = QStringLiteral("Label_RippleAdjustGain");
    const QString phase = QStringLiteral("Label_RipplePhaseGain");
    p.Blocks.push_back(block(3, 33592, 1, {integer(adjust, 0)}));
    RegisterBlock b = block(3, 33585, 1, {integer(phase, 0)});
    b.BlueAlways = {adjust, phase};
    p.Blocks.push_back(b);
    p.Writers.push_back(intWriter(QStringLiteral("Edit_RippleAdjustGain"), 33592, Factor::One, adjust));
    p.Writers.push_back(intWriter(QStringLiteral("Edit_RipplePhaseGain"), 33585, Factor::One, phase));
    return p;
}

// ---- the earlier inverter line

PanelDescription Family3Page::legacyDescription(const char *panelName, const char *tag,
                                                std::vector<LegacyRow> rows) {
    // The panel name and tag come in as C strings and are converted as Latin-1.
    PanelDescription p = panel({latin(panelName)}, latin(tag));
    // Names are taken from the rows before the rows are moved into the reader; swapping these two
    // lines would read from a moved-from vector.
    useNames(LegacyNames(rows));
    // The description gets a custom reader built from the rows and the environment's root, in
    // place of register blocks.
    p.Custom = LegacyReader(std::move(rows), Env.Root);
    return p;
}

// The page is created with the given Qt parent, and its items are registered only after
// construction, once bindPanels has added them all.
Family3Page *InstallFamily3Page(const PageEnv &env, QObject *parent) {
    auto *page = new Family3Page(env, parent);
    page->registerItems();
    return page;
}

} // namespace hvn
