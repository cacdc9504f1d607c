/*
 * Sets up the second family's service page. It builds each service layout's controls into the
 * panels found below the root, adds the string-gain list and the print button, creates the energy
 * clone and registers poll items for the ADC pages, the gain table and the four user polling
 * panels. ADC and gain reads are described as register blocks; the polling panels read through a
 * custom step that goes row by row over the typed addresses. Writes go through described writers
 * or, for poll rows, as commands posted on Enter. The calibration writers have no poll item of
 * their own and ride on the gain item's.
 */
#include "pages/family2/service_page.h"

#include "layout/option_file.h"
#include "link/command_codes.h"
#include "link/convert.h"
#include "link/modbus.h"
#include "pages/family2/service_energy_clone.h"
#include "pages/family2/service_layouts.h"
#include "panels/creation_order.h"
#include "panels/group_panel.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"
#include "panels/value_label.h"
#include "panels/without_connection.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>

namespace hvn {

namespace {

// Thirteen words: word 0 is the channel index, and words 1..12 are the gains in GainEdits order.
constexpr std::uint16_t GainTableRegister = 33536;
constexpr int GainWords = 13;
// ADC page words are read here once the page code has been written to PageSelectRegister.
constexpr std::uint16_t AdcWindow = 1068;
constexpr std::uint16_t PageSelectRegister = 800;

const char *const PollTags[PollPanelCount] = {"Poll01...", "Poll02...", "Poll03...", "Poll04..."};

const char *const GainEdits[GainWords - 1] = {"VoltHighGain",    "VoltBoundary",    "VoltLowGain",
                                              "CurrHighGain",    "CurrBoundary",    "CurrLowGain",
                                              "PowerHighGain",   "PowertBoundary",  "PowerLowGain",
                                              "VoltHighGainRed", "VoltBoundaryRed", "VoltLowGainRed"};

QString latin(const char *s) {
    return QString::fromLatin1(s);
}

// The number syntax SafeStrToInt reads (decimal, or hexadecimal after $, x or 0x), as a whole text.
bool isWholeNumber(const QString &text) {
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+|(\\$|0[xX]|[xX])[0-9A-Fa-f]+)\\s*$"));
    return number.match(text).hasMatch();
}

// Value text by polling panel: panel 2 shows the word as signed, panel 3 as four hex digits, and
// panels 0 and 1 as unsigned. Example: 0xFFFF shows as -1 on panel 2 and as 65535 on panels 0 and
// 1.
QString registerText(int panelIndex, std::uint16_t word) {
    if (panelIndex == 2)
        return QString::number(static_cast<std::int16_t>(word));
    if (panelIndex == 3)
        return HexDigits(word, 4);
    return QString::number(word);
}

// Calibration edits write through a pending command, not a register: the register argument is 0,
// SetsAddress is off, and code picks the calibration point. multiply goes to floatWriter (10 for
// Vdc, 100 for Idc, 1 for Pdc), and the register value is treated as signed.
ControlWriter calibrationWriter(const char *quantity, const char *point, int multiply, int code) {
    ControlWriter w = floatWriter(latin("Edit_GainCali") + latin(quantity) + latin(point), 0, multiply, {});
    w.Command = code;
    w.SetsAddress = false;
    w.SignedRegister = true;
    return w;
}

// Only an exact class match counts, so QLabel subclasses other than ValueLabel, and subclasses of
// ValueLabel, are not printed.
bool exactLabel(const QObject *o) {
    const QMetaObject *m = o->metaObject();
    return m == &QLabel::staticMetaObject || m == &ValueLabel::staticMetaObject;
}

} // namespace

