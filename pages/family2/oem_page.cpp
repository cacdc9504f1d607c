/*
 * Turns the OEM layouts into controls and registers one poll item per panel group. Each item is a
 * PanelDescription made of register blocks to read, fields that decode block words into named
 * labels, and writers that post control input back to the device. Reads and writes share state
 * through GridFrequency, which the set-point item's first block stores and its rows block uses;
 * through Relay, which the relay item's callback sets and which picks the relay whose blocks are
 * read; and through the selector combo itself, which chosenRelay consults at write time. Items are
 * added in the constructor, and InstallOemPage calls registerItems after construction.
 */
#include "pages/family2/oem_page.h"

#include "link/device_words.h"
#include "link/modbus.h"
#include "pages/family2/family2_layouts.h"
#include "pages/family2/japan_writers.h"
#include "pages/family2/oem_layouts.h"
#include "panels/group_panel.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"
#include "panels/shown_from.h"
#include "panels/value_label.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace hvn {

namespace {

QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Relay r's registers start at 52738 + 12r, and its fault-mask word sits 10 above that: 52748 for
// relay 1 and 52760 for relay 2.
constexpr int RelayBase = 52738;
constexpr int RelayStride = 12; // relay 2's registers are relay 1's + 12
constexpr int RelayMaskOffset = 10;

FieldDecode hoursMinutes(const QString &label, int word, RawKind raw, const QString &hours,
                         const QString &minutes) {
    FieldDecode f = field(label, word, raw, TextForm::HoursMinutes, Factor::One, hours);
    f.Unit2 = minutes;
    return f;
}

// Both users pass a MaxOf of 4: the Vdc block is five words with the AC maximum at word 4, and the
// temperature block is exactly four words.
FieldDecode largest(const QString &label, int word, RawKind raw, TextForm form) {
    FieldDecode f = field(label, word, raw, form);
    f.MaxOf = 4;
    return f;
}

// (word + add) / divide, then shown in units of 10^-decimals.
FieldDecode cut(const QString &label, int word, RawKind raw, std::int64_t add, std::int64_t divide,
                std::int64_t step, int decimals) {
    // For example, Label_QZR_EnergyToday uses add 5, divide 10, step 1 and one decimal, so a raw
    // 1234 becomes (1234 + 5) / 10 = 123, shown as 12.3.
    FieldDecode f = linearField(label, word, 0, step, decimals);
    f.Raw = raw;
    f.Linear.Add = add;
    f.Linear.Divide = divide;
    return f;
}

// Divides the word by 10 with no rounding offset and shows one decimal, so a raw frequency of 6000
// becomes 600, shown as 60.0.
FieldDecode tenthsCut(const QString &label, int word) {
    return cut(label, word, RawKind::U16, 0, 10, 1, 1);
}

// The label shows text for 0 and keeps the value's other text.
FieldDecode zeroText(const QString &label, int word, const QString &text) {
    return choiceField(label, word, {{0, text}});
}

// Power factor codes: 0 OFF, 1..21 0.80..1.00, 22..41 -0.99..-0.80; others keep the text.
ChoiceTable powerFactorChoices() {
    // Examples: v = 1 gives DecimalText(80, 2), shown as 0.80; v = 21 gives 1.00; v = 22 gives
    // −99, shown as −0.99; v = 41 gives −0.80.
    ChoiceTable t = {{0, QStringLiteral("OFF")}};
    for (int v = 1; v <= 21; ++v)
        t.push_back({v, DecimalText(79 + v, 2)});
    for (int v = 22; v <= 41; ++v)
        t.push_back({v, DecimalText(v - 121, 2)});
    return t;
}

// An addWord of −1 leaves the field on its own word. Only the line-to-line fields pass a second
// word, whose value is summed with the first.
FieldDecode meterField(const QString &label, int word, RawKind raw, Factor divisor, const QString &unit,
                       int addWord = -1) {
    FieldDecode f = field(label, word, raw, TextForm::Scaled, divisor, unit);
    f.AddWord = addWord;
    return f;
}

// Reads power as a 32-bit sign-magnitude value across two words and shows it as whole watts.
FieldDecode meterPower(const QString &label, int word, int addWord = -1) {
    FieldDecode f = field(label, word, RawKind::SignMagnitude32, TextForm::Integer, Factor::One, " W");
    f.AddWord = addWord;
    return f;
}

// A coil of 1 checks the ON radio and 0 checks the OFF radio. coil is an index inside the block,
// so MPPT n passes n − 1.
FieldDecode coilRadios(int coil, const QString &on, const QString &off) {
    FieldDecode f = radioField(coil, {{1, on}, {0, off}});
    f.Raw = RawKind::Coil;
    return f;
}

void addAll(std::vector<ControlWriter> &to, std::vector<ControlWriter> from) {
    for (ControlWriter &w : from)
        to.push_back(std::move(w));
}

std::vector<ControlWriter> coilPairWriters(const QString &on, const QString &off, std::int32_t coil) {
    // 0xFF00 and 0 are the Modbus single-coil ON and OFF values.
    return {coilWriter(on, coil, 0xFF00), coilWriter(off, coil, 0)};
}

// Lists every label the two relay blocks fill; it serves as their BlueAlways list.
QStringList relayValueLabels() {
    return {"Label_MultiRelay1", "Label_Relay1_FEW1", "Label_Relay1_FEW2",    "Label_Relay1_FEW3",
            "Label_PowerPro1",   "Label_RelayOP1",    "Label_RelayDuration1", "Label_RelayMD1",
            "Label_Relay1Temp1", "Label_Relay1Temp2"};
}

} // namespace

