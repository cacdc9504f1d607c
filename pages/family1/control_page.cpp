/*
 * Builds the first-family control page, where each panel reads register blocks from the device
 * into labels and turns edits, combos, radios and buttons into queued writes. The constructor
 * builds every panel's controls from ControlPageLayouts, adjusts a few widgets, then bindPanels
 * registers one PanelDescription per poll slot. A description holds RegisterBlocks, whose
 * FieldDecodes place block words on labels by offset, and ControlWriters, which name the register
 * to write, the scale and the label to turn red. The row tables from control_layouts feed both
 * rowFields and rowWriter, so a block's reader and writer agree on register, sign and scale.
 * Several cos phi blocks and writers read device->MonitorOptions.CosPhiSet when they run: 0
 * selects the hundredths registers, 1 the thousandths ones.
 */
#include "pages/family1/control_page.h"

#include "layout/page_window.h"
#include "link/command_codes.h"
#include "link/device_words.h"
#include "pages/family1/control_layouts.h"
#include "panels/click_hold.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"
#include "panels/reactive_sign.h"
#include "panels/value_label.h"
#include "panels/without_connection.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>

namespace hvn {

namespace {

QString latin(const char *s) {
    return QString::fromLatin1(s);
}

// The read side (rowField) and the write side (rowWriter) both build this name, so the label a
// writer marks red is the same label the block read fills.
QString labelOf(const ControlRow &r) {
    return "Label_" + latin(r.Name);
}

// Maps a row's RowKind to a decode of the block word at offset word. Percent is the only signed
// kind; PercentU and Count read as plain unsigned integers; Volt and Deci use the Deci text form;
// Centi and Hundredth use the Centi form. Per the RowKind comments, a Volt row holding 2305 stands
// for 230.5 V. The unit text comes from the row.
FieldDecode rowField(const ControlRow &r, int word) {
    const QString label = labelOf(r), unit = latin(r.Unit);
    switch (r.Kind) {
    case RowKind::Percent:
        return field(label, word, RawKind::S16, TextForm::Integer, Factor::One, unit);
    case RowKind::PercentU:
    case RowKind::Count:
        return field(label, word, RawKind::U16, TextForm::Integer, Factor::One, unit);
    case RowKind::Volt:
    case RowKind::Deci:
        return field(label, word, RawKind::U16, TextForm::Deci, Factor::One, unit);
    case RowKind::Centi:
    case RowKind::Hundredth:
        return field(label, word, RawKind::U16, TextForm::Centi, Factor::One, unit);
    }
    // Reached only when Kind holds a value outside the listed enumerators; the word is then
    // decoded with field's defaults.
    return field(label, word);
}

// The write-side mirror of rowField, on the edit "Edit_" + Name with the row's own register.
// Percent writes are marked signed; Volt and Deci scale the typed value by 10, and Centi and
// Hundredth by 100, which matches the Deci and Centi decodes so a value read back lands in the
// same form it was typed.
ControlWriter rowWriter(const ControlRow &r) {
    const QString edit = "Edit_" + latin(r.Name);
    switch (r.Kind) {
    case RowKind::Percent: {
        ControlWriter w = intWriter(edit, r.Register, Factor::One, labelOf(r));
        // Marked signed to match the S16 decode rowField gives Percent rows.
        w.SignedRegister = true;
        return w;
    }
    case RowKind::PercentU:
    case RowKind::Count:
        return intWriter(edit, r.Register, Factor::One, labelOf(r));
    case RowKind::Volt:
    case RowKind::Deci:
        return floatWriter(edit, r.Register, 10, labelOf(r));
    case RowKind::Centi:
    case RowKind::Hundredth:
        return floatWriter(edit, r.Register, 100, labelOf(r));
    }
    // Same out-of-enum fallback as rowField: a plain integer write.
    return intWriter(edit, r.Register, Factor::One, labelOf(r));
}

// The fields of rows of one block whose first register is first.
std::vector<FieldDecode> rowFields(const std::vector<ControlRow> &rows, int first) {
    // Each field's word offset is the row's register minus first; for Q by night, with first
    // 48798, a row at 48799 lands on word 1. Every row must lie at or after first and inside the
    // count the block reads, or its offset points past the words read.
    std::vector<FieldDecode> fields;
    for (const ControlRow &r : rows)
        fields.push_back(rowField(r, r.Register - first));
    return fields;
}

// Keeps field order; the result serves as the block's list of labels to turn blue.
QStringList labelsOf(const std::vector<FieldDecode> &fields) {
    QStringList l;
    for (const FieldDecode &f : fields)
        l << f.Label;
    return l;
}

// RedLabel names the label shown red once this writer queues a write.
ControlWriter withRed(ControlWriter w, const QString &red) {
    w.RedLabel = red;
    return w;
}

// An integer writer that treats the register as signed, for set points that can be negative.
ControlWriter signedInt(const QString &edit, std::int32_t reg, const QString &red) {
    ControlWriter w = intWriter(edit, reg, Factor::One, red);
    w.SignedRegister = true;
    return w;
}

// The float counterpart of signedInt; multiply is the scale passed on to floatWriter.
ControlWriter signedFloat(const QString &edit, std::int32_t reg, int multiply, const QString &red) {
    ControlWriter w = floatWriter(edit, reg, multiply, red);
    w.SignedRegister = true;
    return w;
}

// A block whose labels turn blue after every valid read.
RegisterBlock blueBlock(std::uint16_t address, std::uint16_t count, std::vector<FieldDecode> fields,
                        std::uint8_t function = 3) {
    // Function defaults to 3. Every field label of the block goes into BlueAfterValid, so a caller
    // that adds fields after this call leaves those labels out of the list.
    RegisterBlock b = block(function, address, count, fields);
    b.BlueAfterValid = labelsOf(fields);
    return b;
}

ChoiceTable texts(std::initializer_list<EnumText> list) {
    ChoiceTable t;
    for (const EnumText &e : list)
        t.push_back({e.Value, QString::fromUtf8(e.Text)});
    return t;
}

// The mode texts of 33616 as the readout shows them (12 and 15 differ from the combo's items).
const ChoiceTable ReactiveModeTexts = texts({{0, "Disable"},
                                             {1, "Constant cos(\u03c6)"},
                                             {2, "cos(\u03c6) of P Control"},
                                             {3, "Constant Q"},
                                             {4, "Q(U) Control"},
                                             {5, "Q(U) CEI021 B"},
                                             {6, "Q(U) Class B"},
                                             {7, "Q(U) Class C"},
                                             {8, "Voltage suppression"},
                                             {9, "Cosphi(U)"},
                                             {10, "Q(P)"},
                                             {11, "Extend Cos(\u03c6) of P Control"},
                                             {12, "Q(P) 24/7"},
                                             {13, "Fixed Kvar 24/7"},
                                             {14, "Q(U) 24/7"},
                                             {15, "Q of Pac 24/7"}});

// The subset of reactive mode values offered for register 48766; its field masks the word to the
// low four bits before looking up a text.
const ChoiceTable NightModes =
    texts({{0, "Disable"}, {13, "Fixed Kvar 24/7"}, {14, "Q(U) 24/7"}, {15, "Q of Pac 24/7"}});

// Mode texts shared by the over- and under-frequency mode labels of the P(f) block.
const ChoiceTable PfModeTexts =
    texts({{0, "Disable"}, {1, "Limit via Rated Power"}, {2, "Limit via Current Power"}});

// Texts for both dry contact modes; their fields mask each word to bits 0 to 2, so no read value
// falls outside 0..7.
const ChoiceTable DryModeTexts = texts({{0, "Disable"},
                                        {1, "On Grid"},
                                        {2, "Fan Fail"},
                                        {3, "Insulation"},
                                        {4, "Alarm"},
                                        {5, "Error"},
                                        {6, "Fault"},
                                        {7, "Warning"}});

// A register off (0) or on (any other value).
FieldDecode offOrOn(const QString &label, int word, const char *off, const char *on) {
    // Only 0 is listed, so any other word, whether 1 or 65535, falls to Unlisted::Text and shows
    // the on text.
    return choiceField(label, word, {{0, latin(off)}}, Unlisted::Text, latin(on));
}

// A typed recovery time: the scaled product above 60000 or below 0 is refused before any cut to 16 bits.
ControlWriter recoveryTime(const ControlRow &r) {
    // Starts from the row's usual writer and adds its own range of 0 to 60000.
    ControlWriter w = rowWriter(r);
    w.OwnRange = true;
    w.Min = 0;
    w.Max = 60000;
    return w;
}

// A combo whose item writes only some bits of a register: a merge command keeps each device's other bits.
ControlWriter mergedCombo(QWidget *root, const QString &combo, std::int32_t reg, std::uint16_t mask,
                          std::vector<std::uint16_t> bitsOfItem, const QString &red) {
    // The value is computed when the write is queued: the combo is looked up by name under root
    // and its current index picks an entry of bitsOfItem. A null root, a missing combo or an index
    // of -1 falls back to item 0, and an index past the list takes the last entry. The chosen bits
    // are masked, and Value2 carries the mask itself. Example: anti-islanding item 1 gives bits 3,
    // 3 & 0x000F = 3, sent with mask 0x000F.
    ControlWriter w = comboWriter(combo, reg);
    w.Command = PendingCommandCode::MergeRegisterBits;
    w.From = ValueFrom::Computed;
    w.Compute = [root, combo, bitsOfItem, mask] {
        const auto *box = root ? root->findChild<const QComboBox *>(combo) : nullptr;
        const int item = box ? box->currentIndex() : 0;
        const std::size_t i = item > 0 ? static_cast<std::size_t>(item) : 0;
        return static_cast<std::uint16_t>((i < bitsOfItem.size() ? bitsOfItem[i] : bitsOfItem.back()) & mask);
    };
    w.Value2 = [mask] { return mask; };
    w.RedLabel = red;
    return w;
}

// Both the Text and ButtonText roles are set so the combo's shown text turns red whichever role
// its style draws that text with.
void paintTextRed(QWidget *w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, Qt::red);
    pal.setColor(QPalette::ButtonText, Qt::red);
    w->setPalette(pal);
}

// Widgets that are not buttons are ignored. The blocker keeps the radio from emitting toggled
// while it is set to show the device's state.
void checkRadio(QWidget *w) {
    auto *radio = qobject_cast<QAbstractButton *>(w);
    if (!radio)
        return;
    const QSignalBlocker block(radio);
    radio->setChecked(true);
}

} // namespace