ServicePage::ServicePage(const PageEnv &env, QObject *parent) : PanelPage(env, parent) {
    // Without the window's record: labels made before this page in tree order, later ones as they are made.
    Created = CreationOrder::of(Env.Root);
    if (!Created)
        Created = new CreationOrder(Env.Root, this);
    // Each layout's controls are built only if its panel exists below the root; a missing panel is
    // skipped.
    for (const PanelLayout &l : ServiceLayouts()) {
        if (QWidget *p = find(l.Panel))
            BuildPanelControls(l, p);
    }
    // List_ScGain goes to grid row 1, across three columns, under the Check row; if the panel has
    // no grid layout, the list stays unplaced.
    if (QWidget *p = find(QStringLiteral("Group_StringCurrentSetting"))) {
        auto *list = new QTextEdit(p);
        list->setObjectName(QStringLiteral("List_ScGain"));
        list->setReadOnly(true);
        list->setAcceptRichText(false);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (auto *grid = qobject_cast<QGridLayout *>(p->layout()))
            grid->addWidget(list, 1, 0, 1, 3);
    }
    addPrintButton();
    // The clone is made after the controls are built, because its constructor finds the Read and
    // Write buttons by name.
    Clone = new EnergyClone(Env.Root, *Env.Bus, this);
    addItem(PollSlot::ADC, adcDescription());
    addItem(PollSlot::VIPGain, gainDescription());
    // Panel p takes poll slot Poll01 + p.
    for (int p = 0; p < PollPanelCount; ++p)
        addItem(static_cast<PollSlot>(static_cast<int>(PollSlot::Poll01) + p), pollDescription(p));
    // Poll rows are bound only after BuildPanelControls has made their edits and buttons.
    bindPollRows();
    useNames({QStringLiteral("List_ScGain"), QStringLiteral("Btn_PrintLabel"),
              QStringLiteral("Btn_ReadEnergy"), QStringLiteral("Btn_WriteEnergy"),
              QStringLiteral("Label_EnergyDsp")});
}

// Puts the button in Group_Debug's title strip, 4 pixels from the right edge at the panel's width
// at this moment. Without that panel, no button is made.
void ServicePage::addPrintButton() {
    QWidget *debug = find(QStringLiteral("Group_Debug"));
    if (!debug)
        return;
    auto *print = new QPushButton(QStringLiteral("Print"), debug);
    print->setObjectName(QStringLiteral("Btn_PrintLabel"));
    print->setGeometry(debug->width() - 64, 1, 60, GroupPanel::TitleHeight - 2);
    connect(print, &QPushButton::clicked, this, &ServicePage::PrintLabels);
}

// Walks the objects in the order Created recorded them and logs the text of each label that is the
// root or lies below it.
void ServicePage::PrintLabels() {
    for (QObject *o : Created->objects()) {
        if (!exactLabel(o))
            continue;
        auto *label = static_cast<QLabel *>(o);
        if (label == Env.Root || Env.Root->isAncestorOf(label))
            Env.Bus->host().appendLogLine(label->text());
    }
}

// ---- raw converter counts and the gain table

PanelDescription ServicePage::adcDescription() {
    PanelDescription d = panel({QStringLiteral("Group_ADC")}, QStringLiteral("ADC..."));
    // One block per ADC page, each reading as many input registers at AdcWindow as the page has
    // labels and decoding only the non-empty ones. Example: page 16 reads 4 words and fills its
    // Vout label from word 0 and its VoutRed label from word 3.
    for (const AdcPage &page : AdcPages()) {
        std::vector<FieldDecode> fields;
        for (int k = 0; k < page.Labels.size(); ++k)
            if (!page.Labels[k].isEmpty())
                fields.push_back(field(page.Labels[k], k));
        RegisterBlock b =
            block(4, AdcWindow, static_cast<std::uint16_t>(page.Labels.size()), std::move(fields));
        // The window carries no page echo: the selector's own echo must vouch for the page.
        SelectorWrite s;
        s.Register = PageSelectRegister;
        s.Value = page.Code;
        b.Selectors.push_back(s);
        d.Blocks.push_back(std::move(b));
    }
    return d;
}

