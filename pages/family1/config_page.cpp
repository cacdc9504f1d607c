/*
 * Runs the first-family configuration page. It builds each panel's controls from
 * ConfigPageLayouts, then registers one PanelDescription per poll slot; each description names the
 * register blocks to read, how their words become label text, and which controls write back. A few
 * controls are wired by hand: the country combo, the six slow-frequency edits with their own
 * limits, the string switch pictures and the string-count combo. Readers hand state along through
 * members: the Country poll sets PollDeviceType, the energy date blocks set DeviceClock or
 * EnergyYear and EnergyMonth before the value blocks that use them, and the warning block fills
 * WarnSlots between Before and After.
 */
#include "pages/family1/config_page.h"

#include "layout/controls.h"
#include "layout/page_layouts.h"
#include "layout/page_window.h"
#include "link/convert.h"
#include "link/modbus.h"
#include "link/text_tables.h"
#include "pages/family1/config_layouts.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"
#include "panels/panel_writers.h"
#include "panels/picture_button.h"
#include "panels/switch_pictures.h"
#include "panels/value_label.h"
#include "panels/without_connection.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>

namespace hvn {

namespace {

QString latin(const char *s) {
    return QString::fromLatin1(s);
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Scale 10 reads as tenths and any other scale as hundredths, so a raw 2760 at scale 10 shows as
// 276.0 with the row's unit.
FieldDecode protectionField(const ProtectionRow &r, int word) {
    return field("Label_" + latin(r.Name), word, RawKind::U16,
                 r.Scale == 10 ? TextForm::Deci : TextForm::Centi, Factor::One, latin(r.Unit));
}

// Half-open range: labelsOf(rows, 12, 18) names the six second-stage labels, rows 12 to 17.
QStringList labelsOf(const std::vector<ProtectionRow> &rows, std::size_t from, std::size_t to) {
    QStringList l;
    for (std::size_t i = from; i < to; ++i)
        l << "Label_" + latin(rows[i].Name);
    return l;
}

// The font colour 250 of the AC coupling mode labels, which a read gives: not a value colour, so the stale
// marking leaves it.
void paint250(QWidget *w) {
    // A widget that is not a QLabel is left unchanged.
    if (auto *l = qobject_cast<QLabel *>(w)) {
        KeepNotReadLook(l, ReadColour);
        SetValueColour(l, ValueColour::None);
        SetFlagColour(l, FlagColour::Set);
    }
}

// Takes the writer by value and returns a copy with RedLabel set to the given label name.
ControlWriter withRed(ControlWriter w, const QString &red) {
    w.RedLabel = red;
    return w;
}

// Energy in Wh as kWh with three decimals, from the unsigned count times its factor; an erased entry
// (every bit set) shows no value.
QString energyText(std::uint32_t count, int multiplier) {
    // The product is formed in 64 bits, so a count near the 32-bit limit times a multiplier above
    // 1 does not wrap. Example: count 12345 with multiplier 10 gives 123450, shown with three
    // decimals as 123.450 KWh.
    if (count == 0xFFFFFFFFu)
        return QString();
    return DecimalText(static_cast<std::int64_t>(count) * multiplier, 3) + QStringLiteral(" KWh");
}

// These tables are for reading only. The language codes match the hidden Combo_LanguageSelect
// items, and BaudCodes also names codes 0 and 1, which the baud combo cannot write.
const ChoiceTable Languages = {{0, "English"}, {1, "German"},  {2, "French"},
                               {3, "Italian"}, {4, "Spanish"}, {5, "Nederlands"}};
const ChoiceTable BaudCodes = {{0, "2400"}, {1, "4800"}, {2, "9600"}, {3, "19200"}, {4, "38400"}};

struct Limit {
    const char *Edit;
    ProductLimit Range;
};
// Raw limits in the rows' scale of 100: 6500 is 65.00 Hz and 60000 is 600.00 s, the same bounds
// the rows' hints show; std::nullopt leaves that side unbounded. Each Edit name must match a
// ProtectionRow Name for bindHandWritten to build its writer.
const Limit FrequencySlowLimits[] = {
    {"FHighOFFSlow", {std::nullopt, 6500}},     {"FHighOFFSlowTime", {std::nullopt, 60000}},
    {"FHighONSlow", {std::nullopt, 6500}},      {"FLowOFFSlow", {4500, std::nullopt}},
    {"FLowOFFSlowTime", {std::nullopt, 60000}}, {"FLowONSlow", {4500, std::nullopt}},
};

} // namespace

ConfigPage::ConfigPage(const PageEnv &env, std::function<bool()> writeLocked, QObject *parent)
    : PanelPage(env, parent), WriteLocked(std::move(writeLocked)), SwitchOn(SwitchPicture(true)),
      SwitchOff(SwitchPicture(false)) {
    // The drawing cell added below paints this pixmap at its own origin, so the pixmap matches the
    // 145 × 244 drawing rectangle and starts white.
    StringPicture = QPixmap(145, 244);
    StringPicture.fill(Qt::white);
    for (PanelLayout l : ConfigPageLayouts()) {
        // Only Group_StringNumSet gets the extra drawing cell: a one-cell builder is made and its
        // first cell is appended. The lambda reads StringPicture at each paint, so later changes
        // to the pixmap show on the next repaint.
        if (l.Panel == QLatin1String("Group_StringNumSet"))
            l.Cells.push_back(
                Cells(l.Panel)
                    .drawing(QStringLiteral("Image_StringNumSet"), QRect(10, 88, 145, 244),
                             [this](QPainter &p, const QWidget &) { p.drawPixmap(0, 0, StringPicture); })
                    .done()
                    .Cells.front());
        // A layout whose panel widget is not found gets no controls.
        if (QWidget *p = find(l.Panel))
            BuildPanelControls(l, p);
    }
    setHints();
    for (const char *name : {"Radio_CommProtectionON", "Radio_CommProtectionOFF"})
        ShowsDeviceState(find(latin(name)));
    // A new device's page shows no string switch or string flag of the last one.
    ShowsDeviceState(find(QStringLiteral("Group_PVArrayWiring")), [page = QPointer<ConfigPage>(this)] {
        // The QPointer turns null if the page is destroyed first, so a later device change does
        // nothing instead of reaching a dead page.
        if (page)
            page->forgetStrings();
    });
    ShowsDeviceState(find(QStringLiteral("Group_StringNumSet")), [page = QPointer<ConfigPage>(this)] {
        if (page)
            page->forgetStringNumSet();
    });
    // Descriptions and hand wiring both look controls up by name, so they must run after
    // BuildPanelControls has created the controls.
    bindPanels();
    bindHandWritten();
}

std::uint32_t ConfigPage::currentDeviceType() const {
    // CurrentSlaveId is 8-bit, so only id 255 fails the test; it reads slot 0 of DeviceTypeById.
    const std::uint8_t id = Env.Bus->CurrentSlaveId;
    return Env.Bus->DeviceTypeById[id < 255 ? id : 0];
}

void ConfigPage::setHints() {
    const QString country = QStringLiteral("When changing country setting, previously made settings will "
                                           "automatically return to default values.");
    for (const char *name : {"Group_Country", "Combo_Country"})
        if (QWidget *w = find(latin(name)))
            w->setToolTip(country);
    // Every voltage and frequency edit gets its row's hint, including the slow frequency edits
    // that are written through LimitedEntryWriter.
    for (const auto *rows : {&VoltageRows(), &FrequencyRows()})
        for (const ProtectionRow &r : *rows)
            if (QWidget *w = find("Edit_" + latin(r.Name)))
                w->setToolTip(latin(r.Hint));
    // These two Australia edits have no ProtectionRow, so their hint is set here by hand.
    for (const char *name : {"Edit_UHighOn2", "Edit_PuStopVolt"})
        if (QWidget *w = find(latin(name)))
            w->setToolTip(QStringLiteral("Max: 276V"));
    // The counts match energyLayout's 32 daily lines and 24 monthly lines.
    for (int k = 0; k < 32; ++k)
        if (auto *l = qobject_cast<QLabel *>(find(numbered("Label_EnergyDay", k))))
            l->setStyleSheet(QStringLiteral("font-weight: bold"));
    for (int k = 0; k < 24; ++k)
        if (auto *l = qobject_cast<QLabel *>(find(numbered("Label_EnergyMonth", k))))
            l->setStyleSheet(QStringLiteral("font-weight: bold"));
}

void ConfigPage::bindPanels() {
    // The callback stores the polled device type. countryDescription names the country code with
    // this value, not with currentDeviceType.
    addItem(PollSlot::Country, countryDescription(),
            [this](std::int32_t deviceType) { PollDeviceType = static_cast<std::uint32_t>(deviceType); });
    addItem(PollSlot::UacProtection, uacDescription());
    addItem(PollSlot::FreqProtection, freqDescription());
    addItem(PollSlot::AustraliaSet, australiaDescription());
    addItem(PollSlot::CommProtection, commProtectionDescription());
    addItem(PollSlot::EPO, epoDescription());
    addItem(PollSlot::AcTerminal, acTerminalDescription());
    addItem(PollSlot::ErrorEvent, eventDescription(false));
    addItem(PollSlot::JapanErrorList, eventDescription(true));
    addItem(PollSlot::ErrorCodes, errorCodesDescription());
    addItem(PollSlot::WarnEvent, warnDescription());
    addItem(PollSlot::FanFail, fanFailDescription());
    addItem(PollSlot::InvRelayTimes, relayTimesDescription());
    addItem(PollSlot::DeratingRecords, deratingStatusDescription());
    // The order must match DeratingKinds, because recordDescription(k) takes kind k's panel, tag
    // and registers.
    const PollSlot records[] = {PollSlot::DeratingRecordsThermal, PollSlot::DeratingRecordsOPV,
                                PollSlot::DeratingRecordsVin,     PollSlot::DeratingRecordsOPVLo,
                                PollSlot::DeratingRecordsPM,      PollSlot::DeratingRecordsPF,
                                PollSlot::DeratingRecordsRampUp,  PollSlot::DeratingRecordsOthers};
    for (int k = 0; k < 8; ++k)
        addItem(records[k], recordDescription(k));
    addItem(PollSlot::DailyEnergy, dailyEnergyDescription());
    addItem(PollSlot::MonthlyEnergy, monthlyEnergyDescription());
    addItem(PollSlot::StringNumSet, stringNumDescription());
    addItem(PollSlot::PVArrayWiring, wiringDescription());
    addItem(PollSlot::RapidShutdown, rapidShutdownDescription());
    addItem(PollSlot::WifiFunction, wifiDescription());
    addItem(PollSlot::MaxApparentPowerQ480ZK, maxApparentDescription());
    addItem(PollSlot::AcCouplingTest, acCouplingDescription());
}

void ConfigPage::bindHandWritten() {
    QStringList names;
    if (auto *combo = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_Country")))) {
        NoteItemAtUse(combo);
        connect(combo, &QComboBox::activated, this, [this, combo](int item) {
            // Nothing is written unless the connection is open for this combo.
            if (!ConnectionOpenFor(*Env.Bus, combo))
                return;
            // Countries maps the list position to a country code for the current slave's device
            // type. A negative code means no match, and nothing is sent.
            const int code = Countries.codeOfItem(item, currentDeviceType());
            if (code < 0)
                return;
            // Only the low 16 bits of the code go into register 797, and Label_Country is painted
            // red once the command is posted.
            Env.Bus->PostCommand(PendingCommandCode::WriteRegister,
                                 CommandWords{797, static_cast<std::int16_t>(code & 0xFFFF)});
            PaintRed(find(QStringLiteral("Label_Country")));
        });
    }
    names << QStringLiteral("Combo_Country");
    const std::vector<ProtectionRow> &freq = FrequencyRows();
    // Each limit is matched to its frequency row by name, and its writer gets that row's register
    // and scale. freqDescription adds plain writers only for the six fast rows, so the slow edits
    // are written only through Limited.
    for (const Limit &l : FrequencySlowLimits) {
        for (const ProtectionRow &r : freq) {
            if (QLatin1String(r.Name) != QLatin1String(l.Edit))
                continue;
            const QString edit = "Edit_" + latin(r.Name), label = "Label_" + latin(r.Name);
            Limited.push_back(std::make_unique<LimitedEntryWriter>(
                qobject_cast<QLineEdit *>(find(edit)), find(label), *Env.Bus,
                static_cast<std::uint16_t>(r.Register), r.Scale, l.Range));
            // limitedWriter finds a writer by this object name.
            Limited.back()->setObjectName(edit);
            names << edit << label;
        }
    }
    for (int i = 0; i < SwitchPictures; ++i) {
        const QString name = numbered("Image_StringSwitch", i + 1);
        if (auto *picture = qobject_cast<PictureButton *>(find(name)))
            connect(picture, &PictureButton::clicked, this, [this, i] { switchClicked(i); });
        names << name;
    }
    if (auto *combo = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_StringNumSet")))) {
        NoteItemAtUse(combo);
        connect(combo, &QComboBox::activated, this, [this, combo](int item) {
            if (!ConnectionOpenFor(*Env.Bus, combo))
                return;
            const int n = SafeStrToInt(combo->itemText(item));
            // A non-positive n stops here, which also keeps the division below from dividing by
            // zero. So does a device whose fields are not yet read for a press.
            if (n <= 0 || !FieldsReadForPress(Env.Device, Env.PressTarget, *Env.Bus))
                return;
            // Writes the device's StringCount divided by the chosen n, using integer division. For
            // example, StringCount 12 with item "3" writes 4 to register 822; with item "5" the
            // remainder is dropped and 2 is written.
            const auto perString = static_cast<std::int16_t>((Env.Device->StringCount / n) & 0xFFFF);
            Env.Bus->PostCommand(PendingCommandCode::WriteRegister, CommandWords{822, perString});
            PaintRed(find(QStringLiteral("Label_StringNumSet")));
        });
    }
    // names collects every control this method wires itself and is passed to useNames once at the
    // end.
    names << QStringLiteral("Combo_StringNumSet") << QStringLiteral("Image_StringNumSet");
    useNames(names);
}

LimitedEntryWriter *ConfigPage::limitedWriter(const QString &edit) const {
    // Linear search by object name that returns the first match, or nullptr when no limited writer
    // has that name.
    for (const auto &w : Limited)
        if (w->objectName() == edit)
            return w.get();
    return nullptr;
}

// ---- country and grid code

void ConfigPage::LoadCountryList(const QString &modeFolder) {
    Countries.load(modeFolder);
}

void ConfigPage::CountryListInit() {
    auto *combo = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_Country")));
    if (!combo)
        return;
    // Blocking signals keeps the refill from emitting combo signals. Index −1 then leaves no
    // country selected.
    const QSignalBlocker block(combo);
    combo->clear();
    // The item list depends on the current slave's device type.
    combo->addItems(Countries.items(currentDeviceType()));
    combo->setCurrentIndex(-1);
}

PanelDescription ConfigPage::countryDescription() {
    PanelDescription p = panel({QStringLiteral("Group_Country")}, QStringLiteral("Country..."));
    // Register 797 is decoded by hand: its code is named through Countries with PollDeviceType,
    // which the Country poll callback sets.
    RegisterBlock code = block(3, 797, 1);
    code.OnValid = [this](const BlockWords &w) {
        SetReadText(find(QStringLiteral("Label_Country")), Countries.nameOfCode(w.word(0), PollDeviceType));
    };
    code.BlueAfterValid = {QStringLiteral("Label_Country")};
    p.Blocks.push_back(code);
    const struct {
        std::uint16_t Register;
        FieldDecode Field;
    } rows[] = {
        {48162, choiceField(QStringLiteral("Label_LanguageSelect"), 0, Languages, Unlisted::Text, {})},
        {48154,
         field(QStringLiteral("Label_ReclosureSet"), 0, RawKind::U16, TextForm::Centi, Factor::One, " sec")},
        {48163, field(QStringLiteral("Label_InverterID"), 0)},
        {33821, choiceField(QStringLiteral("Label_Baudrate"), 0, BaudCodes)},
    };
    // Each of the four settings is read as its own one-word block, with its label marked blue
    // after a valid read.
    for (const auto &r : rows) {
        RegisterBlock b = block(3, r.Register, 1, {r.Field});
        b.BlueAfterValid = {r.Field.Label};
        p.Blocks.push_back(b);
    }
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_LanguageSelect"), 48162),
                                QStringLiteral("Label_LanguageSelect")));
    // Scale 100 matches the Centi display of the reclosure time, as the protection rows pair scale
    // and display.
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_ReclosureSet"), 48154, 100, QStringLiteral("Label_ReclosureSet")));
    p.Writers.push_back(
        intWriter(QStringLiteral("Edit_InverterID"), 48163, Factor::One, QStringLiteral("Label_InverterID")));
    // The baud writer's table offers only codes 2 to 4; BaudCodes is used only for reading.
    p.Writers.push_back(withRed(
        comboWriter(QStringLiteral("Combo_Baudrate"), 33821, {{2, "9600"}, {3, "19200"}, {4, "38400"}}),
        QStringLiteral("Label_Baudrate")));
    return p;
}