// Builds the widgets of every panel whose group is found, makes a few single-widget adjustments,
// binds the panel descriptions, and only then attaches the arc holds.
ControlPage::ControlPage(const PageEnv &env, QObject *parent) : PanelPage(env, parent) {
    // A layout whose panel widget is missing is skipped, together with its controls.
    for (const PanelLayout &l : ControlPageLayouts())
        if (QWidget *p = find(l.Panel))
            BuildPanelControls(l, p);
    // The off button starts disabled; no reader on this page enables it.
    if (QWidget *off = find(QStringLiteral("Btn_DryContactTest3POFF")))
        off->setEnabled(false);
    // Only a tooltip; the writer bound to this edit is not given a range here.
    if (QWidget *hint = find(QStringLiteral("Edit_FHighOFF1")))
        hint->setToolTip(QStringLiteral("Max: 65Hz"));
    // These two show a change in their own text, which stays red: nothing reads it back into them.
    for (const char *name : {"Combo_JapanPowerManage", "Combo_JapanActiveSlope"})
        if (auto *combo = qobject_cast<QComboBox *>(find(latin(name))))
            connect(combo, &QComboBox::activated, combo, [this, combo] {
                // Its writer, bound after, says why when there is no connection.
                if (ConnectionOpenFor(*Env.Bus, combo, true))
                    paintTextRed(combo);
            });
    // Both fan radios are handed to ShowsDeviceState; the fan test block's reader checks one of
    // them after each valid read.
    for (const char *name : {"Radio_FanON", "Radio_FanOFF"})
        ShowsDeviceState(find(latin(name)));
    bindPanels();
    // The arc radios hold the window 500 ms after their write is queued.
    for (const char *name : {"Radio_ARC_Enable", "Radio_ARC_Disable"})
        if (QWidget *radio = find(latin(name)))
            HoldAfterClick(radio, 500);
}

// Wraps w with SignedBySelector, passing the window root, the selector widget's name and the
// device state.
ControlWriter ControlPage::signedBy(ControlWriter w, const QString &selector) const {
    return SignedBySelector(std::move(w), Env.Root, selector, Env.Device);
}

// Binds two writers to one edit: reg1 scaled by 100 when CosPhiSet is 0, reg2 scaled by 1000 when
// it is 1. Each guard reads the option when the write is attempted, not when the panel is built.
// Example: typing 0.95 queues 95 to reg1 under option 0, or 950 to reg2 under option 1. Both
// writers also pass through the sign selector.
void ControlPage::cosPhiWriters(PanelDescription &p, const QString &edit, const QString &selector,
                                std::int32_t reg1, std::int32_t reg2, const QString &red) const {
    // Another option value has no register to write: Enter queues nothing.
    const DeviceState *device = Env.Device;
    ControlWriter hundredths = signedBy(floatWriter(edit, reg1, 100, red), selector);
    hundredths.Guard = [device] { return device->MonitorOptions.CosPhiSet == 0; };
    ControlWriter thousandths = signedBy(floatWriter(edit, reg2, 1000, red), selector);
    thousandths.Guard = [device] { return device->MonitorOptions.CosPhiSet == 1; };
    p.Writers.push_back(hundredths);
    p.Writers.push_back(thousandths);
}

// One description per poll slot. The two Q(P) curves come from the same builder: the first at base
// 48826 with no suffix, the 24/7 one at 48865 with "_247".
void ControlPage::bindPanels() {
    addItem(PollSlot::ReactivePower, reactivePowerDescription());
    addItem(PollSlot::QUCtrl, quCtrlDescription());
    addItem(PollSlot::CosPCtrl, cosPCtrlDescription());
    addItem(PollSlot::ExtendCosphiP, extendCosphiPDescription());
    addItem(PollSlot::ActivePower, activePowerDescription());
    addItem(PollSlot::PFCtrl, pfCtrlDescription());
    addItem(PollSlot::PUFunction, puFunctionDescription());
    addItem(PollSlot::CosphiOfU, cosphiOfUDescription());
    addItem(PollSlot::LVFR, lvfrDescription());
    addItem(PollSlot::VoltageSuppression, suppressionDescription());
    addItem(PollSlot::Islanding, islandingDescription());
    addItem(PollSlot::AntiIsland, antiIslandDescription());
    addItem(PollSlot::ARCTest, arcDescription());
    addItem(PollSlot::AntiPid, antiPidDescription());
    addItem(PollSlot::FanTest, fanTestDescription());
    addItem(PollSlot::NightMode, nightModeDescription());
    addItem(PollSlot::DarkCurrent, darkCurrentDescription());
    addItem(PollSlot::DryContact, dryContactDescription());
    addItem(PollSlot::VDE4110Rescue, rescueDescription());
    addItem(PollSlot::Japan_RemoteCtrl, remoteCtrlDescription());
    addItem(PollSlot::JapanActivePower, japanActivePowerDescription());
    addItem(PollSlot::QbyNight, qbyNightDescription());
    addItem(PollSlot::QofP, qofPDescription(48826, {}, QStringLiteral("Q(P)...")));
    addItem(PollSlot::QofP_247,
            qofPDescription(48865, QStringLiteral("_247"), QStringLiteral("Q(P) 247...")));
}