PanelDescription ServicePage::gainDescription() {
    PanelDescription d = panel({QStringLiteral("Group_VIPGain")}, QStringLiteral("Gain..."));
    std::vector<FieldDecode> fields = {
        choiceField(QStringLiteral("Label_GainIndex"), 0, GainChannelNames(), Unlisted::Bracketed, "Error")};
    QStringList labels = {QStringLiteral("Label_GainIndex")};
    // The combo writes the chosen item's code to 33536. Each edit writes its gain to 33537 + k, so
    // Edit_CurrHighGain (k = 3) writes to 33540.
    ControlWriter index = comboWriter(QStringLiteral("Combo_GainIndex"), GainTableRegister, GainIndexItems());
    index.RedLabel = QStringLiteral("Label_GainIndex");
    d.Writers.push_back(index);
    for (int k = 0; k < GainWords - 1; ++k) {
        const QString label = latin("Label_") + latin(GainEdits[k]);
        fields.push_back(field(label, k + 1));
        labels << label;
        d.Writers.push_back(intWriter(latin("Edit_") + latin(GainEdits[k]),
                                      static_cast<std::int32_t>(GainTableRegister + 1 + k), Factor::One,
                                      label));
    }
    // Function 3 reads all 13 words at once; BlueAfterValid lists the labels of the whole table.
    RegisterBlock b = block(3, GainTableRegister, GainWords, std::move(fields));
    b.BlueAfterValid = labels;
    d.Blocks.push_back(std::move(b));
    // The calibration and string-gain controls have no poll item: their writers ride on this one.
    for (ControlWriter &w : calibrationDescription().Writers)
        d.Writers.push_back(std::move(w));
    return d;
}

// Writers only, with no panel or blocks; gainDescription moves them into its own description.
PanelDescription ServicePage::calibrationDescription() {
    namespace C = PendingCommandCode;
    PanelDescription d;
    ControlWriter select = comboWriter(QStringLiteral("Combo_GainSelect"), 0);
    select.Command = C::GainSelect;
    select.SetsAddress = false;
    d.Writers.push_back(select);
    d.Writers.push_back(calibrationWriter("Vdc", "Low", 10, C::GainCaliVdcLow));
    d.Writers.push_back(calibrationWriter("Idc", "Low", 100, C::GainCaliIdcLow));
    d.Writers.push_back(calibrationWriter("Pdc", "Low", 1, C::GainCaliPdcLow));
    d.Writers.push_back(calibrationWriter("Vdc", "High", 10, C::GainCaliVdcHigh));
    d.Writers.push_back(calibrationWriter("Idc", "High", 100, C::GainCaliIdcHigh));
    d.Writers.push_back(calibrationWriter("Pdc", "High", 1, C::GainCaliPdcHigh));
    d.Writers.push_back(commandWriter(QStringLiteral("Btn_CheckScGain"), Trigger::Click, C::StringGainTest));
    return d;
}

// ---- user polling

PanelDescription ServicePage::pollDescription(int panelIndex) {
    PanelDescription d = panel({PollPanelName(panelIndex)}, latin(PollTags[panelIndex]));
    // Reads the panel's ten rows in order and returns 1 at the first transport failure, leaving
    // later rows unread on this pass.
    d.Custom = [this, panelIndex](Modbus &bus) {
        for (int r = 0; r < PollRowsPerPanel; ++r)
            if (ReadPollRow(bus, panelIndex * PollRowsPerPanel + r) != 0)
                return 1;
        return 0;
    };
    QStringList names;
    for (int r = 0; r < PollRowsPerPanel; ++r) {
        const QString key = UserPollRowKey(panelIndex * PollRowsPerPanel + r);
        names << "Edit_PollAddr" + key << "Combo_PollType" + key << "Edit_PollVal" + key
              << "Label_PollVal" + key;
    }
    // The forty row controls and the panel's clean button.
    useNames(names << PollCleanButton(panelIndex));
    return d;
}

// A row without its combo or address edit, with no usable kind, or with an address outside
// 1..65536 is skipped: it returns 0 and leaves the value label unchanged. Only a transport failure
// returns 1.
int ServicePage::ReadPollRow(Modbus &bus, int row) {
    const QString key = UserPollRowKey(row);
    const auto *kind = qobject_cast<QComboBox *>(find("Combo_PollType" + key));
    const auto *addr = qobject_cast<QLineEdit *>(find("Edit_PollAddr" + key));
    QWidget *result = find("Label_PollVal" + key);
    if (!kind || !addr)
        return 0;
    const int function = PollTypeToFunctionCode(kind->currentIndex());
    const std::int32_t number = SafeStrToInt(addr->text());
    if (function < 0 || number < 1 || number > 65536)
        return 0;
    bool valid = false;
    // 65536 goes out as wire address 0xFFFF, as the link sends every number minus one.
    if (ReadBlock(bus, static_cast<std::uint8_t>(function), static_cast<std::uint16_t>(number), 1, valid) !=
        0)
        return 1;
    // An invalid reply shows Error. A coil read (function 1) shows byte 3 of the Modbus reply, the
    // first data byte after address, function and byte count. Register reads go through
    // registerText for this row's panel.
    if (!valid)
        SetReadText(result, QStringLiteral("Error"));
    else if (function == 1)
        SetReadText(result, QString::number(bus.ResponseBuffer[3]));
    else
        SetReadText(result, registerText(row / PollRowsPerPanel, bus.Word(0)));
    // Painted blue after any reply that got through, Error included.
    PaintBlue(result);
    return 0;
}

