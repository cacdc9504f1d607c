/*
 * Describes the main page's monitoring panels as data and binds them to the window. Each spec
 * method returns a PanelSpec: register blocks read with a Modbus function code, fields that map
 * block words to named labels, optional hooks, and writers that turn control actions into pending
 * commands. The constructor builds the panel controls from the layouts, adds the protocol label,
 * then wraps each spec in a BoundPanel and PanelWriters pair with a poll function that
 * InstallMainPage registers per slot. Items share state through MainPageEnv pointers into the
 * window: the version item stores the scale factors and signed flag the others read, and the two
 * DC items share InputCurrentSum.
 */
#include "mainwindow/mainpage/main_page.h"

#include "layout/page_layouts.h"
#include "layout/variants.h"
#include "link/convert.h"
#include "link/device_words.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/mainpage/main_page_layouts.h"
#include "mainwindow/picture_button.h"
#include "mainwindow/value_label.h"
#include "panels/panel_builder.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>

namespace hvn {

// One bound spec: Fn holds a raw pointer to Panel, so the Item has to stay in Items for as long as
// the window can call Fn.
struct MainPage::Item {
    std::unique_ptr<BoundPanel> Panel;
    std::unique_ptr<PanelWriters> Writers;
    PollItemFn Fn;
};

namespace {

// Appends a decimal number to an ASCII prefix: n("Group_GetDC", 7) gives Group_GetDC7.
QString n(const char *prefix, int k) {
    return QString::fromLatin1(prefix) + QString::number(k);
}

// Fills a FieldSpec: which word of the block, how its raw bits are read, how the text is formed,
// the scale and the unit; scale defaults to One and unit to empty.
FieldSpec field(const QString &label, int word, RawKind raw, TextForm form, Factor scale = Factor::One,
                const QString &unit = {}) {
    FieldSpec f;
    f.Label = label;
    f.Word = word;
    f.Raw = raw;
    f.Form = form;
    f.Scale = scale;
    f.Unit = unit;
    return f;
}

// The value forms shared by the AC and DC panels.
FieldSpec voltage(const QString &label, int word, const QString &unit = QStringLiteral(" V")) {
    return field(label, word, RawKind::U16, TextForm::Scaled, Factor::Voltage, unit);
}
// The divisor is the caller's choice (Iac, Idc or Hundred in this file) and the raw kind defaults
// to BySigned; the stand-alone and string currents pass S16.
FieldSpec current(const QString &label, int word, Factor divisor, RawKind raw = RawKind::BySigned,
                  const QString &unit = QStringLiteral(" A")) {
    return field(label, word, raw, TextForm::Scaled, divisor, unit);
}
FieldSpec power(const QString &label, int word, RawKind raw = RawKind::BySigned,
                const QString &unit = QStringLiteral(" W")) {
    return field(label, word, raw, TextForm::Times, Factor::Power, unit);
}
FieldSpec frequency(const QString &label, int word) {
    return field(label, word, RawKind::U16, TextForm::Centi, Factor::One, QStringLiteral(" Hz"));
}
// A coil pair reads word 0 of a coil block and fills two radios: the field's label names the on
// radio and Other the off radio.
FieldSpec coilPair(const QString &on, const QString &off) {
    FieldSpec f = field(on, 0, RawKind::CoilBit, TextForm::RadioPair);
    f.Other = off;
    return f;
}

// Function is the Modbus function code: this file uses 1 for coils, 3 for holding registers and 4
// for input registers.
BlockSpec block(std::uint8_t function, std::uint16_t address, std::uint16_t count,
                std::vector<FieldSpec> fields = {}) {
    BlockSpec b;
    b.Function = function;
    b.Address = address;
    b.Count = count;
    b.Fields = std::move(fields);
    return b;
}

// A paged window: 800 := page, then input 1056; used only when the window echoes the page.
BlockSpec paged(std::uint16_t page, std::uint16_t count, std::vector<FieldSpec> fields = {}) {
    // The selector write puts the page number into register 800 before the read at 1056; paged(64,
    // 2, …) writes 64, then reads two words.
    BlockSpec b = block(4, 1056, count, std::move(fields));
    SelectorWrite s;
    s.Register = 800;
    s.Value = page;
    s.EchoChecked = true;
    b.Selectors.push_back(s);
    return b;
}

PanelSpec panel(const QString &item, QStringList panels, const QString &tag) {
    PanelSpec p;
    p.Item = item;
    p.Panels = std::move(panels);
    p.Tag = tag;
    return p;
}

// Command 5 writes a single coil when the radio is pressed; callers pass 0xFF00 for on and 0 for
// off, the two values the Modbus coil write uses.
WriterSpec coilWriter(const QString &radio, std::int32_t coil, std::uint16_t value) {
    WriterSpec w;
    w.Control = radio;
    w.On = Trigger::Press;
    w.Command = 5;
    w.Address = coil;
    w.From = ValueFrom::Fixed;
    w.Fixed = value;
    return w;
}

// Command 6 writes one register when Enter is pressed in the edit; the typed text is taken as a
// float with Multiply set to the given factor (10 or 100 below), and RedLabel names the value
// label tied to the write.
WriterSpec floatWriter(const QString &edit, std::int32_t reg, int multiply, const QString &red) {
    WriterSpec w;
    w.Control = edit;
    w.On = Trigger::Enter;
    w.Command = 6;
    w.Address = reg;
    w.From = ValueFrom::TypedFloat;
    w.Multiply = multiply;
    w.RedLabel = red;
    return w;
}

// Like floatWriter, but the typed text is taken as an integer, with DivideBy naming a window
// factor (Power or One below) instead of a fixed multiplier.
WriterSpec intWriter(const QString &edit, std::int32_t reg, Factor divideBy, const QString &red) {
    WriterSpec w;
    w.Control = edit;
    w.On = Trigger::Enter;
    w.Command = 6;
    w.Address = reg;
    w.From = ValueFrom::TypedInt;
    w.DivideBy = divideBy;
    w.RedLabel = red;
    return w;
}

// A writer that posts a command code alone: SetsAddress is false, so the spec supplies no register
// address.
WriterSpec commandWriter(const QString &control, Trigger on, std::int32_t command, const QString &red = {}) {
    WriterSpec w;
    w.Control = control;
    w.On = on;
    w.Command = command;
    w.SetsAddress = false;
    w.RedLabel = red;
    return w;
}

QPixmap switchPicture(bool on) {
    QPixmap pm(60, 20);
    pm.fill(on ? QColor(0, 160, 0) : QColor(150, 150, 150));
    QPainter p(&pm);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    return pm;
}

const EnumText StateTexts3P[] = {{0, "Check DC"}, {1, "Countdown"},   {2, "On Grid"},       {3, "No Dc"},
                                 {4, "Alarm"},    {6, "Stand alone"}, {8, "Check PV Power"}};

// Several values share one text and the entries are not in value order, which the linear lookup in
// stateText does not need.
const EnumText StateTexts1P[] = {
    {0, "Check DC"},           {4, "Check DC"},           {7, "OFF"},
    {8, "Countdown"},          {10, "Relay Test"},        {11, "Solar2 soft-start"},
    {13, "Solar2 soft-start"}, {15, "Solar2 MPPT "},      {17, "Solar2 MPPT "},
    {21, "Solar1 soft-start"}, {23, "Solar1 soft-start"}, {25, "Solar1 MPPT"},
    {27, "Solar1 MPPT"},       {31, "Parallel MPPT"},     {33, "Parallel MPPT"},
    {45, "Parallel MPPT"},     {35, "Separate MPPT"},     {37, "Separate MPPT"},
    {39, "Separate MPPT"},     {41, "Separate MPPT"},     {43, "Pseudo Para. MPPT"},
    {47, "Fixed Inv. Curr."},  {49, "Italy self-test"},   {50, "Stop"},
    {128, "Stop mode"},        {129, "Count Down"},       {130, "Soft-start"},
    {131, "Voltage mode"}};

// Scans the table in order and returns the first text whose value matches; no match gives Unknown.
template <std::size_t N> QString stateText(const EnumText (&table)[N], int state) {
    for (const EnumText &e : table)
        if (e.Value == state)
            return QString::fromLatin1(e.Text);
    return QStringLiteral("Unknown");
}

// Up to 1000 plain; from 1001 the thousands, "," and three digits (one separator only).
QString maxPowerText(std::int64_t watts) {
    // Worked numbers: 1000 gives 1000 W, 1005 gives 1,005 W and 12345 gives 12,345 W; the
    // remainder is padded to three digits.
    if (watts <= 1000)
        return QString::number(watts) + " W";
    return QString::number(watts / 1000) + "," +
           QStringLiteral("%1").arg(watts % 1000, 3, 10, QLatin1Char('0')) + " W";
}

// Device bytes as characters: 0x80 and above read as Latin-1.
QString deviceChar(std::uint8_t b) {
    return QString(QChar(static_cast<ushort>(b)));
}

} // namespace

const QStringList &MainPagePanelNames() {
    static const QStringList names = [] {
        QStringList l;
        for (const PanelLayout &p : MainPageLayouts())
            l << p.Panel;
        return l;
    }();
    return names;
}

// Order matters: the panel controls are built first so that the protocol label, showRemote and the
// specs' binders find them by name; the remote picture shows OFF until a status read says
// otherwise.
MainPage::MainPage(const MainPageEnv &env, QObject *parent)
    : QObject(parent), Env(env), SwitchOn(switchPicture(true)), SwitchOff(switchPicture(false)) {
    for (const PanelLayout &l : MainPageLayouts())
        if (QWidget *p = find(l.Panel))
            BuildPanelControls(l, p);
    buildTopBarControls();
    showRemote(false);
    bindPanels();
    bindHandWritten();
}

MainPage::~MainPage() = default;

// Before polling starts each call searches the window; once Polling is set, each name's first
// result, a null one included, is kept in Found, so a control created later under a name already
// looked up is not found.
QWidget *MainPage::find(const QString &name) const {
    if (!Env.Root || name.isEmpty())
        return nullptr;
    if (Polling) {
        const auto it = Found.constFind(name);
        if (it != Found.constEnd())
            return it->data();
    }
    QWidget *w = Env.Root->findChild<QWidget *>(name);
    if (Polling)
        Found.insert(name, w);
    return w;
}

void MainPage::buildTopBarControls() {
    // The protocol label stands beside the two protocol pictures of the top bar.
    if (find(QStringLiteral("Label_InvProtocol")))
        return;
    // A second call finds the label and returns, so it is added once; it goes into the layout of
    // the protocol pictures' parent, or into Group_Top when Image_KavelSun is missing.
    QWidget *picture = find(QStringLiteral("Image_KavelSun"));
    QWidget *bar = picture ? picture->parentWidget() : find(QStringLiteral("Group_Top"));
    if (!bar)
        return;
    auto *label = new QLabel(QStringLiteral("???"), bar);
    label->setObjectName(QStringLiteral("Label_InvProtocol"));
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    SetValueColour(label, ValueColour::Green);
    if (auto *row = qobject_cast<QBoxLayout *>(bar->layout())) {
        // Placed just before Image_KavelSun in a box layout, or at the end when that picture is
        // not in it; a bar without a box layout leaves the label as an unplaced child.
        const int at = picture ? row->indexOf(picture) : -1;
        row->insertWidget(at < 0 ? row->count() : at, label);
    }
    // Only one protocol picture shows at a time; pollVersion switches them by the protocol word it
    // reads.
    if (QWidget *sunKavel = find(QStringLiteral("Image_SunKavel")))
        sunKavel->hide();
}

void MainPage::addItem(PollSlot slot, PanelSpec spec) {
    // The writers are built from spec.Writers before the spec is moved into the BoundPanel;
    // swapping these two lines would hand PanelWriters a moved-from spec.
    auto item = std::make_unique<Item>();
    PanelContext ctx{Env.Scale, Env.SignedValues, &Cache};
    item->Writers = std::make_unique<PanelWriters>(spec.Writers, Env.Root, *Env.Bus, ctx, this);
    item->Panel = std::make_unique<BoundPanel>(std::move(spec), Env.Root, ctx);
    BoundPanel *bound = item->Panel.get();
    // Every item's poll function first switches polling on, then polls its panel; the third
    // argument is not used.
    item->Fn = [this, bound](Modbus &bus, std::uint8_t stop, std::int32_t) {
        startPolling();
        return bound->poll(bus, stop);
    };
    Items.emplace_back(slot, std::move(item));
}

void MainPage::startPolling() {
    // Runs once: the first poll of any item sets Polling, which also turns on the name cache in
    // find, and lets each item's writers bind controls created after this page.
    if (Polling)
        return;
    Polling = true;
    // Parts of the window built after this page may hold controls that write through it.
    for (auto &entry : Items)
        entry.second->Writers->bindMissing();
}

PollItemFn MainPage::item(PollSlot slot) const {
    for (const auto &[s, it] : Items)
        if (s == slot)
            return it->Fn;
    return nullptr;
}

std::vector<PollSlot> MainPage::servedSlots() const {
    std::vector<PollSlot> v;
    for (const auto &entry : Items)
        v.push_back(entry.first);
    return v;
}

void MainPage::bindPanels() {
    addItem(PollSlot::Version, versionSpec());
    addItem(PollSlot::Temper1, temperSpec(1));
    addItem(PollSlot::Temper2, temperSpec(2));
    addItem(PollSlot::OutputPower, outputPowerSpec());
    addItem(PollSlot::GetAC, getAcSpec());
    addItem(PollSlot::GetAC1, getAcPageSpec(0));
    addItem(PollSlot::GetAC2, getAcPageSpec(1));
    addItem(PollSlot::GetAC3, getAcPageSpec(2));
    addItem(PollSlot::LN_ST, lnStSpec());
    addItem(PollSlot::GetDC1to6, dc1to6Spec());
    addItem(PollSlot::GetDC7to12, dc7to12Spec());
    addItem(PollSlot::StringCurr, stringCurrSpec(1));
    addItem(PollSlot::StringCurr2, stringCurrSpec(2));
    addItem(PollSlot::GetVbus, vbusSpec());
    addItem(PollSlot::GetTotalBus, totalBusSpec());
    addItem(PollSlot::TotalPower, totalPowerSpec());
    addItem(PollSlot::TestValue, testValueSpec());
    addItem(PollSlot::MaxMinFreqRecord, freqRecordSpec());
    addItem(PollSlot::RepoweringMode, repoweringSpec());
    addItem(PollSlot::Status, statusSpec());
    addItem(PollSlot::Insulation, insulationSpec());
    addItem(PollSlot::GroundCurr, groundCurrSpec());
    addItem(PollSlot::DcInj, dcInjSpec());
    addItem(PollSlot::StandAlone3P, standAloneSpec());
    addItem(PollSlot::MaxOutputValue, maxOutputSpec());
    addItem(PollSlot::MaxInputValue, maxInputSpec());
    addItem(PollSlot::InvTime, invTimeSpec());

    // Poll_GetDC7to12 goes on from the sum of Poll_GetDC1to6 only when that item read in this pass.
    for (auto &[slot, it] : Items) {
        // The GetDC1to6 function is replaced so that Dc1to6Read is cleared before each poll; the
        // spec's Before sets it again, so the flag ends true only when that hook ran in this pass.
        if (slot != PollSlot::GetDC1to6)
            continue;
        BoundPanel *bound = it->Panel.get();
        it->Fn = [this, bound](Modbus &bus, std::uint8_t stop, std::int32_t) {
            startPolling();
            Dc1to6Read = false;
            return bound->poll(bus, stop);
        };
    }
}

void MainPage::bindHandWritten() {
    // The remote switch picture asks for the other state and shows it at once.
    if (auto *picture = qobject_cast<PictureButton *>(find(QStringLiteral("Image_InvRemote")))) {
        connect(picture, &PictureButton::clicked, this, [this] {
            // Asks for the opposite of the last read state; an unknown state or any value other
            // than 1 counts as off, so the press then asks for on.
            const bool askOn = !(Env.InvRemoteOn && *Env.InvRemoteOn == 1);
            // The command goes straight into the bus's pending slot: coil 0x6000 with 0xFF00 for
            // on or 0 for off; the int16 cast stores 0xFF00 as −256, the same bit pattern.
            Env.Bus->PendingCommand.Address = 0x6000;
            Env.Bus->PendingCommand.Value = static_cast<std::int16_t>(askOn ? 0xFF00 : 0);
            Env.Bus->PendingCommand.Command = PendingCommandCode::WriteCoil;
            // The picture shows the asked state at once; the next status read of coil 0x6000
            // overwrites it with what the device reports.
            showRemote(askOn);
        });
    }
    // Hovering a protocol picture makes the protocol label bold; leaving drops every style.
    auto *protocol = qobject_cast<QLabel *>(find(QStringLiteral("Label_InvProtocol")));
    for (const char *name : {"Image_KavelSun", "Image_SunKavel"}) {
        auto *picture = qobject_cast<PictureButton *>(find(QLatin1String(name)));
        if (!picture || !protocol)
            continue;
        connect(picture, &PictureButton::entered, this, [protocol] {
            QFont f = protocol->font();
            f.setBold(true);
            f.setUnderline(false);
            protocol->setFont(f);
        });
        connect(picture, &PictureButton::left, this, [protocol] {
            // Leaving clears bold, underline, italic and strike-out, so the underline the label
            // got at creation is gone after the first hover.
            QFont f = protocol->font();
            f.setBold(false);
            f.setUnderline(false);
            f.setItalic(false);
            f.setStrikeOut(false);
            protocol->setFont(f);
        });
    }
}

void MainPage::showRemote(bool on) {
    if (auto *picture = qobject_cast<QLabel *>(find(QStringLiteral("Image_InvRemote")))) {
        picture->setPixmap(on ? SwitchOn : SwitchOff);
        picture->setAccessibleName(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
}

// ---- identity panel

PanelSpec MainPage::versionSpec() {
    // The item has no blocks; Custom makes pollVersion do all of its reading.
    PanelSpec p = panel(QStringLiteral("Poll_Version"), {QStringLiteral("Group_Version")},
                        QStringLiteral("Version..."));
    p.Custom = [this](Modbus &bus) { return pollVersion(bus); };
    WriterSpec serial = commandWriter(QStringLiteral("Edit_KeySN"), Trigger::Enter,
                                      PendingCommandCode::WriteSerialNumber, QStringLiteral("Label_KavelSN"));
    serial.MinLength = 13;
    p.Writers.push_back(serial);
    p.Writers.push_back(commandWriter(QStringLiteral("Image_KavelSun"), Trigger::Click,
                                      PendingCommandCode::SwitchToSunSpec,
                                      QStringLiteral("Label_InvProtocol")));
    p.Writers.push_back(commandWriter(QStringLiteral("Image_SunKavel"), Trigger::Click,
                                      PendingCommandCode::SwitchToNativeProtocol,
                                      QStringLiteral("Label_InvProtocol")));
    return p;
}

// Reads the identity as a fixed series of blocks: a ReadBlock that fails on the line returns 1 at
// once and leaves later labels as they were, while an invalid reply only skips its own part and
// the reads go on.
int MainPage::pollVersion(Modbus &bus) {
    auto label = [this](const char *name) { return qobject_cast<QLabel *>(find(QLatin1String(name))); };
    auto setText = [&](const char *name, const QString &text) {
        if (QLabel *l = label(name))
            l->setText(text);
    };
    auto setShown = [&](const char *name, bool shown) {
        if (QWidget *w = find(QLatin1String(name)))
            w->setVisible(shown);
    };
    QString serial;
    bool valid = false;

    if (ReadBlock(bus, 3, 802, 1, valid) != 0)
        return 1;
    if (valid) {
        const std::uint16_t protocol = bus.Word(0);
        setText("Label_InvProtocol", protocol == 0   ? QStringLiteral("Kavel")
                                     : protocol == 5 ? QStringLiteral("SunSpec")
                                                     : QStringLiteral("???"));
        setShown("Image_KavelSun", protocol == 0);
        setShown("Image_SunKavel", protocol != 0);
        if (QLabel *l = label("Label_InvProtocol"))
            SetValueColour(l, ValueColour::Green);
    }

    // Of the 33 words from 40963 this uses versions in words 0, 2, 4, 6 and 8, date codes in 1, 3
    // and 5, serial characters in 12 to 18, the string count in 23, the phase count in 24 and the
    // scale word in 32.
    if (ReadBlock(bus, 4, 40963, 33, valid) != 0)
        return 1;
    if (valid) {
        const BlockWords w{&bus, 33};
        setText("Label_Display_Rev", VersionText(w.word(0)));
        setText("Label_DSP_Rev", VersionText(w.word(2)));
        setText("Label_Redundant_Rev", VersionText(w.word(4)));
        setText("Label_COMM_Date", YearWeekText(w.word(1)));
        setText("Label_DSP_Date", YearWeekText(w.word(3)));
        setText("Label_RED_Date", YearWeekText(w.word(5)));
        const bool dates = Env.Options && Env.Options->VersionShowDateCode != 0;
        for (const char *name : {"Label_COMM_Date", "Label_DSP_Date", "Label_RED_Date", "Label_COMM_DateSep",
                                 "Label_DSP_DateSep", "Label_RED_DateSep"})
            setShown(name, dates);
        const struct {
            int Word;
            const char *Value, *Title;
        } boards[] = {{6, "Label_ARC_Rev", "Label_ARC_Title"}, {8, "Label_SCM_Rev", "Label_SCM_Title"}};
        for (const auto &b : boards) {
            // A high byte of 255 marks a board as absent: e.g. 0xFF03 shows "." and hides that
            // board's title.
            const bool absent = (w.word(b.Word) >> 8) == 255;
            setText(b.Value, absent ? QStringLiteral(".") : VersionText(w.word(b.Word)));
            setShown(b.Title, !absent);
        }
        // Words 12 to 18 give 14 bytes, high byte first; only bytes from '0' to 'Z' are kept, so
        // zero padding and lower-case letters drop out.
        for (int i = 12; i <= 18; ++i)
            for (const std::uint8_t c :
                 {static_cast<std::uint8_t>(w.word(i) >> 8), static_cast<std::uint8_t>(w.word(i))})
                if (c >= 0x30 && c <= 0x5A)
                    serial += QChar(c);
        if (Env.StringCount)
            *Env.StringCount = w.word(23);
        if (Env.PhaseCount)
            *Env.PhaseCount = w.word(24);
        // The five factors decoded from the scale word and phase count are copied into the
        // window's shared factors, which the other items' fields and the status text below read.
        ScaleFactors decoded;
        DecodeScaleWord(w.word(32), w.word(24), decoded);
        if (Env.Scale) {
            Env.Scale->PowerMultiplier = decoded.PowerMultiplier;
            Env.Scale->IdcDivisor = decoded.IdcDivisor;
            Env.Scale->IacDivisor = decoded.IacDivisor;
            Env.Scale->VoltageDivisor = decoded.VoltageDivisor;
            Env.Scale->EnergyMultiplier = decoded.EnergyMultiplier;
        }
    }

    if (ReadBlock(bus, 3, 0xAC00, 8, valid) != 0)
        return 1;
    if (valid) {
        const BlockWords w{&bus, 8};
        // The model name is up to 13 of the 16 bytes read, ending early at the first zero byte;
        // both model labels get the same text.
        QString model;
        for (int i = 0; i < 13 && w.byte(i) != 0; ++i)
            model += deviceChar(w.byte(i));
        setText("Label_ModelName", model);
        setText("Label_ModelName2", model);
    }

    // SignedValues and ModelType are reset before the read, so a failed or invalid read leaves
    // values unsigned and the type 0.
    if (Env.SignedValues)
        *Env.SignedValues = 0;
    ModelType = 0;
    if (ReadBlock(bus, 3, 25338, 1, valid) != 0)
        return 1;
    if (valid) {
        ModelType = bus.Word(0);
        // The family is the high byte: 0x20, 0x21, 0x30 and 0x31 make values signed, e.g. type
        // 0x2105 has family 0x21.
        const int family = ModelType >> 8;
        if (Env.SignedValues)
            *Env.SignedValues =
                (family == 0x20 || family == 0x21 || family == 0x30 || family == 0x31) ? 1 : 0;
        // Only type 0x1107 reads the serial from seven words at 0x6100, replacing the one from
        // 40963: bytes go in the order 0, 3, 2, 5, 4 …, so byte 1 is skipped and later pairs are
        // swapped, up to the first zero; an invalid reply keeps the earlier serial.
        if (ModelType == 0x1107) {
            if (ReadBlock(bus, 3, 0x6100, 7, valid) != 0)
                return 1;
            if (valid) {
                const BlockWords w{&bus, 7};
                static const int order[] = {0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12};
                serial.clear();
                for (const int i : order) {
                    if (w.byte(i) == 0)
                        break;
                    serial += deviceChar(w.byte(i));
                }
            }
        }
    }

    if (QLabel *l = label("Label_KavelSN")) {
        l->setText(serial);
        SetValueColour(l, ValueColour::Blue);
    }
    setText("Label_KavelSN1", serial);

    if (ReadBlock(bus, 3, 60673, 1, valid) != 0)
        return 1;
    // A valid reply from 60673 shows a version and its title; otherwise "." shows and the title
    // hides.
    setText("Label_Sub1G_Rev", valid ? VersionText(bus.Word(0)) : QStringLiteral("."));
    setShown("Label_Sub1G_Title", valid);

    // Status panel 6 lists the five factors now in effect and panel 7 the type as four upper-case
    // hex digits, e.g. type 0xab shows as Type:0x00AB.
    if (Env.StatusText && Env.Scale) {
        const WindowScaleFactors &s = *Env.Scale;
        Env.StatusText(6, QStringLiteral("Idc:%1 ; P:%2 ; E:%3 ; Iac:%4 ; V:%5")
                              .arg(s.IdcDivisor)
                              .arg(s.PowerMultiplier)
                              .arg(s.EnergyMultiplier)
                              .arg(s.IacDivisor)
                              .arg(s.VoltageDivisor));
    }
    if (Env.StatusText)
        Env.StatusText(7, "Type:0x" + QStringLiteral("%1").arg(ModelType, 4, 16, QLatin1Char('0')).toUpper());
    return 0;
}

// ---- status panel

PanelSpec MainPage::statusSpec() {
    PanelSpec p =
        panel(QStringLiteral("Poll_Status"), {QStringLiteral("Group_Status")}, QStringLiteral("Status..."));
    // Coil 0x6000 read with function 1: byte 0 equal to 1 means on; the state goes to the picture
    // and to the window's InvRemoteOn, which the picture's click reads.
    BlockSpec remote = block(1, 0x6000, 1);
    remote.OnValid = [this](const BlockWords &w) {
        const bool on = w.byte(0) == 1;
        showRemote(on);
        if (Env.InvRemoteOn)
            *Env.InvRemoteOn = on ? 1 : 0;
    };
    p.Blocks.push_back(remote);

    BlockSpec state = block(4, 1048, 2,
                            {field(QStringLiteral("Label_ReclosureT"), 1, RawKind::U16, TextForm::Integer,
                                   Factor::One, QStringLiteral(" s"))});
    state.OnValid = [this](const BlockWords &w) {
        // The InverterState option picks the table: 0 the three-phase one, 1 the single-phase one,
        // anything else no text. E.g. option 0 with word 2 shows On Grid(2), option 1 with word 5
        // shows Unknown(5), option 2 shows just (2).
        const int inverterState = Env.Options ? Env.Options->InverterState : 0;
        const int word = w.word(0);
        const QString text = inverterState == 0   ? stateText(StateTexts3P, word)
                             : inverterState == 1 ? stateText(StateTexts1P, word)
                                                  : QString();
        SetLabelText(find(QStringLiteral("Label_InvStatus")), text + "(" + QString::number(word) + ")");
    };
    p.Blocks.push_back(state);

    // Five words from 825: word 0 drives the check box, checked when it equals 0x0400, and word 4
    // is the constant voltage scaled by ten.
    BlockSpec constVolt = block(3, 825, 5,
                                {field(QStringLiteral("Label_ConstVolt"), 4, RawKind::U16, TextForm::Scaled,
                                       Factor::Ten, QStringLiteral("V"))});
    constVolt.BlueAfterValid = {QStringLiteral("Label_ConstVolt")};
    constVolt.OnValid = [this](const BlockWords &w) {
        if (auto *box = qobject_cast<QCheckBox *>(find(QStringLiteral("Check_ConstVolt")))) {
            const QSignalBlocker blocker(box);
            box->setChecked(w.word(0) == 0x0400);
        }
    };
    p.Blocks.push_back(constVolt);

    BlockSpec maxPower = block(3, 33595, 1);
    maxPower.BlueAfterValid = {QStringLiteral("Label_MaxPower")};
    maxPower.OnValid = [this](const BlockWords &w) {
        // The product is taken in 64 bits; e.g. word 5000 with multiplier 10 gives 50000 W, shown
        // as 50,000 W.
        const std::int64_t watts =
            static_cast<std::int64_t>(w.word(0)) * (Env.Scale ? Env.Scale->PowerMultiplier : 1);
        SetLabelText(find(QStringLiteral("Label_MaxPower")), maxPowerText(watts));
    };
    p.Blocks.push_back(maxPower);

    BlockSpec lock = block(3, 25411, 1);
    // Two blocks share the warning label: bit 0 of 25411 sets Lock or clears it, then 0xBD00 equal
    // to 1 can only set Lock, so either source being set shows Lock.
    lock.OnValid = [this](const BlockWords &w) {
        SetLabelText(find(QStringLiteral("Label_WarningOccur")),
                     (w.word(0) & 1) ? QStringLiteral("Lock") : QString());
    };
    p.Blocks.push_back(lock);
    BlockSpec gridLock = block(3, 0xBD00, 1);
    gridLock.OnValid = [this](const BlockWords &w) {
        if (w.word(0) == 1)
            SetLabelText(find(QStringLiteral("Label_WarningOccur")), QStringLiteral("Lock"));
    };
    p.Blocks.push_back(gridLock);

    p.Writers.push_back(coilWriter(QStringLiteral("Radio_RemoteON"), 0x6000, 0xFF00));
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_RemoteOFF"), 0x6000, 0));
    // The constant-voltage box acts on the press, before it toggles: checked switches the mode off.
    auto boxChecked = [this] {
        // The two Check_ConstVolt writers have opposite guards over this one test, so each press
        // posts exactly one of them: 0xFFFF to 825 or ConstVoltOn.
        auto *box = qobject_cast<QCheckBox *>(find(QStringLiteral("Check_ConstVolt")));
        return box && box->isChecked();
    };
    WriterSpec off;
    off.Control = QStringLiteral("Check_ConstVolt");
    off.On = Trigger::Press;
    off.Command = PendingCommandCode::WriteRegister;
    off.Address = 825;
    off.From = ValueFrom::Fixed;
    off.Fixed = 0xFFFF;
    off.Guard = boxChecked;
    p.Writers.push_back(off);
    WriterSpec on =
        commandWriter(QStringLiteral("Check_ConstVolt"), Trigger::Press, PendingCommandCode::ConstVoltOn);
    on.Guard = [boxChecked] { return !boxChecked(); };
    p.Writers.push_back(on);
    // The typed voltage goes with factor 10 to 829, the register the label reads as word 4 of the
    // block at 825.
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_ConstVolt"), 829, 10, QStringLiteral("Label_ConstVolt")));
    // The maximum power: the access check first; one device takes the power in its own units, a broadcast
    // carries the typed watts and the runner scales them per device.
    auto broadcast = [this] { return Env.BroadcastChosen && Env.BroadcastChosen(); };
    auto access = [this] { return !Env.MaxPowerAccess || Env.MaxPowerAccess(); };
    WriterSpec single =
        intWriter(QStringLiteral("Edit_MaxPower"), 33595, Factor::Power, QStringLiteral("Label_MaxPower"));
    // The guards of the two Edit_MaxPower writers exclude each other on the broadcast choice, so
    // one Enter posts at most one command, and none when access is refused; with no access check
    // in the env, access is granted.
    single.Guard = [broadcast, access] { return !broadcast() && access(); };
    p.Writers.push_back(single);
    WriterSpec all =
        intWriter(QStringLiteral("Edit_MaxPower"), 33595, Factor::One, QStringLiteral("Label_MaxPower"));
    all.Command = PendingCommandCode::BroadcastMaxPower;
    all.Guard = [broadcast, access] { return broadcast() && access(); };
    p.Writers.push_back(all);
    p.Writers.push_back(
        commandWriter(QStringLiteral("Btn_Unlock"), Trigger::Click, PendingCommandCode::GridUnlock));
    return p;
}

// ---- AC output panels

PanelSpec MainPage::getAcSpec() {
    PanelSpec p = panel(
        QStringLiteral("Poll_GetAC"),
        {QStringLiteral("Group_GetAC1"), QStringLiteral("Group_GetAC2"), QStringLiteral("Group_GetAC3")},
        QStringLiteral("Output..."));
    // Coil 24649: byte 0 equal to 1 sets AC mode 1, anything else 0; the mode is stored in the
    // options and the voltage titles follow it.
    BlockSpec wiring = block(1, 24649, 1);
    wiring.OnValid = [this](const BlockWords &w) {
        const int mode = w.byte(0) == 1 ? 1 : 0;
        if (Env.Options)
            Env.Options->ShowAcMode = mode;
        ApplyVoltageTitles(Env.Root, mode);
    };
    p.Blocks.push_back(wiring);

    // Word 0 is the total output power, then four words per phase from word 1 for voltage,
    // current, power and frequency: R uses 1 to 4, S 5 to 8, T 9 to 12.
    std::vector<FieldSpec> fields{power(QStringLiteral("Label_TotalOutputPower"), 0, RawKind::BySigned, "W")};
    for (int ph = 0; ph < 3; ++ph) {
        const QString s(QChar("RST"[ph]));
        const int w0 = 1 + 4 * ph;
        fields.push_back(voltage("Label_Vac" + s + "_Grid", w0));
        fields.push_back(current("Label_Iac" + s, w0 + 1, Factor::Iac));
        fields.push_back(power("Label_Pac" + s, w0 + 2));
        fields.push_back(frequency("Label_Fac" + s, w0 + 3));
    }
    BlockSpec phases = block(4, 0xC000, 30, fields);
    phases.EndIfInvalid = true;
    phases.OnValid = [this](const BlockWords &w) {
        const WindowScaleFactors defaults;
        const WindowScaleFactors &scale = Env.Scale ? *Env.Scale : defaults;
        // In AC mode 1 the three voltage labels the fields filled from words 1, 5 and 9 are
        // rewritten from words 27 to 29.
        if (Env.Options && Env.Options->ShowAcMode == 1)
            for (int ph = 0; ph < 3; ++ph)
                SetLabelText(find(QStringLiteral("Label_Vac%1_Grid").arg(QChar("RST"[ph]))),
                             FormatScaled(w.word(27 + ph), scale.VoltageDivisor) + " V");
        // The total output current adds the raw current words 2, 6 and 10 before scaling, e.g.
        // 120, 118 and 121 give 359, formatted with the Iac divisor and the signed flag.
        const std::int32_t sum = w.word(2) + w.word(6) + w.word(10);
        SetLabelText(find(QStringLiteral("Label_TotalOutputCurrent")),
                     FormatScaledInt(sum, scale.IacDivisor, Env.SignedValues ? *Env.SignedValues : 0) + "A");
    };
    p.Blocks.push_back(phases);
    return p;
}

PanelSpec MainPage::getAcPageSpec(int phase) {
    // Each phase reads two pages through the 1056 window, the phase number and the phase number
    // plus 16; e.g. phase 1 is S with pages 1 and 17. Its labels are the ones getAcSpec fills too.
    const QString s(QChar("RST"[phase]));
    PanelSpec p = panel(n("Poll_GetAC", phase + 1), {n("Group_GetAC", phase + 1)},
                        QStringLiteral("AC_%1...").arg(phase + 1));
    p.Blocks.push_back(
        paged(static_cast<std::uint16_t>(phase), 8,
              {voltage("Label_Vac" + s + "_Grid", 1), current("Label_Iac" + s, 2, Factor::Iac),
               power("Label_Pac" + s, 3), frequency("Label_Fac" + s, 4),
               voltage("Label_Vac" + s + "_GridRed", 6), frequency("Label_Fac" + s + "_Red", 7)}));
    p.Blocks.push_back(
        paged(static_cast<std::uint16_t>(phase + 16), 7,
              {voltage("Label_Vac" + s + "_Out", 1), voltage("Label_Vac" + s + "_OutRed", 6)}));
    return p;
}

PanelSpec MainPage::standAloneSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_StandAlone3P"), {QStringLiteral("Group_StandAlone3P")},
                        QStringLiteral("SA..."));
    const char *prefix[] = {"Label_UW_", "Label_UO_", "Label_WO_"};
    // Three groups of four words at 0, 4 and 8, one per label prefix in order; only the first
    // group's power label is spelled Power.
    std::vector<FieldSpec> fields;
    for (int k = 0; k < 3; ++k) {
        const QString pre = QString::fromLatin1(prefix[k]);
        fields.push_back(voltage(pre + "voltage", 4 * k));
        fields.push_back(current(pre + "current", 4 * k + 1, Factor::Iac, RawKind::S16));
        fields.push_back(power(pre + (k == 0 ? "Power" : "power"), 4 * k + 2, RawKind::S16));
        fields.push_back(frequency(pre + "frequency", 4 * k + 3));
    }
    p.Blocks.push_back(block(4, 49167, 16, fields));
    return p;
}

// ---- energy, power and temperature panels

PanelSpec MainPage::outputPowerSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_OutputPower"), {QStringLiteral("Group_OutputPower")},
                        QStringLiteral("OutP..."));
    // Eight words from 1072 as four two-word values: today's energy at 0, runtime at 2, total
    // energy at 4 and total runtime at 6.
    BlockSpec b = block(
        4, 1072, 8,
        {field(QStringLiteral("Label_TodayWh"), 0, RawKind::U32, TextForm::Milli, Factor::Energy, " KWh"),
         field(QStringLiteral("Label_Runtime"), 2, RawKind::S32, TextForm::Duration),
         field(QStringLiteral("Label_TotalWh"), 4, RawKind::U32, TextForm::Milli, Factor::Energy, " KWh"),
         field(QStringLiteral("Label_TotalRuntime"), 6, RawKind::S32, TextForm::Duration)});
    b.BlueAlways = {QStringLiteral("Label_TotalWh")};
    p.Blocks.push_back(b);
    WriterSpec life =
        floatWriter(QStringLiteral("Edit_LifeEnergy"), 44224, 10, QStringLiteral("Label_TotalWh"));
    life.SetsAddress = false;
    life.Command = PendingCommandCode::WriteLifeEnergy;
    p.Writers.push_back(life);
    return p;
}