OemPage::OemPage(const PageEnv &env, QObject *parent) : PanelPage(env, parent) {
    for (const PanelLayout &l : OemLayouts()) {
        // A layout whose panel is not on this page is skipped, so no controls or face are built
        // for it.
        QWidget *panel = find(l.Panel);
        if (!panel)
            continue;
        BuildPanelControls(l, panel);
        UseJapaneseFace(panel);
    }
    // The title labels stand on the title strip in place of the painted caption.
    for (const char *name : {"Group_CorvaniMM", "Group_QZR_Energy", "Group_QZR_ThermalEvent",
                             "Group_QZR_OpvEvent", "Group_QZR_VinEvent", "Group_QZR_OpvloEvent"})
        if (auto *p = qobject_cast<GroupPanel *>(find(QLatin1String(name))))
            p->setCaption(QString());
    // QComboBox::activated fires only on a user choice, so the poll callback's setCurrentIndex(0)
    // never reaches relayChosen.
    if (auto *relay = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_SelectRelay"))))
        connect(relay, &QComboBox::activated, this, [this] { relayChosen(); });

    addItem(PollSlot::CorvaniMM, monitorDescription());
    const PollSlot historySlots[] = {PollSlot::QZR_ThermalEvent, PollSlot::QZR_OpvEvent,
                                     PollSlot::QZR_VinEvent, PollSlot::QZR_OpvloEvent};
    // historySlots and HistoryPanels both have four entries in the same order, and index i pairs
    // panel i with slot i.
    for (std::size_t i = 0; i < HistoryPanels().size(); ++i) {
        const HistoryPanel &h = HistoryPanels()[i];
        PanelDescription d = panel({QLatin1String(h.Panel)}, QLatin1String(h.Tag));
        std::vector<FieldDecode> fields;
        for (int k = 0; k < 16; ++k) {
            // Record k takes three words: a 32-bit start time at words 3k and 3k + 1, then a
            // duration at 3k + 2. So 16 records fill the 48 words read from h.Base, and k = 15
            // uses words 45 to 47.
            fields.push_back(field(HistoryStartLabel(h, k), 3 * k, RawKind::U32, TextForm::DeviceTime));
            fields.push_back(
                field(HistoryDurationLabel(h, k), 3 * k + 2, RawKind::U16, TextForm::ClockDuration));
        }
        d.Blocks.push_back(block(4, static_cast<std::uint16_t>(h.Base), 48, std::move(fields)));
        useNames({QLatin1String(h.Title)});
        addItem(historySlots[i], std::move(d));
    }
    addItem(PollSlot::QZR_SetPoint, setPointDescription());
    addItem(PollSlot::QZR_Energy, energyDescription());
    addItem(PollSlot::InternalMeterPhase, meterDescription());
    addItem(PollSlot::RelayFunction1, relayDescription(), [this](std::int32_t index) {
        auto *relay = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_SelectRelay")));
        // When nothing is chosen yet, relay 1 is selected. KeepNotReadLook is applied before the
        // change, and the blocker keeps the index change from emitting signals.
        if (relay && relay->currentIndex() < 0) {
            KeepNotReadLook(relay, ReadItems);
            const QSignalBlocker block(relay);
            relay->setCurrentIndex(0);
            index = 0;
        }
        // Also after a device change, which marks the labels unread.
        if (relay)
            SetLabelText(find(QStringLiteral("Label_SelectRelay")), relay->currentText());
        // Index 1 means relay 2 and any other index means relay 1. The When checks of the relay
        // blocks read this member, so the next poll fetches the relay chosen here.
        Relay = index == 1 ? 1 : 0;
    });
    addItem(PollSlot::Factory, factoryDescription());
    addItem(PollSlot::K9MSetting, k9mDescription());
    addItem(PollSlot::MPPTSwitch, mpptDescription());
}

int OemPage::chosenRelay() const {
    // Reads the combo itself rather than Relay, so writers address the relay on screen even before
    // a poll has updated Relay. A missing combo or any index other than 1 gives relay 1.
    const auto *relay = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_SelectRelay")));
    return relay && relay->currentIndex() == 1 ? 1 : 0;
}

void OemPage::relayChosen() {
    const auto *relay = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_SelectRelay")));
    // Relay is not changed here; only the poll callback sets it.
    if (!relay || relay->currentIndex() < 0)
        return;
    SetLabelText(find(QStringLiteral("Label_SelectRelay")), relay->currentText());
    // The mask shown is the other relay's until the next read: a click meanwhile must post nothing. The
    // word goes for the device a click would be for and the one the boxes show, never for the meter's ID
    // that the power-meter item may have addressed.
    if (!Env.Cache)
        return;
    // For example, choosing Relay 2 gives 52738 + 12 + 10 = 52760.
    const auto reg = static_cast<std::uint16_t>(RelayBase + RelayStride * chosenRelay() + RelayMaskOffset);
    const std::optional<std::uint8_t> target = Env.PressTarget ? Env.PressTarget() : std::nullopt;
    // Both the press target and the ID the check boxes were read from can be present; the word is
    // dropped for each one that is.
    for (const std::optional<std::uint8_t> id :
         {target, ReadFrom(find(QStringLiteral("Check_Relay1AllError")))})
        if (id)
            Env.Cache->drop(reg, *id);
}

PanelDescription OemPage::monitorDescription() {
    PanelDescription d = panel({"Group_CorvaniMM"}, QStringLiteral("Monitor..."));
    d.Blocks.push_back(
        block(4, 53254, 2, {hoursMinutes("Label_QZR_OutputTime", 0, RawKind::S32, " Hour ", " Min.")}));
    d.Blocks.push_back(
        block(4, 55808, 2, {field("Label_QZR_StartTime", 0, RawKind::U16, TextForm::DateHighFirst)}));
    // MaxOf covers Vdc from word 0; Vac is the fifth word, at offset 4.
    d.Blocks.push_back(block(4, 1114, 5,
                             {largest("Label_QZR_VdcMax", 0, RawKind::U16, TextForm::Deci),
                              field("Label_QZR_VacMax", 4, RawKind::U16, TextForm::Deci)}));
    d.Blocks.push_back(block(4, 1152, 4, {largest("Label_QZR_TempMax", 0, RawKind::S16, TextForm::Integer)}));
    // The registers run DSP, redundant, communication at words 0, 2 and 4, while the layout lists
    // these rows in a different order.
    d.Blocks.push_back(block(4, 1040, 6,
                             {field("Label_QZR_DspMCU", 0, RawKind::U16, TextForm::ProcessorVersion),
                              field("Label_QZR_RedMCU", 2, RawKind::U16, TextForm::ProcessorVersion),
                              field("Label_QZR_CommMCU", 4, RawKind::U16, TextForm::ProcessorVersion)}));
    useNames({"Label_CorvaniMM"});
    return d;
}

void OemPage::showFrequencyRows(const BlockWords &w) {
    // GridFrequency is register 3332, the word the energy item decodes as AC frequency. A reading
    // of 6000 falls in the first range and 5000 in the second; 0, stored after an invalid read,
    // falls in neither.
    const int f = GridFrequency;
    int over = 0, under = 0;                  // rows of the block
    std::int64_t overBase = 0, underBase = 0; // tenths of a hertz
    if (f >= 5501 && f <= 6499) {
        // For example, in the first range with word 3 = 5, SysOFR shows 606 + 5 = 611 tenths, 61.1
        // Hz.
        over = 3, under = 4, overBase = 606, underBase = 582;
    } else if (f >= 4501 && f <= 5499) {
        over = 10, under = 11, overBase = 505, underBase = 485;
    } else {
        return; // no grid frequency to go by: both rows keep their text
    }
    SetReadText(find(QStringLiteral("Label_QZR_SysOFR")),
                DecimalText(overBase + w.word(over), 1, true) + " Hz");
    SetReadText(find(QStringLiteral("Label_QZR_SysUFR")),
                DecimalText(underBase + w.word(under), 1, true) + " Hz");
}

PanelDescription OemPage::setPointDescription() {
    PanelDescription d = panel({"Group_QZR_SetPoint"}, QStringLiteral("SetPoint..."));
    RegisterBlock frequency = block(4, 3332, 1);
    // This block is pushed ahead of the rows block and keeps its word for showFrequencyRows. An
    // invalid read resets it to 0, which leaves both frequency rows unchanged.
    frequency.OnValid = [this](const BlockWords &w) { GridFrequency = w.word(0); };
    frequency.After = [this](bool valid) {
        if (!valid)
            GridFrequency = 0;
    };
    d.Blocks.push_back(frequency);
    const QString sec = u(" 秒");
    // Word 7 gets two fields: this linear one, then zeroText, which puts OFF in place only when
    // the word is 0.
    FieldDecode suppression = linearField("Label_QZR_SysVoltDerate2", 7, 1065, 5, 1, {}, true);
    RegisterBlock rows =
        block(3, 25344, 17,
              {linearField("Label_QZR_SysOVR", 0, 110, 1, 0, " V"),
               linearField("Label_QZR_SysUVR", 1, 80, 1, 0, " V"),
               linearField("Label_QZR_OVRUVRTime", 2, 5, 5, 1, sec),
               linearField("Label_QZR_OFRUFRTime", 5, 5, 5, 1, sec),
               choiceField(
                   "Label_QZR_RecoveryTime", 6,
                   {{0, u("10 秒")}, {1, u("60 秒")}, {2, u("150 秒")}, {3, u("300 秒")}, {4, "0xAA55(Set)"}},
                   Unlisted::Text, "??"),
               suppression, zeroText("Label_QZR_SysVoltDerate2", 7, "OFF"),
               choiceField("Label_QZR_SingleOP", 8, {{0, "OFF"}, {1, "ON"}}),
               choiceField("Label_QZR_OutputDerate", 9, {{0, "0 %"}, {1, "50 %"}}),
               choiceField("Label_QZR_PowDerate", 14, powerFactorChoices()),
               choiceField("Label_QZR_SysVoltDerate1", 15, {{0, "OFF"}}, Unlisted::Number, {}),
               linearField("Label_QZR_PhaseNoEffect", 16, 85, 1, 2)});
    rows.EndIfInvalid = true;
    // SysOFR and SysUFR have no field of their own; they take words 3/4 or 10/11 of this block,
    // depending on the grid frequency.
    rows.OnValid = [this](const BlockWords &w) { showFrequencyRows(w); };
    d.Blocks.push_back(rows);
    useNames({"Label_QZR_SysOFR", "Label_QZR_SysUFR"});
    return d;
}

PanelDescription OemPage::energyDescription() {
    PanelDescription d = panel({"Group_QZR_Energy"}, QStringLiteral("Energy..."));
    std::vector<FieldDecode> dc;
    for (int n = 1; n <= 4; ++n) {
        // Input n takes words 3(n − 1) to 3(n − 1) + 2, holding voltage, current and power; input
        // 4 ends at word 11, the last of the 12 read.
        const int first = 3 * (n - 1);
        dc.push_back(field(numbered("Label_QZR_Vdc", n), first, RawKind::U16, TextForm::Deci));
        dc.push_back(tenthsCut(numbered("Label_QZR_Idc", n), first + 1));
        dc.push_back(field(numbered("Label_QZR_Pdc", n), first + 2));
    }
    d.Blocks.push_back(block(4, 3360, 12, std::move(dc)));
    // Word 1 of this AC block is not decoded. Word 4 is register 3332, which the set-point item
    // reads again as GridFrequency.
    d.Blocks.push_back(
        block(4, 3328, 5,
              {field("Label_QZR_Vac", 0, RawKind::U16, TextForm::Deci), tenthsCut("Label_QZR_Iac", 2),
               field("Label_QZR_Pac", 3), tenthsCut("Label_QZR_Fac", 4)}));
    const QString hours = u("時間"), minutes = u("分");
    // Today's energy in tenths of a kWh, rounded once; the total cut to whole kWh.
    d.Blocks.push_back(block(4, 1072, 4,
                             {cut("Label_QZR_EnergyToday", 0, RawKind::U32, 5, 10, 1, 1),
                              hoursMinutes("Label_QZR_TimeToday", 2, RawKind::U32, hours, minutes)}));
    d.Blocks.push_back(block(4, 1076, 4,
                             {cut("Label_QZR_EnergyAcc", 0, RawKind::U32, 5, 100, 10, 1),
                              hoursMinutes("Label_QZR_TimeAcc", 2, RawKind::U32, hours, minutes)}));
    useNames({"Label_QZR_Energy"});
    return d;
}

PanelDescription OemPage::meterDescription() {
    PanelDescription d =
        panel({"Group_InternalMeterPhaseU", "Group_InternalMeterPhaseW", "Group_InternalMeterPhaseUW"},
              QStringLiteral("Meter..."));
    std::vector<FieldDecode> fields;
    const struct {
        const char *Stem;
        int Offset;
    } phases[] = {{"Label_IMU_", 0}, {"Label_IMW_", 6}};
    for (const auto &p : phases) {
        const QString s = QLatin1String(p.Stem);
        const int o = p.Offset;
        fields.push_back(meterField(s + "Vac", o, RawKind::U16, Factor::Ten, " V"));
        fields.push_back(meterField(s + "Iac", o + 1, RawKind::U16, Factor::Hundred, " A"));
        fields.push_back(meterPower(s + "Pac", o + 2));
        fields.push_back(meterField(s + "Fac", o + 5, RawKind::U16, Factor::Hundred, " Hz"));
        // The energies come after the phase words: 12 + 2·o/3 gives words 12 and 14 for U (o = 0)
        // and 16 and 18 for W (o = 6).
        fields.push_back(meterField(s + "WacIn", 12 + 2 * o / 3, RawKind::S32, Factor::Ten, " kWh"));
        fields.push_back(meterField(s + "WacOut", 14 + 2 * o / 3, RawKind::S32, Factor::Ten, " kWh"));
    }
    // The line-to-line panel: sums of the two phases, the U phase's current and frequency.
    fields.push_back(meterField("Label_IMUW_Vac", 0, RawKind::U16, Factor::Ten, " V", 6));
    fields.push_back(meterField("Label_IMUW_Iac", 1, RawKind::U16, Factor::Hundred, " A"));
    fields.push_back(meterPower("Label_IMUW_Pac", 2, 8));
    fields.push_back(meterField("Label_IMUW_Fac", 5, RawKind::U16, Factor::Hundred, " Hz"));
    fields.push_back(meterField("Label_IMUW_WacIn", 12, RawKind::S32, Factor::Ten, " kWh", 16));
    fields.push_back(meterField("Label_IMUW_WacOut", 14, RawKind::S32, Factor::Ten, " kWh", 18));
    // One 20-word read feeds all three meter panels.
    RegisterBlock b = block(4, 26176, 20, std::move(fields));
    b.EndIfInvalid = true;
    d.Blocks.push_back(b);
    return d;
}

PanelDescription OemPage::relayDescription() {
    PanelDescription d = panel({"Group_RelayFunction1"}, QStringLiteral("Relay..."));
    // Both relays get blocks, but When lets only the one matching Relay be read, and both relays
    // fill the same labels.
    for (int r = 0; r <= 1; ++r) {
        const auto base = static_cast<std::uint16_t>(RelayBase + RelayStride * r);
        RegisterBlock head = block(3, base, 5,
                                   {choiceField("Label_MultiRelay1", 0,
                                                {{0, "0: Disable"},
                                                 {1, "1: Fault/Error/Warning"},
                                                 {2, "2: Power Production"},
                                                 {3, "3: External Load Control"},
                                                 {4, "4: Control External Fans"}},
                                                Unlisted::Text, "??"),
                                    field("Label_Relay1_FEW1", 1), field("Label_Relay1_FEW2", 2),
                                    field("Label_Relay1_FEW3", 3)});
        head.When = [this, r] { return Relay == r; };
        // Blue even after an unusable reply.
        head.BlueAlways = relayValueLabels();
        d.Blocks.push_back(head);
        // Holds the function settings from base + 4 to base + 10. Word 6 is the fault mask, whose
        // bits 0, 1 and 2 drive the three check boxes, the same bits the check writers toggle.
        RegisterBlock rest = block(
            3, static_cast<std::uint16_t>(base + 4), 7,
            {choiceField("Label_PowerPro1", 0, {{0, "0: Disable"}, {1, "1: Enable"}}, Unlisted::Text, "??"),
             field("Label_RelayOP1", 1, RawKind::U16, TextForm::Centi, Factor::One, " KW"),
             field("Label_RelayDuration1", 2, RawKind::U16, TextForm::Integer, Factor::One, " min"),
             field("Label_RelayMD1", 3, RawKind::U16, TextForm::Integer, Factor::One, " min"),
             field("Label_Relay1Temp1", 4, RawKind::S16, TextForm::Deci, Factor::One,
                   QString::fromUtf8(" °C")),
             radioField(6, {{1, "Check_Relay1AllError"}}, 1, 0),
             radioField(6, {{1, "Check_Relay1AllFault"}}, 1, 1),
             radioField(6, {{1, "Check_Relay1AllWarning"}}, 1, 2)});
        rest.When = [this, r] { return Relay == r; };
        rest.AfterAccepted = true;
        rest.CacheWord = 6;
        // The mask word is cached under base + 10, the register that relayChosen drops when the
        // selector changes.
        rest.CacheRegister = static_cast<std::uint16_t>(base + RelayMaskOffset);
        d.Blocks.push_back(rest);
    }
    // Each writer's register is computed at write time from the selector's relay. For example,
    // relay 2's output-power edit goes to 52738 + 12 + 5 = 52755.
    const auto at = [this](int offset) {
        return [this, offset] { return RelayBase + RelayStride * chosenRelay() + offset; };
    };
    const struct {
        const char *Control, *Label;
        int Offset;
        int Multiply; // 0: an integer edit
        bool Signed;
    } edits[] = {{"Edit_Relay1_FEW1", "Label_Relay1_FEW1", 1, 0, false},
                 {"Edit_Relay1_FEW2", "Label_Relay1_FEW2", 2, 0, false},
                 {"Edit_Relay1_FEW3", "Label_Relay1_FEW3", 3, 0, false},
                 {"Edit_RelayOP1", "Label_RelayOP1", 5, 100, false},
                 {"Edit_RelayDuration1", "Label_RelayDuration1", 6, 0, false},
                 {"Edit_RelayMD1", "Label_RelayMD1", 7, 0, false},
                 {"Edit_Relay1Temp1", "Label_Relay1Temp1", 8, 10, true}};
    // Multiply 100 posts output power in hundredths of a kW, and 10 posts temperature in tenths,
    // matching the Centi and Deci forms the fields read back.
    for (const auto &e : edits) {
        ControlWriter w = e.Multiply > 0
                              ? floatWriter(QLatin1String(e.Control), 0, e.Multiply, QLatin1String(e.Label))
                              : intWriter(QLatin1String(e.Control), 0, Factor::One, QLatin1String(e.Label));
        w.SignedRegister = e.Signed;
        w.AddressFrom = at(e.Offset);
        d.Writers.push_back(w);
    }
    for (const auto &[combo, label, offset] : {std::tuple{"Combo_MultiRelay1", "Label_MultiRelay1", 0},
                                               std::tuple{"Combo_PowerPro1", "Label_PowerPro1", 4}}) {
        ControlWriter w = comboWriter(QLatin1String(combo), 0);
        w.RedLabel = QLatin1String(label);
        w.AddressFrom = at(offset);
        d.Writers.push_back(w);
    }
    const char *const checks[] = {"Check_Relay1AllError", "Check_Relay1AllFault", "Check_Relay1AllWarning"};
    // Check k owns bit k of the mask: Error 0x0001, Fault 0x0002 and Warning 0x0004, each toggled
    // into the merged word at base + 10.
    for (int bit = 0; bit < 3; ++bit) {
        ControlWriter w = mergeWriter(QLatin1String(checks[bit]), Trigger::Click, 0, 0,
                                      static_cast<std::uint16_t>(1u << bit));
        w.From = ValueFrom::MergedToggle;
        w.AddressFrom = at(RelayMaskOffset);
        d.Writers.push_back(w);
    }
    useNames({"Label_SelectRelay", "Combo_SelectRelay", "Edit_Relay1Temp2"});
    return d;
}

PanelDescription OemPage::factoryDescription() {
    PanelDescription d = panel({"Group_Factory"}, QStringLiteral("Factory..."));
    d.Blocks.push_back(block(1, RepairCoil, 1, {coilPair("Radio_RepairON", "Radio_RepairOFF")}));
    d.Blocks.push_back(block(1, 24693, 1, {coilPair("Radio_MpptParallelON", "Radio_MpptParallelOFF")}));
    RegisterBlock save = block(3, 24665, 1, {field("Label_SaveData", 0)});
    save.BlueAfterValid = QStringList{"Label_SaveData"};
    d.Blocks.push_back(save);
    d.Blocks.push_back(
        block(3, 48158, 1, {radioField(0, {{1, "Label_GridLockON"}, {0, "Label_GridLockOFF"}}, 1, 1)}));
    d.Writers.push_back(EnergyResetWriter("Btn_ClearEnergy"));
    d.Writers.push_back(EventResetWriter("Btn_ClearEvent"));
    addAll(d.Writers, RepairWriters("Radio_RepairON", "Radio_RepairOFF"));
    d.Writers.push_back(
        commandWriter("Btn_ClearCloudRegister", Trigger::Click, PendingCommandCode::ClearCloudRegister));
    d.Writers.push_back(
        commandWriter("Btn_PowerLimit2500", Trigger::Click, PendingCommandCode::PowerLimit2500));
    d.Writers.push_back(
        commandWriter("Btn_ReturnToDefault1", Trigger::Click, PendingCommandCode::ReturnToDefault));
    // Both grid-lock writes go to 48158 and differ only in bit 15 (0x8002 against 0x0002).
    d.Writers.push_back(fixedWriter("Label_GridLockON", Trigger::Click, 48158, 0x8002));
    d.Writers.push_back(fixedWriter("Label_GridLockOFF", Trigger::Click, 48158, 0x0002));
    addAll(d.Writers, coilPairWriters("Radio_MpptParallelON", "Radio_MpptParallelOFF", 24693));
    ControlWriter save2 = fixedWriter("Btn_SaveData", Trigger::Click, 24665, SaveWord);
    // Label_SaveData is this write's RedLabel and also the label the save block lists in
    // BlueAfterValid.
    save2.RedLabel = QStringLiteral("Label_SaveData");
    d.Writers.push_back(save2);
    return d;
}

PanelDescription OemPage::k9mDescription() {
    PanelDescription d = panel({"Group_K9MSetting"}, QStringLiteral("EU Set..."));
    d.Blocks.push_back(block(1, 24649, 1, {coilPair("Radio_EUParallelON", "Radio_EUParallelOFF")}));
    d.Blocks.push_back(block(1, 24619, 1, {coilPair("Radio_EUEffON", "Radio_EUEffOFF")}));
    RegisterBlock count = block(4, 1128, 1, {field("Label_AFCICount", 0)});
    // The AFCI count read carries a selector write of AfciCountSelectorWord to register 832.
    SelectorWrite afci;
    afci.Register = 832;
    afci.Value = AfciCountSelectorWord;
    count.Selectors.push_back(afci);
    count.BlueAfterValid = QStringList{"Label_AFCICount"};
    d.Blocks.push_back(count);
    RegisterBlock rev = block(4, 1046, 1, {field("Label_AFCIREV", 0)});
    rev.BlueAfterValid = QStringList{"Label_AFCIREV"};
    d.Blocks.push_back(rev);
    RegisterBlock shadow =
        block(3, 48432, 2,
              {choiceField("Label_EUShadowMode", 0,
                           {{0, "Disable"}, {1, "Morning"}, {2, "Noon"}, {3, "Evening"}, {4, "All Day"}},
                           Unlisted::Text, "Error"),
               field("Label_EUShadowInterval", 1, RawKind::U16, TextForm::Deci)});
    shadow.BlueAfterValid = QStringList{"Label_EUShadowMode", "Label_EUShadowInterval"};
    d.Blocks.push_back(shadow);
    addAll(d.Writers, coilPairWriters("Radio_EUParallelON", "Radio_EUParallelOFF", 24649));
    addAll(d.Writers, coilPairWriters("Radio_EUEffON", "Radio_EUEffOFF", 24619));
    addAll(d.Writers, coilPairWriters("Radio_AFCION", "Radio_AFCIOFF", 24652));
    ControlWriter mode = comboWriter("Combo_EUShadowMode", 48432);
    mode.RedLabel = QStringLiteral("Label_EUShadowMode");
    d.Writers.push_back(mode);
    // Edits are scaled by ShadowIntervalPerMinute and sent to 48433, the word the interval field
    // decodes with Deci.
    d.Writers.push_back(floatWriter("Edit_EUShadowInterval", 48433, ShadowIntervalPerMinute,
                                    QStringLiteral("Label_EUShadowInterval")));
    return d;
}

PanelDescription OemPage::mpptDescription() {
    PanelDescription d = panel({"Group_MPPTSwitch"}, QStringLiteral("MPPT..."));
    std::vector<FieldDecode> fields;
    // MPPT n is coil n − 1 in the block read from 24578 and is written at 24577 + n, so n = 1
    // reads and writes 24578 and n = 6 uses 24583.
    for (int n = 1; n <= 6; ++n) {
        const QString on = numbered("Radio_MPPTSwitchON", n), off = numbered("Radio_MPPTSwitchOFF", n);
        fields.push_back(coilRadios(n - 1, on, off));
        addAll(d.Writers, coilPairWriters(on, off, 24577 + n));
    }
    d.Blocks.push_back(block(1, 24578, 6, std::move(fields)));
    return d;
}

OemPage *InstallOemPage(const PageEnv &env, QObject *parent) {
    // The constructor only adds items; registerItems runs once it has returned, so every item
    // exists when registration happens.
    auto *page = new OemPage(env, parent);
    page->registerItems();
    return page;
}

} // namespace hvn