// Rows are numbered 0..39 across the four panels: Enter in a value edit writes that row, and each
// Clean All clears its own panel.
void ServicePage::bindPollRows() {
    for (int row = 0; row < PollPanelCount * PollRowsPerPanel; ++row) {
        if (auto *value = qobject_cast<QLineEdit *>(find("Edit_PollVal" + UserPollRowKey(row))))
            connect(value, &QLineEdit::returnPressed, this, [this, row] { PollValueEnter(row); });
    }
    for (int p = 0; p < PollPanelCount; ++p) {
        if (auto *clean = qobject_cast<QPushButton *>(find(PollCleanButton(p))))
            connect(clean, &QPushButton::clicked, this, [this, p] { CleanAll(p); });
    }
}

void ServicePage::PollValueEnter(int row) {
    if (!ConnectionOpenFor(*Env.Bus, nullptr))
        return;
    const QString key = UserPollRowKey(row);
    const auto *kind = qobject_cast<QComboBox *>(find("Combo_PollType" + key));
    const auto *addr = qobject_cast<QLineEdit *>(find("Edit_PollAddr" + key));
    const auto *value = qobject_cast<QLineEdit *>(find("Edit_PollVal" + key));
    QWidget *result = find("Label_PollVal" + key);
    if (!kind || !addr || !value)
        return;
    // Combo index 0 is Coil and 2 is HR; only these two are written.
    const int index = kind->currentIndex();
    if (index != 0 && index != 2) {
        // "IR" or no kind: nothing to write, and what was queued before is dropped too.
        Env.Bus->PendingCommand.clear();
        PaintRed(result);
        return;
    }
    const std::int32_t number = SafeStrToInt(addr->text());
    // Both the syntax and the range of the address are checked; the value gets the same checks
    // below.
    if (!isWholeNumber(addr->text()) || number < 1 || number > 65536) {
        dialogs().message(QStringLiteral("Please input 1~65536"));
        return;
    }
    const bool coil = index == 0;
    const std::int32_t v = SafeStrToInt(value->text());
    // A coil takes only 0 or 1; a register takes any signed or unsigned 16-bit number.
    const bool fits = coil ? (v == 0 || v == 1) : (v >= -32768 && v <= 65535);
    if (!isWholeNumber(value->text()) || !fits) {
        dialogs().message(coil ? QStringLiteral("Please input 0~1")
                               : QStringLiteral("Please input -32768~65535"));
        return;
    }
    // Only the low 16 bits are sent, so 65535 and -1 both become word 0xFFFF.
    Env.Bus->PostCommand(coil ? PendingCommandCode::WriteCoil : PendingCommandCode::WriteRegister,
                         CommandWords{number, static_cast<std::int16_t>(v & 0xFFFF)});
    PaintRed(result);
}

// Clears all ten rows of the panel. Index -1 leaves no kind chosen, which PollValueEnter treats
// like IR.
void ServicePage::CleanAll(int panelIndex) {
    for (int r = 0; r < PollRowsPerPanel; ++r) {
        const QString key = UserPollRowKey(panelIndex * PollRowsPerPanel + r);
        if (auto *addr = qobject_cast<QLineEdit *>(find("Edit_PollAddr" + key)))
            addr->clear();
        if (auto *value = qobject_cast<QLineEdit *>(find("Edit_PollVal" + key)))
            value->clear();
        if (auto *kind = qobject_cast<QComboBox *>(find("Combo_PollType" + key)))
            kind->setCurrentIndex(-1);
    }
}

ServicePage *InstallServicePage(const PageEnv &env, QObject *parent) {
    auto *page = new ServicePage(env, parent);
    // registerItems runs only after the constructor has added every poll item.
    page->registerItems();
    return page;
}

} // namespace hvn