PanelSpec MainPage::temperSpec(int group) {
    PanelSpec p =
        panel(n("Poll_Temper", group), {n("Group_Temper", group)}, QStringLiteral("Temper%1...").arg(group));
    // Group 1 reads 1080 and 1152, group 2 reads 1084 and 1156; labels are numbered group·10 + i,
    // so group 2 fills Label_Temperature21 to 24 and Label_MaxTemp21 to 24.
    const std::uint16_t now = group == 1 ? 1080 : 1084, max = group == 1 ? 1152 : 1156;
    const QString degrees = QStringLiteral(" \u00B0C");
    std::vector<FieldSpec> nowFields, maxFields;
    for (int i = 1; i <= 4; ++i) {
        nowFields.push_back(field(n("Label_Temperature", group * 10 + i), i - 1, RawKind::S16,
                                  TextForm::Integer, Factor::One, degrees));
        maxFields.push_back(field(n("Label_MaxTemp", group * 10 + i), i - 1, RawKind::S16, TextForm::Integer,
                                  Factor::One, degrees));
    }
    p.Blocks.push_back(block(4, now, 4, nowFields));
    p.Blocks.push_back(block(4, max, 4, maxFields));
    return p;
}

PanelSpec MainPage::totalPowerSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_TotalPower"), {QStringLiteral("Group_TotalPower")},
                        QStringLiteral("Total Pow..."));
    // Each total block reads only while its fuller panel, Group_GetDC1 or Group_GetAC1, is hidden
    // or missing, since those panels' items fill the same total labels; its After empties the
    // matching current label.
    auto hidden = [this](const char *name) {
        return [this, name] {
            QWidget *w = find(QLatin1String(name));
            return !w || w->isHidden();
        };
    };
    BlockSpec input = block(4, 0xB000, 1, {power(QStringLiteral("Label_TotalInputPower"), 0)});
    input.When = hidden("Group_GetDC1");
    input.After = [this](bool) { SetLabelText(find(QStringLiteral("Label_TotalInputCurrent")), QString()); };
    p.Blocks.push_back(input);
    BlockSpec output = block(4, 0xC000, 1, {power(QStringLiteral("Label_TotalOutputPower"), 0)});
    output.When = hidden("Group_GetAC1");
    output.After = [this](bool) {
        SetLabelText(find(QStringLiteral("Label_TotalOutputCurrent")), QString());
    };
    p.Blocks.push_back(output);
    BlockSpec reactive = block(4, 49248, 2);
    reactive.OnValid = [this](const BlockWords &w) {
        // ReactiveSign 0, or no options, names positive values Ind and negative ones Cap,
        // otherwise the other way round; e.g. word −150 with multiplier 2 and sign 0 gives Cap 300
        // Var. The power factor takes its word's sign the same way and shows its magnitude in
        // hundredths.
        const bool indFirst = !Env.Options || Env.Options->ReactiveSign == 0;
        const QString positive = indFirst ? QStringLiteral("Ind ") : QStringLiteral("Cap ");
        const QString negative = indFirst ? QStringLiteral("Cap ") : QStringLiteral("Ind ");
        const std::int32_t q = w.signedWord(0) * (Env.Scale ? Env.Scale->PowerMultiplier : 1);
        SetLabelText(find(QStringLiteral("Label_Q_Sum")),
                     (q >= 0 ? positive + QString::number(q) : negative + QString::number(-q)) + " Var");
        const int pf = w.signedWord(1);
        SetLabelText(find(QStringLiteral("Label_PowerFactor")),
                     (pf >= 0 ? positive : negative) + FormatCenti(static_cast<float>(pf >= 0 ? pf : -pf)));
    };
    p.Blocks.push_back(reactive);
    return p;
}