// ---- reactive power mode and fixed set points

PanelDescription ControlPage::reactivePowerDescription() {
    // The head block reads 33616 (mode) and 33617 (cos phi in hundredths); its cos phi field is
    // shown only while CosPhiSet is 0. The fine block reads 48795 in thousandths into the same
    // label, and only while CosPhiSet is 1.
    PanelDescription p = panel({QStringLiteral("Group_ReactivePower")}, QStringLiteral("Reactive..."));
    const DeviceState *device = Env.Device;
    const QString mode = QStringLiteral("Label_ReactiveMode"), fixCos = QStringLiteral("Label_FixCos");
    RegisterBlock head =
        block(3, 33616, 2,
              {choiceField(mode, 0, ReactiveModeTexts), CosPhiSetPointField(fixCos, 1, 100, device, [device] {
                   return device->MonitorOptions.CosPhiSet == 0;
               })});
    // The mode turns blue only together with the cos phi value of the option's register.
    head.OnValid = [this, mode, fixCos](const BlockWords &) {
        // Under option 1 the head's cos phi word is not shown, so the fine block's BlueAfterValid
        // paints both labels after its own read.
        if (options().CosPhiSet != 0)
            return;
        PaintBlue(find(mode));
        PaintBlue(find(fixCos));
    };
    p.Blocks.push_back(head);
    RegisterBlock fine = block(3, 48795, 1, {CosPhiSetPointField(fixCos, 0, 1000, device)});
    fine.When = [device] { return device->MonitorOptions.CosPhiSet == 1; };
    fine.BlueAfterValid = {mode, fixCos};
    p.Blocks.push_back(fine);
    // Ten words from 33624, of which only word 0 (Fixed Kvar) and word 9 (33633, the delay in
    // hundredths of a second) are decoded; the writers target the same two registers.
    p.Blocks.push_back(blueBlock(
        33624, 10,
        {ReactivePercentField(QStringLiteral("Label_FixKvar"), 0, device),
         field(QStringLiteral("Label_ReDelayT"), 9, RawKind::U16, TextForm::Centi, Factor::One, " sec")}));
    FieldDecode night = choiceField(QStringLiteral("Label_ReactiveNightMode"), 0, NightModes);
    // Only the low four bits of 48766 select the night mode text.
    night.Mask = 0x0F;
    p.Blocks.push_back(blueBlock(48766, 1, {night}));

    // Two combos write the same mode register 33616. The Japan combo's table carries only values,
    // so its items 0, 1 and 2 write 0, 1 and 8 rather than their index.
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_ReactiveMode"), 33616), mode));
    p.Writers.push_back(withRed(
        comboWriter(QStringLiteral("Combo_ReactiveModeForJapan"), 33616, texts({{0, ""}, {1, ""}, {8, ""}})),
        mode));
    // Item k writes the kth listed value: 0, 13, 14 or 15.
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_ReactiveNightMode"), 48766,
                                            texts({{0, ""}, {13, ""}, {14, ""}, {15, ""}})),
                                QStringLiteral("Label_ReactiveNightMode")));
    // 33617 is the head block's word 1 and 48795 the fine block, so each option writes the
    // register it reads back from.
    cosPhiWriters(p, QStringLiteral("Edit_FixCos"), QStringLiteral("List_CosRange"), 33617, 48795, fixCos);
    // The sign applied to Fixed Kvar follows the List_FixKvar selector.
    p.Writers.push_back(signedBy(
        intWriter(QStringLiteral("Edit_FixKvar"), 33624, Factor::One, QStringLiteral("Label_FixKvar")),
        QStringLiteral("List_FixKvar")));
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_ReDelayT"), 33633, 100, QStringLiteral("Label_ReDelayT")));
    return p;
}

// ---- Q(U) and cos phi(P)

PanelDescription ControlPage::quCtrlDescription() {
    // Fourteen words from 33624 reach 33637. Words 2 and 3 are the Kvar limits, 4 to 8 the
    // voltages at 33628..33632, and 12 and 13 the lock-in and lock-out percentages at 33636 and
    // 33637, matching the writers below. Words 0, 1 and 9 to 11 are not decoded here.
    PanelDescription p = panel({QStringLiteral("Group_QUCtrl")}, QStringLiteral("Q(U)..."));
    const DeviceState *device = Env.Device;
    const auto volt = [](const char *label, int word) {
        return field(latin(label), word, RawKind::U16, TextForm::Deci, Factor::One, " V");
    };
    const auto percent = [](const char *label, int word) {
        return field(latin(label), word, RawKind::U16, TextForm::Integer, Factor::One, " %");
    };
    RegisterBlock curve = blueBlock(
        33624, 14,
        {ReactivePercentField(QStringLiteral("Label_KvarUp"), 2, device),
         ReactivePercentField(QStringLiteral("Label_KvarLow"), 3, device), volt("Label_UacMin", 4),
         volt("Label_UacMax", 5), volt("Label_UacLow", 6), volt("Label_UacUp", 7), volt("Label_Hystersis", 8),
         percent("Label_UacLockIn", 12), percent("Label_UacLockOut", 13)});
    // No register stands behind Q2 and Q3: they show 0 after every valid read, in their own colour.
    curve.OnValid = [this](const BlockWords &) {
        SetReadText(find(QStringLiteral("Label_QofU_Q2")), QStringLiteral("0"));
        SetReadText(find(QStringLiteral("Label_QofU_Q3")), QStringLiteral("0"));
    };
    p.Blocks.push_back(curve);
    FieldDecode delay = field(QStringLiteral("Label_ResponseDelay"), 0);
    // Integer division drops the fraction: raw 250 shows "2 sec". Every value the combo below
    // offers is a whole multiple of 100.
    delay.Format = [](std::int64_t v) -> std::optional<QString> {
        return QString::number(v / 100) + QStringLiteral(" sec");
    };
    RegisterBlock response = blueBlock(33638, 1, {delay});
    // The row is there only while the device answers its register.
    response.After = [this](bool valid) { SetReadShown(find(QStringLiteral("Item_ResponseDelay")), valid); };
    p.Blocks.push_back(response);

    p.Writers.push_back(
        signedBy(signedInt(QStringLiteral("Edit_KvarUp"), 33626, QStringLiteral("Label_KvarUp")),
                 QStringLiteral("List_KvarUp")));
    p.Writers.push_back(
        signedBy(signedInt(QStringLiteral("Edit_KvarLow"), 33627, QStringLiteral("Label_KvarLow")),
                 QStringLiteral("List_KvarLow")));
    // Register by register, this order matches the curve block's words 4 to 8.
    const struct {
        const char *Name;
        int Register;
    } volts[] = {
        {"UacMin", 33628}, {"UacMax", 33629}, {"UacLow", 33630}, {"UacUp", 33631}, {"Hystersis", 33632}};
    for (const auto &v : volts)
        p.Writers.push_back(floatWriter("Edit_" + latin(v.Name), v.Register, 10, "Label_" + latin(v.Name)));
    p.Writers.push_back(
        intWriter(QStringLiteral("Edit_UacLockIn"), 33636, Factor::One, QStringLiteral("Label_UacLockIn")));
    p.Writers.push_back(
        intWriter(QStringLiteral("Edit_UacLockOut"), 33637, Factor::One, QStringLiteral("Label_UacLockOut")));
    // Item s writes 100 * s, so the 31 items cover 0 to 3000, that is 0 to 30 s in the delay's
    // hundredths.
    ChoiceTable seconds;
    for (int s = 0; s <= 30; ++s)
        seconds.push_back({100 * s, QString::number(s)});
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_ResponseDelay"), 33638, seconds),
                                QStringLiteral("Label_ResponseDelay")));
    return p;
}