// ---- voltage and frequency protection

bool ConfigPage::countryTest() const {
    // Passes only when Label_Country's shown text has at least eight characters, with 'C', 'u' and
    // 'r' at positions 0, 1 and 7. A missing label or shorter text fails.
    const auto *l = qobject_cast<const QLabel *>(find(QStringLiteral("Label_Country")));
    const QString t = l ? l->text() : QString();
    return t.size() >= 8 && t[0] == QLatin1Char('C') && t[1] == QLatin1Char('u') && t[7] == QLatin1Char('r');
}

int ConfigPage::fillDefaults(Modbus &bus, const BlockWords &w, std::uint16_t first,
                             const std::array<std::uint16_t, 6> &defaults) {
    // Returns 0 without writing unless countryTest passes and the window's write lock, when one is
    // given, is off.
    if (!countryTest() || (WriteLocked && WriteLocked()))
        return 0;
    // A write replaces the reply: the six words are taken first.
    std::array<std::uint16_t, 6> words{};
    // Takes the reply's last six words. For the 12-word voltage block these are words 6 to 11,
    // registers 33558 to 33563, which is why that caller passes 33558 as first.
    for (int k = 0; k < 6; ++k)
        words[static_cast<std::size_t>(k)] = w.word(w.Count - 6 + k);
    // Only a word reading 0 or 0xFFFF is replaced with its default; for example, a 0 at 33559
    // sends Request(33559, 60000, 6). The first Request that returns nonzero ends the loop with 1,
    // leaving later words unchecked.
    for (std::size_t k = 0; k < 6; ++k)
        if ((words[k] == 0 || words[k] == 0xFFFF) &&
            bus.Request(static_cast<std::uint16_t>(first + k), defaults[k], 6) != 0)
            return 1;
    return 0;
}