// ---- device clock and frequency records

PanelSpec MainPage::invTimeSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_InvTime"), {QStringLiteral("Group_InvTime")},
                        QStringLiteral("Inv Time..."));
    // Six words from 1033: the date in words 0 to 2 and the clock in 3 to 5; the install date is
    // three more words from 1168.
    p.Blocks.push_back(block(4, 1033, 6,
                             {field(QStringLiteral("Label_InvYMD"), 0, RawKind::U16, TextForm::Date3),
                              field(QStringLiteral("Label_InvHMS"), 3, RawKind::U16, TextForm::Clock3)}));
    p.Blocks.push_back(
        block(4, 1168, 3, {field(QStringLiteral("Label_InstallYMD"), 0, RawKind::U16, TextForm::Date3Set)}));
    return p;
}

PanelSpec MainPage::freqRecordSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_MaxMinFreqRecord"), {QStringLiteral("Group_MaxMinFreqRecord")},
                        QStringLiteral("Freq..."));
    p.Blocks.push_back(block(4, 49227, 2,
                             {frequency(QStringLiteral("Label_MaxFreqOccur"), 0),
                              frequency(QStringLiteral("Label_MinFreqOccur"), 1)}));
    p.Blocks.push_back(
        block(4, 49304, 4,
              {field(QStringLiteral("Label_MaxFreqOccurTime"), 0, RawKind::U32, TextForm::DeviceTime),
               field(QStringLiteral("Label_MinFreqOccurTime"), 2, RawKind::U32, TextForm::DeviceTime)}));
    return p;
}