PanelDescription ControlPage::cosPCtrlDescription() {
    PanelDescription p = panel({QStringLiteral("Group_CosPCtrl")}, QStringLiteral("Cos P..."));
    const DeviceState *device = Env.Device;
    // Computed at read time, so the coarse cos phi fields follow a change of the option without
    // rebuilding the panel.
    const auto coarse = [device] { return device->MonitorOptions.CosPhiSet == 0; };
    const QString up = QStringLiteral("Label_CosUp"), low = QStringLiteral("Label_CosLow");
    // 33619 is the upper cos phi, 33620 the lower, 33621 the lower power and 33622 the upper
    // power; the power writers below use the same order.
    RegisterBlock head = block(
        3, 33619, 4,
        {CosPhiSetPointField(up, 0, 100, device, coarse), CosPhiSetPointField(low, 1, 100, device, coarse),
         field(QStringLiteral("Label_PowerLow"), 2, RawKind::S16, TextForm::Integer, Factor::One, " %"),
         field(QStringLiteral("Label_PowerUp"), 3, RawKind::S16, TextForm::Integer, Factor::One, " %")});
    head.BlueAfterValid = {up, low, QStringLiteral("Label_PowerUp"), QStringLiteral("Label_PowerLow")};
    p.Blocks.push_back(head);
    // 48796 and 48797 fill the same two labels in thousandths while CosPhiSet is 1. This block has
    // no blue list of its own; the head block's list already names both labels.
    RegisterBlock fine = block(
        3, 48796, 2, {CosPhiSetPointField(up, 0, 1000, device), CosPhiSetPointField(low, 1, 1000, device)});
    fine.When = [device] { return device->MonitorOptions.CosPhiSet == 1; };
    p.Blocks.push_back(fine);
    p.Blocks.push_back(blueBlock(
        48786, 2,
        {field(QStringLiteral("Label_CosLockInVolt"), 0, RawKind::U16, TextForm::Deci, Factor::One, " V"),
         field(QStringLiteral("Label_CosLockOutVolt"), 1, RawKind::U16, TextForm::Deci, Factor::One, " V")}));

    // The upper limit pairs 33619 with 48796 and the lower pairs 33620 with 48797, matching the
    // head and fine blocks.
    cosPhiWriters(p, QStringLiteral("Edit_CosUp"), QStringLiteral("List_CosUp"), 33619, 48796, up);
    cosPhiWriters(p, QStringLiteral("Edit_CosLow"), QStringLiteral("List_CosLow"), 33620, 48797, low);
    p.Writers.push_back(signedInt(QStringLiteral("Edit_PowerUp"), 33622, QStringLiteral("Label_PowerUp")));
    p.Writers.push_back(signedInt(QStringLiteral("Edit_PowerLow"), 33621, QStringLiteral("Label_PowerLow")));
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_CosLockInVolt"), 48786, 10, QStringLiteral("Label_CosLockInVolt")));
    p.Writers.push_back(floatWriter(QStringLiteral("Edit_CosLockOutVolt"), 48787, 10,
                                    QStringLiteral("Label_CosLockOutVolt")));
    return p;
}

// ---- extended cos phi(P) and cos phi(U)

PanelDescription ControlPage::extendCosphiPDescription() {
    PanelDescription p = panel({QStringLiteral("Group_ExtendCosphiP")}, QStringLiteral("Ext. CosP.."));
    const DeviceState *device = Env.Device;
    // Seventeen words from 48848: word 0 is the set point, and for n = 1..8 the power sits at word
    // 2n-1 and the cos phi at word 2n, so n = 8 uses words 15 and 16.
    std::vector<FieldDecode> points = {
        field(QStringLiteral("Label_ExtendCosphiP_SetPoint"), 0, RawKind::S16)};
    for (int n = 1; n <= 8; ++n) {
        points.push_back(field(numbered("Label_ExtendCosphiP_P", n), 2 * n - 1, RawKind::S16,
                               TextForm::Scaled, Factor::Ten, "%"));
        points.push_back(CurvePointField(numbered("Label_ExtendCosphiP_CosP", n), 2 * n, device));
    }
    RegisterBlock curve = block(3, 48848, 17, points);
    curve.EndIfInvalid = true;
    p.Blocks.push_back(curve);
    // The 17 points turn blue after the lock voltages' read, whether that was usable or not.
    RegisterBlock lock = blueBlock(
        48786, 2,
        {field(QStringLiteral("Label_CosLockInVolt_Ext"), 0, RawKind::U16, TextForm::Deci, Factor::One, " V"),
         field(QStringLiteral("Label_CosLockOutVolt_Ext"), 1, RawKind::U16, TextForm::Deci, Factor::One,
               " V")});
    // The curve's labels are painted from the lock block, so they change colour even when the
    // curve read itself was not valid.
    lock.BlueAlways = labelsOf(points);
    p.Blocks.push_back(lock);

    // A multiply of 1 writes the typed set point as a signed whole value, while its field decodes
    // the word as a plain S16.
    ControlWriter setPoint = signedFloat(QStringLiteral("Edit_ExtendCosphiP_SetPoint"), 48848, 1,
                                         QStringLiteral("Label_ExtendCosphiP_SetPoint"));
    p.Writers.push_back(setPoint);
    for (int n = 1; n <= 8; ++n) {
        // 48848 + 2n - 1 and 48848 + 2n are the same registers the curve block reads at words 2n-1
        // and 2n, scaled by 10 to match the Ten factor.
        p.Writers.push_back(signedFloat(numbered("Edit_ExtendCosphiP_P", n), 48848 + 2 * n - 1, 10,
                                        numbered("Label_ExtendCosphiP_P", n)));
        p.Writers.push_back(signedBy(floatWriter(numbered("Edit_ExtendCosphiP_CosP", n), 48848 + 2 * n, 10,
                                                 numbered("Label_ExtendCosphiP_CosP", n)),
                                     numbered("Combo_ExtendCosphiP_CosP", n)));
    }
    // The edit name ends "_ext" in lower case while its label ends "_Ext"; both names are used as
    // they stand.
    p.Writers.push_back(floatWriter(QStringLiteral("Edit_CosLockInVolt_ext"), 48786, 10,
                                    QStringLiteral("Label_CosLockInVolt_Ext")));
    p.Writers.push_back(floatWriter(QStringLiteral("Edit_CosLockOutVolt_Ext"), 48787, 10,
                                    QStringLiteral("Label_CosLockOutVolt_Ext")));
    return p;
}