PanelDescription ConfigPage::uacDescription() {
    PanelDescription p = panel({QStringLiteral("Group_UacProtection")}, QStringLiteral("Vac Set..."));
    const std::vector<ProtectionRow> &rows = VoltageRows();
    std::vector<FieldDecode> main, second;
    for (std::size_t i = 0; i < 12; ++i)
        main.push_back(protectionField(rows[i], static_cast<int>(i)));
    for (std::size_t i = 12; i < 18; ++i)
        second.push_back(protectionField(rows[i], static_cast<int>(i - 12)));
    RegisterBlock b = block(3, 33552, 12, main);
    b.BlueAfterValid = labelsOf(rows, 0, 12);
    // The defaults are raw values: 2760 and 1840 are 276.0 V and 184.0 V at scale 10, and 60000 is
    // 600.00 s at scale 100, matching the slow rows' hints. Step's bool argument is unused.
    b.Step = [this](Modbus &bus, const BlockWords &w, bool &) {
        return fillDefaults(bus, w, 33558, {2760, 60000, 2760, 1840, 60000, 1840});
    };
    p.Blocks.push_back(b);
    // The six second-stage rows come from their own block at 48176, with field words 0 to 5 and no
    // default fill.
    RegisterBlock b2 = block(3, 48176, 6, second);
    b2.BlueAfterValid = labelsOf(rows, 12, 18);
    p.Blocks.push_back(b2);
    // One writer for each of the eighteen rows, each with its own register and scale.
    for (const ProtectionRow &r : rows)
        p.Writers.push_back(
            floatWriter("Edit_" + latin(r.Name), r.Register, r.Scale, "Label_" + latin(r.Name)));
    return p;
}