// ---- DC input and string-current panels

PanelSpec MainPage::lnStSpec() {
    PanelSpec p =
        panel(QStringLiteral("Poll_LN_ST"), {QStringLiteral("Group_LN_ST")}, QStringLiteral("LN&&ST..."));
    // Six words from 3328: L1-N is word 1 and S-T word 5, both scaled by the voltage divisor;
    // words 0 and 1 also give L2-N below.
    BlockSpec b =
        block(4, 3328, 6,
              {voltage(QStringLiteral("Label_OutL1_N"), 1), voltage(QStringLiteral("Label_Out_ST"), 5)});
    // L2-N is a difference of two words in fixed tenths, whatever the voltage divisor.
    b.OnValid = [this](const BlockWords &w) {
        SetLabelText(
            find(QStringLiteral("Label_OutL2_N")),
            FormatDeci(static_cast<float>(static_cast<int>(w.word(0)) - static_cast<int>(w.word(1)))) + " V");
    };
    p.Blocks.push_back(b);
    return p;
}

PanelSpec MainPage::dc1to6Spec() {
    QStringList panels;
    for (int k = 1; k <= 6; ++k)
        panels << n("Group_GetDC", k);
    PanelSpec p = panel(QStringLiteral("Poll_GetDC1to6"), panels, QStringLiteral("Input..."));
    p.Before = [this] {
        Dc1to6Read = true;
        InputCurrentSum = 0;
    };
    // Word 0 is the total input power; input k uses words 3k−2 to 3k, so 19 words cover six inputs
    // and input 6 ends at word 18.
    std::vector<FieldSpec> fields{power(QStringLiteral("Label_TotalInputPower"), 0, RawKind::BySigned, "W")};
    for (int k = 1; k <= 6; ++k) {
        fields.push_back(voltage(n("Label_Vdc", k), 3 * k - 2));
        fields.push_back(current(n("Label_Idc", k), 3 * k - 1, Factor::Idc));
        fields.push_back(power(n("Label_Pdc", k), 3 * k));
    }
    BlockSpec b = block(4, 45056, 19, fields);
    b.EndIfInvalid = true;
    b.OnValid = [this](const BlockWords &w) {
        // The six current words 2, 5, … 17 are added raw. When any of Group_GetDC7 to 12 shows,
        // the total is left to the next item; otherwise it is written here, with Idc divisor 100
        // when no factors are shared.
        for (int k = 1; k <= 6; ++k)
            InputCurrentSum += w.word(3 * k - 1);
        for (int k = 7; k <= 12; ++k) {
            QWidget *dc = find(n("Group_GetDC", k));
            if (dc && !dc->isHidden())
                return; // the total is left to Poll_GetDC7to12
        }
        const std::uint8_t sv = Env.SignedValues ? *Env.SignedValues : 0;
        SetLabelText(find(QStringLiteral("Label_TotalInputCurrent")),
                     FormatScaledInt(InputCurrentSum, Env.Scale ? Env.Scale->IdcDivisor : 100, sv) + "A");
    };
    p.Blocks.push_back(b);
    return p;
}