// Eight words from 48817: words 0 and 1 are the upper and lower limits in thousandths, and the
// rows at 48819..48824 fall on words 2 to 7.
PanelDescription ControlPage::cosphiOfUDescription() {
    PanelDescription p = panel({QStringLiteral("Group_CosphiOfU")}, QStringLiteral("Cosphi(U)..."));
    const DeviceState *device = Env.Device;
    const QString upper = QStringLiteral("Label_CosphiOfU_UpperLimit"),
                  lower = QStringLiteral("Label_CosphiOfU_LowerLimit");
    std::vector<FieldDecode> fields = {CosPhiSetPointField(upper, 0, 1000, device),
                                       CosPhiSetPointField(lower, 1, 1000, device)};
    for (FieldDecode &f : rowFields(CosphiOfURows(), 48817))
        fields.push_back(f);
    p.Blocks.push_back(blueBlock(48817, 8, fields));
    // Both limits are written scaled by 1000, matching the 1000 divisor of their decode, with the
    // sign taken from each limit's own selector.
    p.Writers.push_back(signedBy(floatWriter(QStringLiteral("Edit_CosphiOfU_UpperLimit"), 48817, 1000, upper),
                                 QStringLiteral("List_CosphiOfU_UpperLimit")));
    p.Writers.push_back(signedBy(floatWriter(QStringLiteral("Edit_CosphiOfU_LowerLimit"), 48818, 1000, lower),
                                 QStringLiteral("List_CosphiOfU_LowerLimit")));
    for (const ControlRow &r : CosphiOfURows())
        p.Writers.push_back(rowWriter(r));
    return p;
}

// ---- Q(P) curves: one description for both, by base register and name suffix

PanelDescription ControlPage::qofPDescription(std::uint16_t base, const QString &suffix, const QString &tag) {
    // Twenty-two words from base: word 0 the mode, word 1 the set point, then ten pairs with the
    // power at 2 + 2k and Q at 3 + 2k, so k = 9 ends at word 21. At base 48826 that spans
    // 48826..48847, and at 48865 it spans 48865..48886. The suffix goes after the number, as in
    // numbered("Label_QofP_P", k) + "_247".
    PanelDescription p = panel({"Group_QofP" + suffix}, tag);
    const DeviceState *device = Env.Device;
    const QString mode = "Label_QofP_Mode" + suffix, setPoint = "Label_QofP_SetPoint" + suffix;
    // The mode reads 0 as Rated and any other value as Actual.
    std::vector<FieldDecode> fields = {offOrOn(mode, 0, "Rated", "Actual"), field(setPoint, 1, RawKind::S16)};
    for (int k = 0; k < 10; ++k) {
        fields.push_back(field(numbered("Label_QofP_P", k) + suffix, 2 + 2 * k, RawKind::S16,
                               TextForm::Scaled, Factor::Ten, "%"));
        fields.push_back(CurvePointField(numbered("Label_QofP_Q", k) + suffix, 3 + 2 * k, device));
    }
    RegisterBlock curve = blueBlock(base, 22, fields);
    curve.EndIfInvalid = true;
    p.Blocks.push_back(curve);

    p.Writers.push_back(withRed(comboWriter("Combo_QofP_Mode" + suffix, base), mode));
    p.Writers.push_back(signedInt("Edit_QofP_SetPoint" + suffix, base + 1, setPoint));
    for (int k = 0; k < 10; ++k) {
        // pReg and pReg + 1 are the registers the block reads at words 2 + 2k and 3 + 2k, so reads
        // and writes stay paired.
        const std::int32_t pReg = base + 2 + 2 * k;
        p.Writers.push_back(
            signedFloat(numbered("Edit_QofP_P", k) + suffix, pReg, 10, numbered("Label_QofP_P", k) + suffix));
        p.Writers.push_back(signedBy(floatWriter(numbered("Edit_QofP_Q", k) + suffix, pReg + 1, 10,
                                                 numbered("Label_QofP_Q", k) + suffix),
                                     numbered("List_QofP_RangeQ", k) + suffix));
    }
    return p;
}

// ---- Q by night

PanelDescription ControlPage::qbyNightDescription() {
    PanelDescription p = panel({QStringLiteral("Group_QbyNight")}, QStringLiteral("Q Nig..."));
    // Eighteen words from 48798: the mode at word 0 and the 17 rows after it.
    std::vector<FieldDecode> fields = rowFields(QbyNightRows(), 48798);
    RegisterBlock b = blueBlock(48798, 18, fields);
    // The mode label keeps the colour it has (blue at start, red once changed): its text follows the device.
    b.Fields.push_back(offOrOn(QStringLiteral("Label_QTMode"), 0, "Disable", "Enable"));
    b.EndIfInvalid = true;
    p.Blocks.push_back(b);
    p.Writers.push_back(
        withRed(comboWriter(QStringLiteral("Combo_QTMode"), 48798), QStringLiteral("Label_QTMode")));
    for (const ControlRow &r : QbyNightRows())
        p.Writers.push_back(rowWriter(r));
    return p;
}

// ---- active power, P(f), P(U)

PanelDescription ControlPage::activePowerDescription() {
    PanelDescription p = panel({QStringLiteral("Group_ActivePower")}, QStringLiteral("Active P..."));
    const DeviceState *device = Env.Device;
    // Register 798 holds the mode (0 shows Disable, anything else Enable) and 799 the signed
    // percentage; the writers below target the same two registers.
    p.Blocks.push_back(blueBlock(
        798, 2,
        {offOrOn(QStringLiteral("Label_PowerManageMode"), 0, "Disable", "Enable"),
         field(QStringLiteral("Label_PowerManage"), 1, RawKind::S16, TextForm::Integer, Factor::One, " %")}));
    p.Blocks.push_back(blueBlock(
        864, 1,
        {field(QStringLiteral("Label_RampUp"), 0, RawKind::U16, TextForm::Integer, Factor::One, " %")}));
    RegisterBlock slope = blueBlock(48514, 1,
                                    {field(QStringLiteral("Label_ActiveSlope"), 0, RawKind::U16,
                                           TextForm::Integer, Factor::One, " sec")});
    // 48514 is read only while the device's ActiveSlopeShown option is 1; its writer is bound
    // whatever the option.
    slope.When = [device] { return device->MonitorOptions.ActiveSlopeShown == 1; };
    p.Blocks.push_back(slope);
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_PowerManageMode"), 798),
                                QStringLiteral("Label_PowerManageMode")));
    p.Writers.push_back(
        signedInt(QStringLiteral("Edit_PowerManage"), 799, QStringLiteral("Label_PowerManage")));
    p.Writers.push_back(
        intWriter(QStringLiteral("Edit_RampUp"), 864, Factor::One, QStringLiteral("Label_RampUp")));
    p.Writers.push_back(intWriter(QStringLiteral("Edit_ActiveSlope"), 48514, Factor::One,
                                  QStringLiteral("Label_ActiveSlope")));
    return p;
}