PanelDescription ConfigPage::freqDescription() {
    PanelDescription p = panel({QStringLiteral("Group_FreqProtection")}, QStringLiteral("Freq Set..."));
    const std::vector<ProtectionRow> &rows = FrequencyRows();
    std::vector<FieldDecode> fast, slow;
    for (std::size_t i = 0; i < 6; ++i) {
        fast.push_back(protectionField(rows[i], static_cast<int>(i)));
        slow.push_back(protectionField(rows[i + 6], static_cast<int>(i)));
    }
    // The fast block has no blue list of its own; BlueAlways on the slow block names all twelve
    // labels.
    p.Blocks.push_back(block(3, 33568, 6, fast));
    RegisterBlock b = block(3, 33610, 6, slow);
    // The slow block is exactly six words, so the six words fillDefaults checks start at 33610
    // itself.
    b.Step = [this](Modbus &bus, const BlockWords &w, bool &) {
        return fillDefaults(bus, w, 33610, {6500, 60000, 6500, 4500, 60000, 4500});
    };
    b.BlueAlways = labelsOf(rows, 0, 12);
    p.Blocks.push_back(b);
    // Writers are added for the six fast rows only; the slow edits are written through the
    // LimitedEntryWriters built in bindHandWritten.
    for (std::size_t i = 0; i < 6; ++i)
        p.Writers.push_back(floatWriter("Edit_" + latin(rows[i].Name), rows[i].Register, rows[i].Scale,
                                        "Label_" + latin(rows[i].Name)));
    return p;
}

// ---- grid-connection options