PanelSpec MainPage::dc7to12Spec() {
    QStringList panels;
    for (int k = 7; k <= 12; ++k)
        panels << n("Group_GetDC", k);
    PanelSpec p = panel(QStringLiteral("Poll_GetDC7to12"), panels, QStringLiteral("I7~12..."));
    // Keeps the sum only when GetDC1to6 read in this pass, then clears the flag: after that item
    // added six currents this one adds six more and writes the twelve-input total, while on its
    // own it starts from zero.
    p.Before = [this] {
        if (!Dc1to6Read)
            InputCurrentSum = 0;
        Dc1to6Read = false;
    };
    std::vector<FieldSpec> fields;
    for (int k = 7; k <= 12; ++k) {
        const int j = k - 7;
        fields.push_back(voltage(n("Label_Vdc", k), 3 * j));
        fields.push_back(current(n("Label_Idc", k), 3 * j + 1, Factor::Idc));
        fields.push_back(power(n("Label_Pdc", k), 3 * j + 2));
    }
    BlockSpec b = block(4, 45093, 18, fields);
    b.EndIfInvalid = true;
    b.OnValid = [this](const BlockWords &w) {
        for (int j = 0; j < 6; ++j)
            InputCurrentSum += w.word(3 * j + 1);
        const std::uint8_t sv = Env.SignedValues ? *Env.SignedValues : 0;
        SetLabelText(find(QStringLiteral("Label_TotalInputCurrent")),
                     FormatScaledInt(InputCurrentSum, Env.Scale ? Env.Scale->IdcDivisor : 100, sv) + "A");
    };
    p.Blocks.push_back(b);
    return p;
}