PanelDescription ControlPage::pfCtrlDescription() {
    PanelDescription p = panel({QStringLiteral("Group_PFCtrl")}, QStringLiteral("PF Ctrl..."));
    // Fifteen words from 48640 reach 48654. Both row tables are offset from 48640, and the two
    // mode words sit at 0 (48640) and 13 (48653), where the two mode combos write.
    std::vector<FieldDecode> fields = rowFields(PfOverRows(), 48640);
    for (const FieldDecode &f : rowFields(PfUnderRows(), 48640))
        fields.push_back(f);
    fields.push_back(choiceField(QStringLiteral("Label_PROFRMode"), 0, PfModeTexts));
    fields.push_back(choiceField(QStringLiteral("Label_PROFRMode_Under"), 13, PfModeTexts));
    p.Blocks.push_back(blueBlock(48640, 15, fields));
    p.Blocks.push_back(blueBlock(
        33568, 1,
        {field(QStringLiteral("Label_FHighOFF1"), 0, RawKind::U16, TextForm::Centi, Factor::One, " Hz")}));

    p.Writers.push_back(
        withRed(comboWriter(QStringLiteral("Combo_PROFRMode"), 48640), QStringLiteral("Label_PROFRMode")));
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_PROFRMode_Under"), 48653),
                                QStringLiteral("Label_PROFRMode_Under")));
    for (const auto *rows : {&PfOverRows(), &PfUnderRows()})
        for (const ControlRow &r : *rows) {
            // Rows whose name begins with "PF_ReocveryTime" (spelled as in the row table) get the
            // 0 to 60000 range of recoveryTime; the other rows get their plain writer.
            const bool limited = QLatin1String(r.Name).startsWith(QLatin1String("PF_ReocveryTime"));
            p.Writers.push_back(limited ? recoveryTime(r) : rowWriter(r));
        }
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_FHighOFF1"), 33568, 100, QStringLiteral("Label_FHighOFF1")));
    return p;
}

PanelDescription ControlPage::puFunctionDescription() {
    PanelDescription p = panel({QStringLiteral("Group_PUFunction")}, QStringLiteral("P(U)..."));
    // The mode is inserted at word 0, before the rows. Only 1 is listed, so 1 shows Enable and any
    // other value shows Disable.
    std::vector<FieldDecode> fields = rowFields(PuRows(), 48544);
    fields.insert(fields.begin(),
                  choiceField(QStringLiteral("Label_ProvrMode"), 0, {{1, QStringLiteral("Enable")}},
                              Unlisted::Text, QStringLiteral("Disable")));
    // Ten words from 48544, so the rows must fall within 48545..48553.
    RegisterBlock b = blueBlock(48544, 10, fields);
    b.EndIfInvalid = true;
    p.Blocks.push_back(b);
    p.Writers.push_back(
        withRed(comboWriter(QStringLiteral("Combo_ProvrMode"), 48544), QStringLiteral("Label_ProvrMode")));
    for (const ControlRow &r : PuRows())
        p.Writers.push_back(rowWriter(r));
    // The row is never read; its label keeps "??", red once a write was queued.
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_ReDelayT1"), 48783, 100, QStringLiteral("Label_ReDelayT1")));
    return p;
}

// ---- voltage suppression and fault ride-through

PanelDescription ControlPage::suppressionDescription() {
    PanelDescription p = panel({QStringLiteral("Group_VoltageSuppression")}, QStringLiteral("Suppress..."));
    // Four words from 48790; each suppression row decodes at its register minus 48790.
    RegisterBlock b = blueBlock(48790, 4, rowFields(SuppressionRows(), 48790));
    b.EndIfInvalid = true;
    p.Blocks.push_back(b);
    for (const ControlRow &r : SuppressionRows())
        p.Writers.push_back(rowWriter(r));
    return p;
}

PanelDescription ControlPage::lvfrDescription() {
    PanelDescription p = panel({QStringLiteral("Group_LVFR")}, QStringLiteral("FRT..."));
    // Nine words from 853 (to 861) with a three-value mode at word 0. HVRT reads five words from
    // 48905 (to 48909), where 0 shows Disable and any other value Enable.
    std::vector<FieldDecode> frt = rowFields(FrtRows(), 853);
    frt.insert(frt.begin(),
               choiceField(QStringLiteral("Label_FRTMode"), 0,
                           texts({{0, "Disable"}, {1, "Enable"}, {2, "Enable(Limit Grid Supprt)"}})));
    p.Blocks.push_back(blueBlock(853, 9, frt));
    std::vector<FieldDecode> hvrt = rowFields(HvrtRows(), 48905);
    hvrt.insert(hvrt.begin(), offOrOn(QStringLiteral("Label_HVRT_Mode"), 0, "Disable", "Enable"));
    p.Blocks.push_back(blueBlock(48905, 5, hvrt));
    p.Writers.push_back(
        withRed(comboWriter(QStringLiteral("Combo_FRTMode"), 853), QStringLiteral("Label_FRTMode")));
    p.Writers.push_back(
        withRed(comboWriter(QStringLiteral("Combo_HVRT_Mode"), 48905), QStringLiteral("Label_HVRT_Mode")));
    for (const auto *rows : {&FrtRows(), &HvrtRows()})
        for (const ControlRow &r : *rows)
            p.Writers.push_back(rowWriter(r));
    return p;
}

// ---- islanding, arc detection, anti-PID, fan test

PanelDescription ControlPage::islandingDescription() {
    PanelDescription p = panel({QStringLiteral("Group_Islanding")}, QStringLiteral("Islanding..."));
    const QString label = QStringLiteral("Label_IslandingMode");
    // Only 0 and 65535 have texts; the combo writes those same two values by item.
    p.Blocks.push_back(blueBlock(33580, 1, {choiceField(label, 0, texts({{0, "OFF"}, {65535, "ON"}}))}));
    p.Writers.push_back(
        withRed(comboWriter(QStringLiteral("Combo_IslandingMode"), 33580, texts({{0, "OFF"}, {65535, "ON"}})),
                label));
    return p;
}

PanelDescription ControlPage::antiIslandDescription() {
    PanelDescription p = panel({QStringLiteral("Group_AntiIsland")}, QStringLiteral("Anti-Islanding..."));
    const QString label = QStringLiteral("Label_AntiIslandMode");
    // The readout uses only the low four bits, the same bits mergedCombo writes, so item 0 writes
    // 0 and item 1 writes 3 with mask 0x000F.
    FieldDecode mode = choiceField(label, 0, texts({{0, "OFF"}, {3, "ON"}}));
    mode.Mask = 0x0F;
    p.Blocks.push_back(blueBlock(33648, 1, {mode}));
    // The low four bits only: another page owns the rest of the word.
    p.Writers.push_back(
        mergedCombo(Env.Root, QStringLiteral("Combo_AntiIslandMode"), 33648, 0x000F, {0, 3}, label));
    return p;
}

PanelDescription ControlPage::arcDescription() {
    PanelDescription p = panel({QStringLiteral("Group_ARCTest")}, QStringLiteral("ARC..."));
    // Function 1 reads coil 24652 into the two arc radios.
    p.Blocks.push_back(block(
        1, 24652, 1, {coilPair(QStringLiteral("Radio_ARC_Disable"), QStringLiteral("Radio_ARC_Enable"))}));
    p.Blocks.push_back(block(
        3, 48384, 1,
        {choiceField(QStringLiteral("Label_ARC_FaultStatus"), 0, texts({{1, "Lock"}, {0, "Normal"}}))}));
    // Enable clears coil 24652 (0) and Disable sets it (0xFF00).
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_ARC_Enable"), 24652, 0));
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_ARC_Disable"), 24652, 0xFF00));
    // Writes 1 to 48384, the fault status word read just above.
    p.Writers.push_back(fixedWriter(QStringLiteral("Btn_ARC_Unlock"), Trigger::Click, 48384, 1));
    // Coil 24675 is written on a click of the button rather than by a radio.
    ControlWriter selfTest = coilWriter(QStringLiteral("Btn_ARC_SelfTest"), 24675, 0xFF00);
    selfTest.On = Trigger::Click;
    p.Writers.push_back(selfTest);
    return p;
}