PanelDescription ConfigPage::australiaDescription() {
    PanelDescription p = panel({QStringLiteral("Group_AustraliaSet")}, QStringLiteral("Australia Set..."));
    p.Blocks.push_back(block(4, 1793, 1, {field(QStringLiteral("Label_DRM"), 0)}));
    p.Blocks.push_back(block(
        3, 33564, 3,
        {field(QStringLiteral("Label_UHighOff2"), 0, RawKind::U16, TextForm::Deci, Factor::One, " V"),
         field(QStringLiteral("Label_UHighOffTime2"), 1, RawKind::U16, TextForm::Centi, Factor::One, " Sec"),
         field(QStringLiteral("Label_UHighOn2"), 2, RawKind::U16, TextForm::Deci, Factor::One, " V")}));
    RegisterBlock pu = block(
        3, 48550, 2,
        {field(QStringLiteral("Label_PuStartVolt"), 0, RawKind::U16, TextForm::Deci, Factor::One, " V"),
         field(QStringLiteral("Label_PuStopVolt"), 1, RawKind::U16, TextForm::Deci, Factor::One, " V")});
    // BlueAlways on the last block also names the three labels of the block before it.
    pu.BlueAlways = {QStringLiteral("Label_UHighOff2"), QStringLiteral("Label_UHighOffTime2"),
                     QStringLiteral("Label_UHighOn2"), QStringLiteral("Label_PuStartVolt"),
                     QStringLiteral("Label_PuStopVolt")};
    p.Blocks.push_back(pu);
    const struct {
        const char *Name;
        // The registers follow the reads: 33564 to 33566 for the second-stage high rows and 48550
        // to 48551 for the P of U pair, with scales matching their Deci and Centi displays.
        int Register, Scale;
    } edits[] = {{"UHighOff2", 33564, 10},
                 {"UHighOffTime2", 33565, 100},
                 {"UHighOn2", 33566, 10},
                 {"PuStartVolt", 48550, 10},
                 {"PuStopVolt", 48551, 10}};
    for (const auto &e : edits)
        p.Writers.push_back(
            floatWriter("Edit_" + latin(e.Name), e.Register, e.Scale, "Label_" + latin(e.Name)));
    return p;
}

PanelDescription ConfigPage::commProtectionDescription() {
    PanelDescription p = panel({QStringLiteral("Group_CommProtection")}, QStringLiteral("Comm Prot..."));
    // Two words: word 0 drives the radios by hand, and word 1 (register 25413) is the
    // disconnection time.
    RegisterBlock b = block(3, 25412, 2,
                            {field(QStringLiteral("Label_CommProDisTime"), 1, RawKind::U16, TextForm::Integer,
                                   Factor::One, " Sec")});
    // Only the low byte counts: 1 is on, anything else off.
    b.OnValid = [this](const BlockWords &w) {
        const bool on = (w.word(0) & 0xFF) == 1;
        auto *radio = qobject_cast<QAbstractButton *>(
            find(on ? QStringLiteral("Radio_CommProtectionON") : QStringLiteral("Radio_CommProtectionOFF")));
        // A radio whose values are held is left as it is. Otherwise it is checked with its signals
        // blocked, so the change emits nothing.
        if (!radio || ValuesHeld(radio))
            return;
        const QSignalBlocker block(radio);
        radio->setChecked(true);
    };
    b.BlueAlways = {QStringLiteral("Label_CommProDisTime")};
    p.Blocks.push_back(b);
    // ON and OFF write 1 and 0 to register 25412 on click; the time edit writes register 25413.
    p.Writers.push_back(fixedWriter(QStringLiteral("Radio_CommProtectionON"), Trigger::Click, 25412, 1));
    p.Writers.push_back(fixedWriter(QStringLiteral("Radio_CommProtectionOFF"), Trigger::Click, 25412, 0));
    p.Writers.push_back(intWriter(QStringLiteral("Edit_CommProDisTime"), 25413, Factor::One,
                                  QStringLiteral("Label_CommProDisTime")));
    return p;
}

PanelDescription ConfigPage::epoDescription() {
    PanelDescription p = panel({QStringLiteral("Group_EPO")}, QStringLiteral("EPO..."));
    // The table names only 0; any other code falls to Unlisted::Text with "Normal Open" as its
    // text.
    const ChoiceTable closed = {{0, "Normal Close"}};
    RegisterBlock b =
        block(3, 33603, 2,
              {choiceField(QStringLiteral("Label_EPO1_Mode"), 0, closed, Unlisted::Text, "Normal Open"),
               choiceField(QStringLiteral("Label_EPO2_Mode"), 1, closed, Unlisted::Text, "Normal Open")});
    b.BlueAfterValid = {QStringLiteral("Label_EPO1_Mode"), QStringLiteral("Label_EPO2_Mode")};
    p.Blocks.push_back(b);
    // Each combo writes its own register, 33603 or 33604, the two words read above.
    p.Writers.push_back(
        withRed(comboWriter(QStringLiteral("Combo_EPO1_Mode"), 33603), QStringLiteral("Label_EPO1_Mode")));
    p.Writers.push_back(
        withRed(comboWriter(QStringLiteral("Combo_EPO2_Mode"), 33604), QStringLiteral("Label_EPO2_Mode")));
    return p;
}

PanelDescription ConfigPage::acTerminalDescription() {
    PanelDescription p = panel({QStringLiteral("Group_AcTerminal")}, QStringLiteral("AcTerminal..."));
    p.Blocks.push_back(
        block(1, 24649, 1, {coilPair(QStringLiteral("Radio_3P3W"), QStringLiteral("Radio_3P4W"))}));
    // One coil feeds both radios through coilPair; writing 0 goes with 3P4W and 0xFF00 with 3P3W.
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_3P4W"), 24649, 0));
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_3P3W"), 24649, 0xFF00));
    return p;
}

// ---- event log