PanelSpec MainPage::stringCurrSpec(int half) {
    const bool first = half == 1;
    PanelSpec p = panel(first ? QStringLiteral("Poll_StringCurr") : QStringLiteral("Poll_StringCurr2"),
                        {first ? QStringLiteral("Group_StringCurr") : QStringLiteral("Group_StringCurr2")},
                        QStringLiteral("CS..."));
    std::vector<FieldSpec> fields;
    // 24 signed current words per half: half 1 fills Label_StringCurr1 to 24 from 53776, half 2
    // fills 25 to 48 from 53800; only half 1 carries the enable button's writer.
    const int base = first ? 1 : 25;
    for (int i = 0; i < 24; ++i)
        fields.push_back(current(n("Label_StringCurr", base + i), i, Factor::Idc, RawKind::S16));
    p.Blocks.push_back(block(4, first ? 53776 : 53800, 24, fields));
    if (first)
        p.Writers.push_back(commandWriter(QStringLiteral("Btn_StrCurrentEnableDC12"), Trigger::Click,
                                          PendingCommandCode::StrCurrentEnableDC12));
    return p;
}

// ---- bus voltages, maxima, repowering and test values

PanelSpec MainPage::vbusSpec() {
    PanelSpec p =
        panel(QStringLiteral("Poll_GetVbus"), {QStringLiteral("Group_GetVbus")}, QStringLiteral("BUS..."));
    p.Blocks.push_back(paged(64, 2, {voltage(QStringLiteral("Label_PBus"), 1)}));
    p.Blocks.push_back(paged(65, 2, {voltage(QStringLiteral("Label_NBus"), 1)}));
    return p;
}