PanelDescription ControlPage::antiPidDescription() {
    PanelDescription p = panel({QStringLiteral("Group_AntiPid")}, QStringLiteral("PID..."));
    const QString trip = QStringLiteral("Label_AntiPidTripTime");
    // Two words from 25419: the trip time at word 0 and the state at word 1. Only the trip label
    // is in the blue list.
    RegisterBlock b = block(3, 25419, 2,
                            {field(trip, 0), choiceField(QStringLiteral("Label_AntiPidState"), 1,
                                                         texts({{0, "Ready"},
                                                                {1, "Finished"},
                                                                {2, "Relay_Test"},
                                                                {3, "Stop"},
                                                                {4, "In_Progress"},
                                                                {5, "Unknow"},
                                                                {6, "Relay_Test_Fail"},
                                                                {7, "OCR_Fail"},
                                                                {8, "NO_DC_Fail"}}),
                                                         Unlisted::Text, QString())});
    b.BlueAfterValid = {trip};
    b.EndIfInvalid = true;
    p.Blocks.push_back(b);
    // Writes the trip time back to 25419, word 0 of the block above.
    p.Writers.push_back(intWriter(QStringLiteral("Edit_AntiPidTripTime"), 25419, Factor::One, trip));
    return p;
}

PanelDescription ControlPage::fanTestDescription() {
    PanelDescription p = panel({QStringLiteral("Group_FanTest")}, QStringLiteral("Fan Test..."));
    // A block with no fields: its only effect is the OnValid handler below.
    RegisterBlock test = block(3, 824, 1);
    // Low byte 32 is on; any other word shows off.
    test.OnValid = [this](const BlockWords &w) {
        if (ValuesHeld(Env.Root))
            return; // the device shown before
        // Only the low byte is compared, so 0x0120 (low byte 0x20 = 32) checks ON, and 0x0100
        // checks OFF.
        checkRadio(
            find((w.word(0) & 0xFF) == 32 ? QStringLiteral("Radio_FanON") : QStringLiteral("Radio_FanOFF")));
    };
    p.Blocks.push_back(test);
    FieldDecode duty = field(QStringLiteral("Label_FanDuty"), 0);
    // Only the low byte is shown, which drops the command bit the writer below adds.
    duty.Mask = 0xFF;
    p.Blocks.push_back(blueBlock(807, 1, {duty}));
    p.Writers.push_back(fixedWriter(QStringLiteral("Radio_FanON"), Trigger::Click, 824, 32));
    p.Writers.push_back(fixedWriter(QStringLiteral("Radio_FanOFF"), Trigger::Click, 824, 0));
    // The duty goes in the low byte, with bit 15 set to say it is a command.
    ControlWriter dutyWriter =
        intWriter(QStringLiteral("Edit_FanDuty"), 807, Factor::One, QStringLiteral("Label_FanDuty"));
    dutyWriter.OwnRange = true;
    dutyWriter.Min = 0;
    dutyWriter.Max = 255;
    // With the range 0 to 255 and the 0x8000 offset, typing 128 writes 0x8080.
    dutyWriter.Offset = 0x8000;
    p.Writers.push_back(dutyWriter);
    return p;
}

// ---- night mode, dark current, dry contacts, rescue mode, remote control, Japanese active power

PanelDescription ControlPage::nightModeDescription() {
    PanelDescription p = panel({QStringLiteral("Group_NightMode")}, QStringLiteral("Night M..."));
    p.Blocks.push_back(block(
        3, 48158, 1,
        {radioField(0, {{1, QStringLiteral("Radio_NightModeON")}, {0, QStringLiteral("Radio_NightModeOFF")}},
                    1, 6)}));
    // Both words carry 0x0040; ON also sets bit 15 (0x8040).
    p.Writers.push_back(fixedWriter(QStringLiteral("Radio_NightModeON"), Trigger::Click, 48158, 0x8040));
    p.Writers.push_back(fixedWriter(QStringLiteral("Radio_NightModeOFF"), Trigger::Click, 48158, 0x0040));
    return p;
}

PanelDescription ControlPage::darkCurrentDescription() {
    PanelDescription p = panel({QStringLiteral("Group_DarkCurrent")}, QStringLiteral("Dark C..."));
    const QString count = QStringLiteral("Label_DarkCurrentStringSelect"),
                  amps = QStringLiteral("Label_DarkCurrentStringCurrent");
    // Five words from 48976 reach 48980: word 0 the enable and power bits, word 1 the state, word
    // 2 the string count, word 3 the signed current in hundredths, word 4 the time in seconds.
    RegisterBlock control =
        block(3, 48976, 5,
              {radioField(0,
                          {{1, QStringLiteral("Radio_DarkCurrentEnable")},
                           {0, QStringLiteral("Radio_DarkCurrentDisable")}},
                          1, 0),
               radioField(0,
                          {{1, QStringLiteral("Radio_DarkCurrentPowerON")},
                           {0, QStringLiteral("Radio_DarkCurrentPowerOFF")}},
                          1, 1),
               choiceField(QStringLiteral("Label_DarkCurrentState"), 1,
                           texts({{0, "Dark Current Disable"},
                                  {1, "Dark Current Standby for Night"},
                                  {2, "Dark Current Standby for Power On"},
                                  {3, "Dark Current Softstart"},
                                  {4, "String Current Softstart(Uneven)"},
                                  {5, "String Number Error"},
                                  {6, "Dark Current achieve setting"},
                                  {7, "PV Panel abnormal"},
                                  {8, "Power On time up"},
                                  {9, "CS Communication Fail"},
                                  {15, "Other Fail"},
                                  {16, "No support Dark current Function"}}),
                           Unlisted::Number, QStringLiteral("Unknown:")),
               field(count, 2), field(amps, 3, RawKind::S16, TextForm::Scaled, Factor::Hundred, " A"),
               radioField(4, {{600, QStringLiteral("Radio_DarkCurrentTime10Min")},
                              {1200, QStringLiteral("Radio_DarkCurrentTime20Min")},
                              {1800, QStringLiteral("Radio_DarkCurrentTime30Min")},
                              {3600, QStringLiteral("Radio_DarkCurrentTime60Min")}})});
    // Only the count and current labels turn blue; the state and radios do not.
    control.BlueAfterValid = {count, amps};
    p.Blocks.push_back(control);
    // Function 4 reads four words from 49255: two 32-bit values at words 0 and 2.
    RegisterBlock totals = block(
        4, 49255, 4,
        {field(QStringLiteral("Label_DarkCurrentEnergy"), 0, RawKind::U32, TextForm::Times, Factor::Ten),
         field(QStringLiteral("Label_DarkCurrentRuntime"), 2, RawKind::U32, TextForm::Duration)});
    totals.EndIfInvalid = true;
    p.Blocks.push_back(totals);

    const struct {
        const char *Radio;
        std::uint16_t Word;
    } presses[] = {{"Radio_DarkCurrentEnable", 0x8001},
                   {"Radio_DarkCurrentDisable", 0x0001},
                   {"Radio_DarkCurrentPowerON", 0x8002},
                   {"Radio_DarkCurrentPowerOFF", 0x0002}};
    // Enable and Disable share bit 0 (0x0001), Power ON and OFF share bit 1 (0x0002); the ON sides
    // also set bit 15.
    for (const auto &r : presses)
        p.Writers.push_back(fixedWriter(latin(r.Radio), Trigger::Click, 48976, r.Word));
    const struct {
        const char *Radio;
        std::uint16_t Seconds;
    } times[] = {{"Radio_DarkCurrentTime10Min", 600},
                 {"Radio_DarkCurrentTime20Min", 1200},
                 {"Radio_DarkCurrentTime30Min", 1800},
                 {"Radio_DarkCurrentTime60Min", 3600}};
    // Each time radio writes its seconds to 48980, the word the fourth radio field reads.
    for (const auto &t : times)
        p.Writers.push_back(fixedWriter(latin(t.Radio), Trigger::Click, 48980, t.Seconds));
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_DarkCurrentStringSelect"), 48978), count));
    ChoiceTable current;
    // Item i writes 50 * i, so the 11 items cover 0 to 500; item 3 writes 150.
    for (int i = 0; i <= 10; ++i)
        current.push_back({50 * i, QString()});
    p.Writers.push_back(
        withRed(comboWriter(QStringLiteral("Combo_DarkCurrentStringCurrent"), 48979, current), amps));
    return p;
}