PanelDescription ConfigPage::eventDescription(bool japanese) {
    PanelDescription p =
        panel({japanese ? QStringLiteral("Group_JapanErrorList") : QStringLiteral("Group_ErrorEvent")},
              QStringLiteral("Event..."));
    // Three pages of ten events each: page p fills events 10p to 10p+9.
    for (int page = 0; page < 3; ++page) {
        RegisterBlock events = paged(static_cast<std::uint16_t>(page), 11, {}, 801, 1088);
        events.OnValid = [this, page, japanese](const BlockWords &w) {
            for (int k = 0; k < 10; ++k) {
                const int n = 10 * page + k;
                // Word 0 of each page reply is skipped and words 1 to 10 carry the events, so page
                // 2, word 4 is event 23. The plain log splits the word into bytes, so 0x1A05 gives
                // EventName(0x1A, 0x05); the Japanese log passes the whole word after the event's
                // two-digit number.
                const std::uint16_t word = w.word(1 + k);
                if (japanese)
                    SetReadText(find("Label_Japan_E" + twoDigits(n)),
                                twoDigits(n) + " " + JapanEventName(word));
                else
                    SetReadText(find(numbered("Label_Event", n)), EventName(word >> 8, word & 0xFF));
            }
        };
        p.Blocks.push_back(events);
        std::vector<FieldDecode> times;
        for (int k = 0; k < 10; ++k) {
            const int n = 10 * page + k;
            // Each time is a U32 at words 0, 2 … 18 of a 20-word block. All three pages read their
            // times from the same 20 words at 1184, each with AfterAccepted set.
            times.push_back(field(japanese ? "Label_ET" + twoDigits(n) : numbered("Label_EventTime", n),
                                  2 * k, RawKind::U32, TextForm::DeviceTime));
        }
        RegisterBlock t = block(4, 1184, 20, times);
        t.AfterAccepted = true;
        p.Blocks.push_back(t);
    }
    // Only the plain log has a Clear Log button, so only it gets the click writer to coil 24624.
    if (!japanese) {
        ControlWriter clear = coilWriter(QStringLiteral("Btn_ClearLog"), 24624, 0xFF00);
        clear.On = Trigger::Click;
        p.Writers.push_back(clear);
    }
    return p;
}

// ---- fault counters, warnings, fans and relays

PanelDescription ConfigPage::errorCodesDescription() {
    PanelDescription p = panel({QStringLiteral("Group_ErrorCodes")}, QStringLiteral("Error Codes..."));
    std::vector<FieldDecode> fields;
    const std::vector<const char *> &labels = ErrorCodeLabels();
    // Field k reads word k, so the thirty labels take the thirty words from 1152 in the table's
    // order.
    for (std::size_t k = 0; k < labels.size(); ++k)
        fields.push_back(field(latin(labels[k]), static_cast<int>(k)));
    p.Blocks.push_back(block(4, 1152, 30, fields));
    return p;
}

PanelDescription ConfigPage::warnDescription() {
    PanelDescription p = panel({QStringLiteral("Group_WarnEvent")}, QStringLiteral("Warn..."));
    RegisterBlock b = block(4, 53282, 2);
    b.OnValid = [this](const BlockWords &w) {
        static const struct {
            int Word;
            std::uint16_t Bit;
            const char *Text;
        } bits[] = {{0, 0x0002, "W1-DC Voltage Low"}, {0, 0x0004, "W2-DC Voltage Low"},
                    {0, 0x0080, "W7-Derating"},       {0, 0x8000, "W15-SPD"},
                    {0, 0x0800, "W11-Fan Fail"},      {1, 0x0002, "W17-DC SPD Fault"},
                    {1, 0x0004, "W18-AC SPD Fault"}};
        // Slots are taken in table order and only for set bits, so the first set warning lands in
        // slot 0. For example, word 0 = 0x0882 puts W1, W7 and W11 in slots 0, 1 and 2. W15 comes
        // before W11 in the table, so when both are set W15 is listed first.
        std::size_t slot = 0;
        for (const auto &b : bits)
            if (w.word(b.Word) & b.Bit)
                WarnSlots[slot++] = latin(b.Text);
    };
    // Every slot is shown; an unusable reply empties them all.
    b.After = [this](bool) {
        for (std::size_t s = 0; s < WarnSlots.size(); ++s)
            SetReadText(find("Label_WarnEvent0" + QString::number(s + 1)), WarnSlots[s]);
    };
    p.Blocks.push_back(b);
    // Before clears every slot at each poll, so a warning that is no longer set disappears.
    p.Before = [this] { WarnSlots.fill(QString()); };
    return p;
}

PanelDescription ConfigPage::fanFailDescription() {
    PanelDescription p = panel({QStringLiteral("Group_FanFail")}, QStringLiteral("Fan Fail..."));
    std::vector<FieldDecode> flags;
    // Internal fans use words 0 and 1 and external fans use words 2 and 3, at bit n % 16. Fan 20
    // is word 1, bit 4 for internal and word 3, bit 4 for external.
    for (int n = 0; n < 32; ++n) {
        flags.push_back(flagField("Label_FanInt" + twoDigits(n), n / 16, n % 16));
        flags.push_back(flagField("Label_FanExt" + twoDigits(n), 2 + n / 16, n % 16));
    }
    p.Blocks.push_back(block(4, 53297, 4, flags));
    return p;
}

PanelDescription ConfigPage::relayTimesDescription() {
    PanelDescription p = panel({QStringLiteral("Group_InvRelayTimes")}, QStringLiteral("Relay..."));
    const char *labels[] = {"Label_TimesDCRelayP1", "Label_TimesDCRelayN1", "Label_TimesDCRelayP2",
                            "Label_TimesDCRelayN2", "Label_TimesACRelay"};
    std::vector<FieldDecode> fields;
    // Each count is a U32 over two words: relay i uses words 2i and 2i+1, so ten words hold five
    // counts.
    for (int i = 0; i < 5; ++i)
        fields.push_back(field(latin(labels[i]), 2 * i, RawKind::U32));
    p.Blocks.push_back(block(4, 23050, 10, fields));
    return p;
}

// ---- derating records