PanelSpec MainPage::totalBusSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_GetTotalBus"), {QStringLiteral("Group_GetTotalBus")},
                        QStringLiteral("Total BUS..."));
    p.Blocks.push_back(
        paged(66, 14,
              {voltage(QStringLiteral("Label_TotalBus"), 1),
               field(QStringLiteral("Label_PbusAdcVolt"), 12, RawKind::U16, TextForm::Integer)}));
    return p;
}

PanelSpec MainPage::maxInputSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_MaxInputValue"), {QStringLiteral("Group_MaxInputValue")},
                        QStringLiteral("Max in..."));
    // Each input takes three words from 3·i, with power read unsigned: inputs 1 to 6 come from
    // 45075 (18 words), inputs 7 and 8 from 45111 (6 words).
    auto inputs = [](int firstInput, int count) {
        std::vector<FieldSpec> fields;
        for (int i = 0; i < count; ++i) {
            const int k = firstInput + i;
            fields.push_back(voltage(n("Label_MaxVdc", k), 3 * i));
            fields.push_back(current(n("Label_MaxIdc", k), 3 * i + 1, Factor::Idc));
            fields.push_back(power(n("Label_MaxPdc", k), 3 * i + 2, RawKind::U16));
        }
        return fields;
    };
    p.Blocks.push_back(block(4, 45075, 18, inputs(1, 6)));
    p.Blocks.push_back(block(4, 45111, 6, inputs(7, 2)));
    return p;
}

PanelSpec MainPage::maxOutputSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_MaxOutputValue"), {QStringLiteral("Group_MaxOutputValue")},
                        QStringLiteral("Max out..."));
    BlockSpec wiring = block(1, 24649, 1);
    // The same wiring coil as the output item, stored in the options only; the voltage titles are
    // not changed here.
    wiring.OnValid = [this](const BlockWords &w) {
        if (Env.Options)
            Env.Options->ShowAcMode = w.byte(0) == 1 ? 1 : 0;
    };
    p.Blocks.push_back(wiring);
    std::vector<FieldSpec> fields;
    for (int ph = 1; ph <= 3; ++ph) {
        fields.push_back(voltage(n("Label_MaxVac", ph), 4 * ph - 4));
        fields.push_back(current(n("Label_MaxIac", ph), 4 * ph - 3, Factor::Iac));
        fields.push_back(power(n("Label_MaxPac", ph), 4 * ph - 2));
        fields.push_back(frequency(n("Label_MaxFac", ph), 4 * ph - 1));
    }
    BlockSpec maxima = block(4, 49215, 12, fields);
    // Line-to-line wiring: the phase maxima shown as line-to-line voltages (single-precision product).
    maxima.OnValid = [this](const BlockWords &w) {
        if (!Env.Options || Env.Options->ShowAcMode != 1)
            return;
        const int divisor = Env.Scale ? Env.Scale->VoltageDivisor : 10;
        for (int ph = 1; ph <= 3; ++ph) {
            // Line-to-line values are each phase maximum times √3 as a float before the divisor,
            // e.g. word 2300 gives 3983.7; the divisor falls back to 10 without shared factors.
            const float lineToLine = static_cast<float>(w.word(4 * ph - 4)) * 1.73205f;
            SetLabelText(find(n("Label_MaxVac", ph)), FormatScaled(lineToLine, divisor) + " V");
        }
    };
    p.Blocks.push_back(maxima);
    return p;
}

PanelSpec MainPage::repoweringSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_RepoweringMode"), {QStringLiteral("Group_RepoweringMode")},
                        QStringLiteral("Repower..."));
    // Two holding words from 48165: the maximum phase current divided by 100 and the maximum
    // apparent power in VA; the edits write back to 48165 with factor 100 and to 48166 with the
    // power factor.
    BlockSpec b = block(3, 48165, 2,
                        {current(QStringLiteral("Label_MaxIacPhase"), 0, Factor::Hundred),
                         power(QStringLiteral("Label_MaxApparentPower"), 1, RawKind::BySigned, " VA")});
    b.BlueAfterValid = {QStringLiteral("Label_MaxIacPhase"), QStringLiteral("Label_MaxApparentPower")};
    p.Blocks.push_back(b);
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_MaxIacPhase"), 48165, 100, QStringLiteral("Label_MaxIacPhase")));
    p.Writers.push_back(intWriter(QStringLiteral("Edit_MaxApparentPower"), 48166, Factor::Power,
                                  QStringLiteral("Label_MaxApparentPower")));
    return p;
}