PanelDescription ControlPage::dryContactDescription() {
    PanelDescription p = panel({QStringLiteral("Group_DryContact")}, QStringLiteral("Dry Cont..."));
    const QString one = QStringLiteral("Label_DryContact1_Mode"),
                  two = QStringLiteral("Label_DryContact2_Mode");
    FieldDecode first = choiceField(one, 0, DryModeTexts), second = choiceField(two, 1, DryModeTexts);
    // Both readouts keep only bits 0 to 2.
    first.Mask = second.Mask = 0x07;
    RegisterBlock b = blueBlock(48173, 2, {first, second});
    b.EndIfInvalid = true;
    p.Blocks.push_back(b);
    // Bits 0 to 2 only: bit 3 is the rapid shutdown of the configuration page.
    p.Writers.push_back(mergedCombo(Env.Root, QStringLiteral("Combo_DryContact1_Mode"), 48173, 0x0007,
                                    {0, 1, 2, 3, 4, 5, 6, 7}, one));
    // The second contact's combo writes all of 48174, with no bit merge.
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_DryContact2_Mode"), 48174), two));
    // The test panel has no reader; the runner switches its buttons when a step has gone through.
    p.Writers.push_back(commandWriter(QStringLiteral("Btn_DryContactTest3PON"), Trigger::Click,
                                      PendingCommandCode::DryContactTestOn));
    p.Writers.push_back(commandWriter(QStringLiteral("Btn_DryContactTest3POFF"), Trigger::Click,
                                      PendingCommandCode::DryContactTestOff));
    return p;
}

PanelDescription ControlPage::rescueDescription() {
    PanelDescription p = panel({QStringLiteral("Group_VDE4110Rescue")}, QStringLiteral("VDE41..."));
    const QString mode = QStringLiteral("Label_VDE4110RescueMode");
    // Thirteen words from 25412 reach 25424: mode at 0, disconnect time at 1 (25413), P at 10
    // (25422), Q at 11 (25423) and cos phi at 12 (25424) in thousandths; the writers below use the
    // same registers.
    std::vector<FieldDecode> fields = {
        choiceField(mode, 0,
                    texts({{0, "OFF"},
                           {1, "ON"},
                           {2, "P% & Q% (Auto unlock)"},
                           {3, "P% & Q% (Manual unlock)"},
                           {4, "Const. Cosphi (Auto unlock)"},
                           {5, "Const. Cosphi (Manual unlock)"}})),
        field(QStringLiteral("Label_VDE4110RescueDisConnectTime"), 1, RawKind::U16, TextForm::Integer,
              Factor::One, " sec"),
        field(QStringLiteral("Label_VDE4110RescueP"), 10, RawKind::U16, TextForm::Integer, Factor::One, " %"),
        field(QStringLiteral("Label_VDE4110RescueQ"), 11, RawKind::S16, TextForm::Integer, Factor::One, " %"),
        field(QStringLiteral("Label_VDE4110RescueCosphi"), 12, RawKind::S16, TextForm::Scaled,
              Factor::Thousand)};
    RegisterBlock b = blueBlock(25412, 13, fields);
    b.EndIfInvalid = true;
    p.Blocks.push_back(b);
    // The combo writes 0, 2, 3, 4 or 5 by item, so value 1 can be read and shown as ON but not
    // chosen here.
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_VDE4110RescueMode"), 25412,
                                            texts({{0, ""}, {2, ""}, {3, ""}, {4, ""}, {5, ""}})),
                                mode));
    p.Writers.push_back(intWriter(QStringLiteral("Edit_VDE4110RescueDisConnectTime"), 25413, Factor::One,
                                  QStringLiteral("Label_VDE4110RescueDisConnectTime")));
    p.Writers.push_back(intWriter(QStringLiteral("Edit_VDE4110RescueP"), 25422, Factor::One,
                                  QStringLiteral("Label_VDE4110RescueP")));
    p.Writers.push_back(
        signedInt(QStringLiteral("Edit_VDE4110RescueQ"), 25423, QStringLiteral("Label_VDE4110RescueQ")));
    p.Writers.push_back(signedFloat(QStringLiteral("Edit_VDE4110RescueCosphi"), 25424, 1000,
                                    QStringLiteral("Label_VDE4110RescueCosphi")));
    // Writes ManualUnlockWord to 25411, the register just before the block read above.
    p.Writers.push_back(
        fixedWriter(QStringLiteral("Btn_COMM_Fail_Unlock"), Trigger::Click, 25411, ManualUnlockWord));
    return p;
}

PanelDescription ControlPage::remoteCtrlDescription() {
    PanelDescription p = panel({QStringLiteral("Group_Japan_RemoteCtrl")}, QStringLiteral("RC J..."));
    const QString label = QStringLiteral("Label_Japan_RemoteCtrlMode");
    FieldDecode mode = choiceField(label, 0, texts({{0, "OFF"}, {1, "ON Grid"}, {2, "Stand Alone"}}));
    // Only the low two bits pick the remote control text.
    mode.Mask = 0x03;
    p.Blocks.push_back(blueBlock(25409, 1, {mode}));
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_Japan_RemoteCtrlMode"), 25409), label));
    return p;
}

PanelDescription ControlPage::japanActivePowerDescription() {
    PanelDescription p = panel({QStringLiteral("Group_JapanActivePower")}, QStringLiteral("Active Pow..."));
    const QString percent = QStringLiteral("Label_JapanActivePercentage");
    RegisterBlock b =
        block(3, 25361, 3,
              {choiceField(QStringLiteral("Label_JapanPowerManage"), 0, texts({{0, "OFF"}, {1, "RATED"}})),
               field(percent, 1), field(QStringLiteral("Label_JapanActiveSlope"), 2)});
    // All three labels are painted blue on every read, whatever its outcome.
    b.BlueAlways = labelsOf(b.Fields);
    p.Blocks.push_back(b);
    // This combo and the slope combo below name no red label; the constructor turns their own text
    // red when a change is made with a connection open.
    p.Writers.push_back(comboWriter(QStringLiteral("Combo_JapanPowerManage"), 25361));
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_JapanActivePercentage"), 25362), percent));
    ChoiceTable slopes;
    // Ten items: index 0 writes 60 and index 9 writes 600.
    for (int s = 60; s <= 600; s += 60)
        slopes.push_back({s, QString::number(s)});
    p.Writers.push_back(comboWriter(QStringLiteral("Combo_JapanActiveSlope"), 25363, slopes));
    return p;
}

// ---- the window

ControlPage *InstallControlPage(PageWindow &form, const PageEnv &env) {
    // The page is parented to the window's widget. Its constructor has already built and bound
    // every panel, so registerItems runs on complete descriptions.
    auto *page = new ControlPage(env, form.widget());
    page->registerItems();
    return page;
}

} // namespace hvn