PanelDescription ConfigPage::deratingStatusDescription() {
    PanelDescription p = panel({QStringLiteral("Group_DeratingRecords")}, QStringLiteral("Derating..."));
    std::vector<FieldDecode> flags;
    // Flag b tests bit b of the single word, for b from 1 to 8; bit 0 is shown nowhere.
    for (int b = 1; b <= 8; ++b)
        flags.push_back(flagField(numbered("Label_DerateRecord", b), 0, b));
    p.Blocks.push_back(block(4, 20991, 1, flags));
    return p;
}

// One routine for the eight kinds: only the panel, tag, first register and labels differ.
PanelDescription ConfigPage::recordDescription(int kind) {
    // kind must be 0 to 7; it indexes DeratingKinds without a check.
    const DeratingKind &k = DeratingKinds()[static_cast<std::size_t>(kind)];
    const QString family = "Label_Records" + latin(k.Family);
    PanelDescription p = panel({latin(k.Panel)}, latin(k.Tag));
    std::vector<FieldDecode> starts;
    // Record r spans three words: the start time in words 3r and 3r+1 and the add-up seconds in
    // word 3r+2. Record 5 (r = 4) reads words 12 to 14 into Start05 and AddUp05.
    for (int r = 0; r < 12; ++r)
        starts.push_back(
            field(family + "Start" + twoDigits(r + 1), 3 * r, RawKind::U32, TextForm::DeviceTime));
    RegisterBlock b = block(4, static_cast<std::uint16_t>(k.FirstRegister), 36, starts);
    // The add-up word is formatted here with FormatCount and " sec" rather than through a field.
    b.OnValid = [this, family](const BlockWords &w) {
        for (int r = 0; r < 12; ++r)
            SetReadText(find(family + "AddUp" + twoDigits(r + 1)), FormatCount(w.word(3 * r + 2), " sec"));
    };
    p.Blocks.push_back(b);
    return p;
}

// ---- energy history

PanelDescription ConfigPage::dailyEnergyDescription() {
    PanelDescription p = panel({QStringLiteral("Group_DailyEnergy")}, QStringLiteral("Daily Energy..."));
    RegisterBlock clock = block(3, 784, 2);
    // EndIfInvalid is set on this block because every daily date is computed from the clock it
    // reads.
    clock.EndIfInvalid = true;
    clock.OnValid = [this](const BlockWords &w) {
        // The clock is two words, high word first: 0x0001 and 0x0002 give 0x00010002.
        DeviceClock = (std::uint32_t{w.word(0)} << 16) | w.word(1);
    };
    p.Blocks.push_back(clock);
    for (int half = 0; half < 2; ++half) {
        // Two 32-word blocks of sixteen two-word entries each. 2080 is 2048 + 32, so together they
        // cover days 0 to 31.
        RegisterBlock b = block(4, half == 0 ? 2048 : 2080, 32);
        b.DecodesWithDevice = true;
        b.OnValid = [this, half](const BlockWords &w) {
            const int multiplier = Env.Device->ScaleFactors.EnergyMultiplier;
            for (int j = 0; j < 16; ++j) {
                // k counts days back. Half 1 with j 2 gives k = 18, dated 18 × 86400 s before
                // DeviceClock, with its value from words 4 and 5 of the block at 2080.
                const int k = 16 * half + j;
                SetReadText(find(numbered("Label_EnergyDay", k)), FormatDate(DeviceClock, -86400 * k) +
                                                                      ":  " +
                                                                      energyText(w.pair(2 * j), multiplier));
            }
        };
        p.Blocks.push_back(b);
    }
    return p;
}

PanelDescription ConfigPage::monthlyEnergyDescription() {
    PanelDescription p = panel({QStringLiteral("Group_MonthlyEnergy")}, QStringLiteral("Month Energy..."));
    RegisterBlock date = block(4, 1033, 2);
    date.EndIfInvalid = true;
    date.OnValid = [this](const BlockWords &w) {
        // Year and month are kept exactly as read; the monthly lines count back from them with
        // FormatYearMonth.
        EnergyYear = w.word(0);
        EnergyMonth = w.word(1);
    };
    p.Blocks.push_back(date);
    // 48 words hold 24 two-word entries. Month m is read from words 2m and 2m+1 and dated m months
    // before EnergyYear and EnergyMonth.
    RegisterBlock b = block(4, 2112, 48);
    b.DecodesWithDevice = true;
    b.OnValid = [this](const BlockWords &w) {
        const int multiplier = Env.Device->ScaleFactors.EnergyMultiplier;
        for (int m = 0; m < 24; ++m)
            SetReadText(find(numbered("Label_EnergyMonth", m)), FormatYearMonth(EnergyYear, EnergyMonth, -m) +
                                                                    ":  " +
                                                                    energyText(w.pair(2 * m), multiplier));
    };
    p.Blocks.push_back(b);
    return p;
}

// ---- device feature panels

PanelDescription ConfigPage::rapidShutdownDescription() {
    PanelDescription p = panel({QStringLiteral("Group_RapidShutdown")}, QStringLiteral("Rapid..."));
    // Value 1 checks the ON radio and value 0 checks the OFF radio.
    p.Blocks.push_back(block(
        3, 48173, 1,
        {radioField(
            0, {{1, QStringLiteral("Radio_RapidShutdownON")}, {0, QStringLiteral("Radio_RapidShutdownOFF")}},
            1, 3)}));
    // Bit 3 alone: the runner merges it into each device's own word, keeping the dry-contact bits.
    p.Writers.push_back(
        mergeWriter(QStringLiteral("Radio_RapidShutdownON"), Trigger::Click, 48173, 0x0008, 0x0008));
    p.Writers.push_back(
        mergeWriter(QStringLiteral("Radio_RapidShutdownOFF"), Trigger::Click, 48173, 0x0000, 0x0008));
    return p;
}