PanelSpec MainPage::testValueSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_TestValue"), {QStringLiteral("Group_TestValue")},
                        QStringLiteral("Test Value..."));
    std::vector<FieldSpec> first, second;
    for (int i = 0; i < 12; ++i) {
        first.push_back(field(n("Label_TestVal", i), i, RawKind::S16, TextForm::Integer));
        second.push_back(field(n("Label_TestValN", i), i, RawKind::S16, TextForm::Integer));
    }
    p.Blocks.push_back(block(4, 21504, 12, first));
    p.Blocks.push_back(block(4, 24128, 12, second));
    return p;
}

// ---- insulation, ground current and DC injection

PanelSpec MainPage::insulationSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_Insulation"), {QStringLiteral("Group_Insulation")},
                        QStringLiteral("Insulation..."));
    // Coil 24641 fills the insulation radio pair; its writers, and the ground-fault radios below,
    // write that coil.
    p.Blocks.push_back(block(
        1, 24641, 1, {coilPair(QStringLiteral("Radio_InsulatON"), QStringLiteral("Radio_InsulatOFF"))}));
    auto stateIs = [this](int v) {
        return [this, v] { return Env.Options && Env.Options->InverterState == v; };
    };
    // InverterState 0 reads five words from 53288, words 0 and 4 for R1 and R2; state 1 writes
    // LeakageSelectorWord to 832 and reads one word from 1131 into R1 while R2 takes the Empty
    // form; any other state reads neither block.
    BlockSpec threePhase =
        block(4, 53288, 5,
              {field(QStringLiteral("Label_LeakageR1_Avg"), 0, RawKind::U16, TextForm::Integer),
               field(QStringLiteral("Label_LeakageR2_Avg"), 4, RawKind::U16, TextForm::Integer)});
    threePhase.When = stateIs(0);
    p.Blocks.push_back(threePhase);
    BlockSpec onePhase =
        block(4, 1131, 1,
              {field(QStringLiteral("Label_LeakageR1_Avg"), 0, RawKind::U16, TextForm::Integer),
               field(QStringLiteral("Label_LeakageR2_Avg"), 0, RawKind::U16, TextForm::Empty)});
    SelectorWrite selector;
    selector.Register = 832;
    selector.Value = LeakageSelectorWord;
    onePhase.Selectors.push_back(selector);
    onePhase.When = stateIs(1);
    p.Blocks.push_back(onePhase);
    p.Blocks.push_back(
        block(4, 53504, 4,
              {field(QStringLiteral("Label_LeakageR1_Max"), 0, RawKind::U16, TextForm::Integer),
               field(QStringLiteral("Label_LeakageR1_Min"), 1, RawKind::U16, TextForm::Integer),
               field(QStringLiteral("Label_LeakageR2_Max"), 2, RawKind::U16, TextForm::Integer),
               field(QStringLiteral("Label_LeakageR2_Min"), 3, RawKind::U16, TextForm::Integer)}));
    BlockSpec limit =
        block(3, 33584, 1, {field(QStringLiteral("Label_RLimit"), 0, RawKind::U16, TextForm::Integer)});
    limit.BlueAlways = {QStringLiteral("Label_RLimit")};
    p.Blocks.push_back(limit);
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_InsulatON"), 24641, 0xFF00));
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_InsulatOFF"), 24641, 0));
    // The ground-fault buttons of the Japanese settings panel write the same coil.
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_GfONJapan"), 24641, 0xFF00));
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_GfOFFJapan"), 24641, 0));
    p.Writers.push_back(
        intWriter(QStringLiteral("Edit_RLimit"), 33584, Factor::One, QStringLiteral("Label_RLimit")));
    return p;
}

PanelSpec MainPage::groundCurrSpec() {
    PanelSpec p = panel(QStringLiteral("Poll_GroundCurr"), {QStringLiteral("Group_GroundCurr")},
                        QStringLiteral("GroundCurr..."));
    p.Blocks.push_back(
        block(1, 24642, 1,
              {coilPair(QStringLiteral("Radio_GroundCurrON"), QStringLiteral("Radio_GroundCurrOFF"))}));
    // Two holding words from 33593 in tenths, amps and seconds; the edits write each back with
    // factor 10 to 33593 and 33594, and coil 24642 holds the on/off pair.
    BlockSpec b = block(
        3, 33593, 2,
        {field(QStringLiteral("Label_GroundCurrAmp"), 0, RawKind::U16, TextForm::Deci, Factor::One, " A"),
         field(QStringLiteral("Label_GroundCurrTime"), 1, RawKind::U16, TextForm::Deci, Factor::One,
               " Sec")});
    b.BlueAfterValid = {QStringLiteral("Label_GroundCurrAmp"), QStringLiteral("Label_GroundCurrTime")};
    p.Blocks.push_back(b);
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_GroundCurrON"), 24642, 0xFF00));
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_GroundCurrOFF"), 24642, 0));
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_GroundCurrAmp"), 33593, 10, QStringLiteral("Label_GroundCurrAmp")));
    p.Writers.push_back(floatWriter(QStringLiteral("Edit_GroundCurrTime"), 33594, 10,
                                    QStringLiteral("Label_GroundCurrTime")));
    return p;
}

PanelSpec MainPage::dcInjSpec() {
    PanelSpec p =
        panel(QStringLiteral("Poll_DcInj"), {QStringLiteral("Group_DcInj")}, QStringLiteral("Dc Inj..."));
    p.Blocks.push_back(
        block(1, 24640, 1, {coilPair(QStringLiteral("Radio_DcInjON"), QStringLiteral("Radio_DcInjOFF"))}));
    // Amps at 33576 are in hundredths and time at 33577 in tenths, so the edits use factors 100
    // and 10; coil 24640 holds the on/off pair.
    BlockSpec b = block(
        3, 33576, 2,
        {field(QStringLiteral("Label_DcInjAmp"), 0, RawKind::U16, TextForm::Centi, Factor::One, " A"),
         field(QStringLiteral("Label_DcInjTime"), 1, RawKind::U16, TextForm::Deci, Factor::One, " Sec")});
    b.BlueAfterValid = {QStringLiteral("Label_DcInjAmp"), QStringLiteral("Label_DcInjTime")};
    p.Blocks.push_back(b);
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_DcInjON"), 24640, 0xFF00));
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_DcInjOFF"), 24640, 0));
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_DcInjAmp"), 33576, 100, QStringLiteral("Label_DcInjAmp")));
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_DcInjTime"), 33577, 10, QStringLiteral("Label_DcInjTime")));
    return p;
}

// ---- the window

void InstallMainPage(TForm_Main &form) {
    // Points the page's env at the window's own fields, so every item and the window share one set
    // of scale factors, counts, signed flag, options and remote state. The page is a child of the
    // form and lives with it; the functions registered below call into it.
    MainPageEnv env;
    env.Root = &form;
    env.Bus = &form.Bus;
    env.Scale = &form.ScaleFactors;
    env.PhaseCount = &form.PhaseCount;
    env.StringCount = &form.StringCount;
    env.SignedValues = &form.SignedValues;
    env.Options = &form.MonitorOptions;
    env.InvRemoteOn = &form.InvRemoteOn;
    env.BroadcastChosen = [&form] { return form.broadcastChosen(); };
    // The same rule as the page access prompt: design mode, or a family code entered or asked for now.
    env.MaxPowerAccess = [&form] {
        auto *layouts = form.findChild<PageLayouts *>();
        return layouts && layouts->CheckPageAccess() == 1;
    };
    env.StatusText = [&form](int panel, const QString &text) { form.setStatusText(panel, text); };
    auto *page = new MainPage(env, &form);
    for (const PollSlot slot : page->servedSlots())
        form.RegisterPollItem(slot, page->item(slot));
}

} // namespace hvn