PanelDescription ConfigPage::wifiDescription() {
    PanelDescription p = panel({QStringLiteral("Group_WifiFunction")}, QStringLiteral("Wifi F..."));
    p.Blocks.push_back(block(3, 60753, 1,
                             {field(QStringLiteral("Label_WifiCountdown"), 0, RawKind::U16, TextForm::Integer,
                                    Factor::One, " sec")}));
    // Both buttons write a fixed value, 6 or 25, to the same register the countdown is read from.
    p.Writers.push_back(fixedWriter(QStringLiteral("Btn_WifiReset"), Trigger::Click, 60753, 6));
    p.Writers.push_back(fixedWriter(QStringLiteral("Btn_WifiReturnDefault"), Trigger::Click, 60753, 25));
    return p;
}

PanelDescription ConfigPage::maxApparentDescription() {
    PanelDescription p = panel({QStringLiteral("Group_MaxApparentPowerQ480ZK")}, QStringLiteral("Appa..."));
    RegisterBlock b = block(
        3, 24858, 1,
        {choiceField(
            QStringLiteral("Label_MaxApparentPowerQ480ZK"), 0,
            {{1241, "125KW/140KVA/135.0A"}, {1242, "125KW/132KVA/127.5A"}, {1243, "125KW/125KVA/120.0A"}})});
    b.BlueAfterValid = {QStringLiteral("Label_MaxApparentPowerQ480ZK")};
    p.Blocks.push_back(b);
    ControlWriter w = withRed(comboWriter(QStringLiteral("Combo_MaxApparentPowerQ480ZK"), 24858),
                              QStringLiteral("Label_MaxApparentPowerQ480ZK"));
    // The write is posted as the SetMaxApparentPower command instead of the writer's default
    // command.
    w.Command = PendingCommandCode::SetMaxApparentPower;
    p.Writers.push_back(w);
    return p;
}

PanelDescription ConfigPage::acCouplingDescription() {
    PanelDescription p = panel({QStringLiteral("Group_AcCouplingTest")}, QStringLiteral("AC C..."));
    // The coil reads inverted: 1 shows OFF and 0 shows ON. The writer matches this, sending 0xFF00
    // for OFF and 0 for ON.
    FieldDecode dc = choiceField(QStringLiteral("Label_AcCoupling_DcMode"), 0, {{1, "OFF"}, {0, "ON"}});
    dc.Raw = RawKind::CoilBit;
    p.Blocks.push_back(block(1, 24594, 1, {dc}));
    FieldDecode test =
        choiceField(QStringLiteral("Label_AcCoupling_C87152TestMode"), 0, {{1, "ON"}, {0, "OFF"}});
    // Only bit 11 of register 25675 counts: Shift 11 and Mask 1 turn 0x0800 into 1, which shows
    // ON.
    test.Shift = 11;
    test.Mask = 1;
    p.Blocks.push_back(block(3, 25675, 1, {test}));
    RegisterBlock rating = block(3, 33597, 1,
                                 {choiceField(QStringLiteral("Label_JapanPowerRating"), 0,
                                              {{30210, "GT5.1R_AC"}, {45220, "GT10.2RAC"}})});
    rating.BlueAfterValid = {QStringLiteral("Label_JapanPowerRating")};
    // The bool is ignored: after the last of the three blocks, both mode labels are recoloured at
    // every poll.
    rating.After = [this](bool) {
        paint250(find(QStringLiteral("Label_AcCoupling_DcMode")));
        paint250(find(QStringLiteral("Label_AcCoupling_C87152TestMode")));
    };
    p.Blocks.push_back(rating);
    ControlWriter dcMode =
        withRed(comboWriter(QStringLiteral("Combo_AcCoupling_DcMode"), 24594, {{0xFF00, "OFF"}, {0, "ON"}}),
                QStringLiteral("Label_AcCoupling_DcMode"));
    dcMode.Command = PendingCommandCode::WriteCoil;
    p.Writers.push_back(dcMode);
    ControlWriter testMode = withRed(comboWriter(QStringLiteral("Combo_AcCoupling_C87152TestMode"), 25675),
                                     QStringLiteral("Label_AcCoupling_C87152TestMode"));
    // The test-mode write goes through its own command and the DC-mode write through WriteCoil;
    // only the rating combo keeps the writer's default.
    testMode.Command = PendingCommandCode::SetC87152TestMode;
    p.Writers.push_back(testMode);
    p.Writers.push_back(withRed(comboWriter(QStringLiteral("Combo_JapanPowerRating"), 33597,
                                            {{30210, "GT5.1R_AC"}, {45220, "GT10.2RAC"}}),
                                QStringLiteral("Label_JapanPowerRating")));
    return p;
}

// ---- the window

ConfigPage *InstallConfigPage(PageWindow &form, const PageEnv &env) {
    // The lock lambda captures form by reference, so form must outlive the page. Writes are locked
    // only when WritePermissionLocked is 1 and design mode is 0.
    auto *page = new ConfigPage(
        env, [&form] { return form.MonitorOptions.WritePermissionLocked == 1 && form.DesignModeActive == 0; },
        form.widget());
    // Items are registered only after construction, once every description has been added.
    page->registerItems();
    // The hooks hold the raw page pointer; the page is created as a child of form.widget().
    form.Hooks.CountryListInit = [page] { page->CountryListInit(); };
    form.Hooks.DrawStringNumSet = [page] { page->DrawStringNumSet(); };
    form.Hooks.LayoutPVArrayWiring = [page] { page->LayoutPVArrayWiring(); };
    // LoadCountryList is hooked only when the window has PageLayouts.
    if (PageLayouts *layouts = PageLayoutsOf(form))
        layouts->LoadCountryList = [page](const QString &folder) { page->LoadCountryList(folder); };
    return page;
}

} // namespace hvn
