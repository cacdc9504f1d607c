/*
 * Builds the main inverter page: the layout panels get their controls, a protocol label joins the
 * top bar, and each poll slot gets a PanelDescription. Its register blocks decode device words
 * into labels, and its writers turn control actions into bus commands; the identity panel polls
 * through its own routine instead. Items share state: Dc1to6Read and InputCurrentSum carry the
 * input-current total from the first DC item to the second, and the wiring coil read sets the
 * device's ShowAcMode, which later blocks consult. InstallMainPage constructs the page, which adds
 * every item, and only then registers them on the window.
 */
#include "pages/main/main_page.h"

#include "layout/page_layouts.h"
#include "layout/variants.h"
#include "link/convert.h"
#include "link/device_words.h"
#include "link/modbus.h"
#include "pages/main/main_page_layouts.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"
#include "panels/picture_button.h"
#include "panels/switch_pictures.h"
#include "panels/value_label.h"
#include "panels/without_connection.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>

namespace hvn {

namespace {

// State texts used when MonitorOptions.InverterState is 0; state words missing here, such as 5 or
// 7, show as "Unknown".
const EnumText StateTexts3P[] = {{0, "Check DC"}, {1, "Countdown"},   {2, "On Grid"},       {3, "No Dc"},
                                 {4, "Alarm"},    {6, "Stand alone"}, {8, "Check PV Power"}};

// State texts used when InverterState is 1. Several words share a text, and 45 stands out of
// numeric order, which does not matter because each value appears once and the lookup scans the
// whole table.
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

// Linear scan for the first entry whose Value equals the state; with no match the text is
// "Unknown", so state 5 in the three-phase table gives "Unknown".
template <std::size_t N> QString stateText(const EnumText (&table)[N], int state) {
    for (const EnumText &e : table)
        if (e.Value == state)
            return QString::fromLatin1(e.Text);
    return QStringLiteral("Unknown");
}

// Up to 1000 plain; from 1001 the thousands, "," and three digits (one separator only).
QString maxPowerText(std::int64_t watts) {
    // 1000 gives "1000 W", 1001 gives "1,001 W", 12345 gives "12,345 W" and 1234567 gives
    // "1234,567 W"; the last three digits are padded with zeros.
    if (watts <= 1000)
        return QString::number(watts) + " W";
    return QString::number(watts / 1000) + "," +
           QStringLiteral("%1").arg(watts % 1000, 3, 10, QLatin1Char('0')) + " W";
}

// Device bytes as characters: 0x80 and above read as Latin-1.
QString deviceChar(std::uint8_t b) {
    // Each byte becomes the character with the same code point; the callers here stop at the first
    // zero byte.
    return QString(QChar(static_cast<ushort>(b)));
}

} // namespace

const QStringList &MainPagePanelNames() {
    // Built once on first use, in the order of MainPageLayouts, and kept for the life of the
    // program.
    static const QStringList names = [] {
        QStringList l;
        for (const PanelLayout &p : MainPageLayouts())
            l << p.Panel;
        return l;
    }();
    return names;
}

// The order of steps matters: controls must exist before find() can reach them. The protocol label
// made by buildTopBarControls must exist before bindHandWritten connects the hover handlers to it.
// The switch picture starts as OFF until the first status read.
MainPage::MainPage(const PageEnv &env, QObject *parent)
    : PanelPage(env, parent), SwitchOn(SwitchPicture(true)), SwitchOff(SwitchPicture(false)) {
    // A layout panel with no widget on this page is skipped.
    for (const PanelLayout &l : MainPageLayouts())
        if (QWidget *p = find(l.Panel))
            BuildPanelControls(l, p);
    buildTopBarControls();
    showRemote(false);
    // A new device's page shows the switch as before its first read, and a click asks for "ON" again.
    ShowsDeviceState(find(QStringLiteral("Image_InvRemote")), [page = QPointer<MainPage>(this)] {
        // The QPointer makes the callback do nothing once the page is gone. Clearing InvRemoteOn
        // makes the next click compute askOn as true.
        if (!page)
            return;
        page->showRemote(false);
        page->Env.Device->InvRemoteOn = 0;
    });
    ShowsDeviceState(find(QStringLiteral("Check_ConstVolt")));
    bindPanels();
    bindHandWritten();
}

void MainPage::buildTopBarControls() {
    // The protocol label stands beside the two protocol pictures of the top bar.
    if (find(QStringLiteral("Label_InvProtocol")))
        return;
    // The bar is the parent of the first protocol picture, or Group_Top when that picture is
    // absent.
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
    // The label goes just before the first protocol picture when the bar's box layout holds it,
    // and at the end otherwise; with no box layout it only gets the bar as parent.
    if (auto *row = qobject_cast<QBoxLayout *>(bar->layout())) {
        const int at = picture ? row->indexOf(picture) : -1;
        row->insertWidget(at < 0 ? row->count() : at, label);
    }
    // The second protocol picture starts hidden; a valid protocol read in pollVersion later shows
    // exactly one of the two.
    if (QWidget *sunKavel = find(QStringLiteral("Image_SunKavel")))
        sunKavel->hide();
}

void MainPage::bindPanels() {
    // Each call ties a poll slot to the panel description built for it.
    addItem(PollSlot::Version, versionDescription());
    addItem(PollSlot::Temper1, temperDescription(1));
    addItem(PollSlot::Temper2, temperDescription(2));
    addItem(PollSlot::OutputPower, outputPowerDescription());
    addItem(PollSlot::GetAC, getAcDescription());
    addItem(PollSlot::GetAC1, getAcPageDescription(0));
    addItem(PollSlot::GetAC2, getAcPageDescription(1));
    addItem(PollSlot::GetAC3, getAcPageDescription(2));
    addItem(PollSlot::LN_ST, lnStDescription());
    // Poll_GetDC7to12 goes on from the sum of Poll_GetDC1to6 only when that item read in this pass.
    addItem(PollSlot::GetDC1to6, dc1to6Description(), [this](std::int32_t) { Dc1to6Read = false; });
    // The callback on GetDC1to6 clears Dc1to6Read whenever it runs. dc7to12Description's Before
    // then starts InputCurrentSum from zero instead of adding to the first six currents.
    addItem(PollSlot::GetDC7to12, dc7to12Description());
    addItem(PollSlot::StringCurr, stringCurrDescription(1));
    addItem(PollSlot::StringCurr2, stringCurrDescription(2));
    addItem(PollSlot::GetVbus, vbusDescription());
    addItem(PollSlot::GetTotalBus, totalBusDescription());
    addItem(PollSlot::TotalPower, totalPowerDescription());
    addItem(PollSlot::TestValue, testValueDescription());
    addItem(PollSlot::MaxMinFreqRecord, freqRecordDescription());
    addItem(PollSlot::RepoweringMode, repoweringDescription());
    addItem(PollSlot::Status, statusDescription());
    addItem(PollSlot::Insulation, insulationDescription());
    addItem(PollSlot::GroundCurr, groundCurrDescription());
    addItem(PollSlot::DcInj, dcInjDescription());
    addItem(PollSlot::StandAlone3P, standAloneDescription());
    addItem(PollSlot::MaxOutputValue, maxOutputDescription());
    addItem(PollSlot::MaxInputValue, maxInputDescription());
    addItem(PollSlot::InvTime, invTimeDescription());
}

void MainPage::bindHandWritten() {
    // The remote switch picture asks for the other state and shows it at once.
    if (auto *picture = qobject_cast<PictureButton *>(find(QStringLiteral("Image_InvRemote")))) {
        connect(picture, &PictureButton::clicked, this, [this, picture] {
            // Without an open connection for this picture nothing is sent and the picture keeps
            // its state.
            if (!ConnectionOpenFor(*Env.Bus, picture))
                return;
            // Any last known state other than exactly 1, including the 0 set for a new device,
            // asks for ON.
            const bool askOn = !(Env.Device->InvRemoteOn == 1);
            // Coil 0x6000 is written with 0xFF00 for ON and 0 for OFF, the Modbus single-coil
            // values; the status panel reads the same coil back.
            Env.Bus->PostCommand(PendingCommandCode::WriteCoil,
                                 CommandWords{0x6000, static_cast<std::int16_t>(askOn ? 0xFF00 : 0)});
            // The picture changes before any reply. InvRemoteOn is not touched here, so it follows
            // only the status read, which also redraws the picture from the device.
            showRemote(askOn);
        });
    }
    // Hovering a protocol picture makes the protocol label bold; leaving drops every style.
    auto *protocol = qobject_cast<QLabel *>(find(QStringLiteral("Label_InvProtocol")));
    // Both protocol pictures share the one label; if the label or a picture is missing, no
    // handlers are connected for that picture.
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
    // Only a QLabel gets the pixmap; the accessible name repeats the state as ON or OFF.
    if (auto *picture = qobject_cast<QLabel *>(find(QStringLiteral("Image_InvRemote")))) {
        picture->setPixmap(on ? SwitchOn : SwitchOff);
        picture->setAccessibleName(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
}

// ---- identity panel

PanelDescription MainPage::versionDescription() {
    // The panel polls through pollVersion rather than register blocks. Its writers send the serial
    // number on Enter, at least 13 characters long, and request a protocol switch on a click of
    // either protocol picture.
    PanelDescription p = panel({QStringLiteral("Group_Version")}, QStringLiteral("Version..."));
    p.Custom = [this](Modbus &bus) { return pollVersion(bus); };
    ControlWriter serial =
        commandWriter(QStringLiteral("Edit_KeySN"), Trigger::Enter, PendingCommandCode::WriteSerialNumber,
                      QStringLiteral("Label_KavelSN"));
    serial.MinLength = 13;
    p.Writers.push_back(serial);
    // The first picture is shown only while the protocol word is 0, so its click asks for SunSpec;
    // the second is shown otherwise and asks for the native protocol.
    p.Writers.push_back(commandWriter(QStringLiteral("Image_KavelSun"), Trigger::Click,
                                      PendingCommandCode::SwitchToSunSpec,
                                      QStringLiteral("Label_InvProtocol")));
    p.Writers.push_back(commandWriter(QStringLiteral("Image_SunKavel"), Trigger::Click,
                                      PendingCommandCode::SwitchToNativeProtocol,
                                      QStringLiteral("Label_InvProtocol")));
    return p;
}

// Reads run in a fixed order. A nonzero ReadBlock result ends the poll at once with 1 and leaves
// later labels as they were, while a read whose valid flag is false only skips that block's
// updates. The serial is gathered from the version block and may be replaced by a second block
// read after the model type.
int MainPage::pollVersion(Modbus &bus) {
    auto label = [this](const char *name) { return qobject_cast<QLabel *>(find(QLatin1String(name))); };
    auto setText = [&](const char *name, const QString &text) { SetReadText(label(name), text); };
    auto setShown = [&](const char *name, bool shown) { SetReadShown(find(QLatin1String(name)), shown); };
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
        if (QLabel *l = label("Label_InvProtocol")) {
            KeepNotReadLook(l, ReadColour);
            SetValueColour(l, ValueColour::Green);
        }
    }

    // 33 words: 0, 2 and 4 are the display, DSP and redundant versions; 1, 3 and 5 are their
    // year-week dates; 6 and 8 are the optional boards; 12 to 18 are the serial characters.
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
        // The dates and their separators are shown only when VersionShowDateCode is nonzero.
        const bool dates = Env.Device->MonitorOptions.VersionShowDateCode != 0;
        for (const char *name : {"Label_COMM_Date", "Label_DSP_Date", "Label_RED_Date", "Label_COMM_DateSep",
                                 "Label_DSP_DateSep", "Label_RED_DateSep"})
            setShown(name, dates);
        const struct {
            int Word;
            const char *Value, *Title;
        } boards[] = {{6, "Label_ARC_Rev", "Label_ARC_Title"}, {8, "Label_SCM_Rev", "Label_SCM_Title"}};
        for (const auto &b : boards) {
            // A high byte of 255 marks the board absent: 0xFF00 shows "." and hides the title.
            const bool absent = (w.word(b.Word) >> 8) == 255;
            setText(b.Value, absent ? QStringLiteral(".") : VersionText(w.word(b.Word)));
            setShown(b.Title, !absent);
        }
        // Words 12 to 18 give 14 bytes, high byte first. Only bytes 0x30 to 0x5A are kept, and
        // others are dropped without ending the text, so 0x4100 adds just "A".
        for (int i = 12; i <= 18; ++i)
            for (const std::uint8_t c :
                 {static_cast<std::uint8_t>(w.word(i) >> 8), static_cast<std::uint8_t>(w.word(i))})
                if (c >= 0x30 && c <= 0x5A)
                    serial += QChar(c);
        TakeVersionBlock(*Env.Device, w);
    }
    // valid is reused by every later read, so the version block's result is kept here for
    // NoteIdentityRead.
    const bool blockValid = valid;

    if (ReadBlock(bus, 3, 0xAC00, 8, valid) != 0)
        return 1;
    if (valid) {
        const BlockWords w{&bus, 8};
        QString model;
        // At most 13 characters of the 16 bytes, stopping at the first zero byte; both model
        // labels get the same text.
        for (int i = 0; i < 13 && w.byte(i) != 0; ++i)
            model += deviceChar(w.byte(i));
        setText("Label_ModelName", model);
        setText("Label_ModelName2", model);
    }

    // Reset before the read, so an invalid read leaves ModelType 0 for the status line.
    ModelType = 0;
    if (ReadBlock(bus, 3, 25338, 1, valid) != 0)
        return 1;
    // A lost reply keeps the family read before; a refusal is a device of no signed family.
    const bool answered = ModelTypeAnswered(bus, valid);
    // Only an answered read updates the device's model type: the word when valid, nullopt for a
    // refusal.
    if (answered)
        TakeModelType(*Env.Device, valid ? std::optional<std::uint16_t>(bus.Word(0)) : std::nullopt);
    NoteIdentityRead(*Env.Device, bus, blockValid, answered);
    if (valid) {
        ModelType = bus.Word(0);
        // For this model type the serial comes from a 7-word block instead. It replaces the
        // version block's serial only when that block is valid.
        if (ModelType == 0x1107) {
            if (ReadBlock(bus, 3, 0x6100, 7, valid) != 0)
                return 1;
            if (valid) {
                const BlockWords w{&bus, 7};
                // Byte 0 first, then the rest in swapped pairs (3, 2, 5, 4, ...), so byte 1 is
                // never used. The first zero byte ends the text, and no range filter applies.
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

    // The serial, possibly empty, goes to both labels; only Label_KavelSN is coloured blue.
    if (QLabel *l = label("Label_KavelSN")) {
        SetReadText(l, serial);
        SetValueColour(l, ValueColour::Blue);
    }
    setText("Label_KavelSN1", serial);

    // An invalid read shows "." and hides the title rather than keeping an older version.
    if (ReadBlock(bus, 3, 60673, 1, valid) != 0)
        return 1;
    setText("Label_Sub1G_Rev", valid ? VersionText(bus.Word(0)) : QStringLiteral("."));
    setShown("Label_Sub1G_Title", valid);

    // Status slots 6 and 7 get the scale factors and the model type in hex, and only when a status
    // callback is set. A poll cut short by a failed read never reaches them.
    if (Env.ReadStatusText) {
        const WindowScaleFactors &s = Env.Device->ScaleFactors;
        Env.ReadStatusText(6, QStringLiteral("Idc:%1 ; P:%2 ; E:%3 ; Iac:%4 ; V:%5")
                                  .arg(s.IdcDivisor)
                                  .arg(s.PowerMultiplier)
                                  .arg(s.EnergyMultiplier)
                                  .arg(s.IacDivisor)
                                  .arg(s.VoltageDivisor));
    }
    if (Env.ReadStatusText)
        Env.ReadStatusText(7, "Type:" + HexText(ModelType, 4));
    // Returns 0 even when some blocks were invalid; only a failed read gives 1.
    return 0;
}

// ---- status panel

PanelDescription MainPage::statusDescription() {
    PanelDescription p = panel({QStringLiteral("Group_Status")}, QStringLiteral("Status..."));
    // This is coil 0x6000, the one the remote picture and radio buttons write. A first byte of 1
    // means ON and anything else OFF, and InvRemoteOn follows it.
    RegisterBlock remote = block(1, 0x6000, 1);
    remote.OnValid = [this](const BlockWords &w) {
        if (ValuesHeld(Env.Root))
            return; // the device shown before
        const bool on = w.byte(0) == 1;
        showRemote(on);
        Env.Device->InvRemoteOn = on ? 1 : 0;
    };
    p.Blocks.push_back(remote);

    // Two words from 1048: word 0 is the state and word 1 the reclosure time in seconds.
    RegisterBlock state = block(4, 1048, 2,
                                {field(QStringLiteral("Label_ReclosureT"), 1, RawKind::U16, TextForm::Integer,
                                       Factor::One, QStringLiteral(" s"))});
    state.OnValid = [this](const BlockWords &w) {
        const int inverterState = Env.Device->MonitorOptions.InverterState;
        const int word = w.word(0);
        // The table follows MonitorOptions.InverterState, and any other mode gives an empty text
        // so only the number shows. State 2 reads "On Grid(2)" in mode 0 and "(2)" in mode 2.
        const QString text = inverterState == 0   ? stateText(StateTexts3P, word)
                             : inverterState == 1 ? stateText(StateTexts1P, word)
                                                  : QString();
        SetReadText(find(QStringLiteral("Label_InvStatus")), text + "(" + QString::number(word) + ")");
    };
    p.Blocks.push_back(state);

    // Five words from 825, the register the off writer below sets: word 0 equal to 0x0400 checks
    // the box, and word 4 is the constant voltage.
    RegisterBlock constVolt = block(3, 825, 5,
                                    {field(QStringLiteral("Label_ConstVolt"), 4, RawKind::U16,
                                           TextForm::Scaled, Factor::Ten, QStringLiteral("V"))});
    constVolt.BlueAfterValid = {QStringLiteral("Label_ConstVolt")};
    constVolt.OnValid = [this](const BlockWords &w) {
        auto *box = qobject_cast<QCheckBox *>(find(QStringLiteral("Check_ConstVolt")));
        // A box for which ValuesHeld is true is left as it is; the blocker keeps the update from
        // emitting signals to anything connected to the box.
        if (box && !ValuesHeld(box)) {
            const QSignalBlocker blocker(box);
            box->setChecked(w.word(0) == 0x0400);
        }
    };
    p.Blocks.push_back(constVolt);

    RegisterBlock maxPower = block(3, 33595, 1);
    maxPower.BlueAfterValid = {QStringLiteral("Label_MaxPower")};
    maxPower.DecodesWithDevice = true;
    maxPower.OnValid = [this](const BlockWords &w) {
        // Widened to 64 bits before scaling: word 5000 with PowerMultiplier 10 gives 50000, shown
        // as "50,000 W".
        const std::int64_t watts =
            static_cast<std::int64_t>(w.word(0)) * Env.Device->ScaleFactors.PowerMultiplier;
        SetReadText(find(QStringLiteral("Label_MaxPower")), maxPowerText(watts));
    };
    p.Blocks.push_back(maxPower);

    // Bit 0 of 25411 sets "Lock", and a clear bit empties the label. This block must come before
    // the 0xBD00 block, which can only add "Lock" and never clears it.
    RegisterBlock lock = block(3, 25411, 1);
    lock.OnValid = [this](const BlockWords &w) {
        SetReadText(find(QStringLiteral("Label_WarningOccur")),
                    (w.word(0) & 1) ? QStringLiteral("Lock") : QString());
    };
    p.Blocks.push_back(lock);
    RegisterBlock gridLock = block(3, 0xBD00, 1);
    gridLock.OnValid = [this](const BlockWords &w) {
        if (w.word(0) == 1)
            SetReadText(find(QStringLiteral("Label_WarningOccur")), QStringLiteral("Lock"));
    };
    p.Blocks.push_back(gridLock);

    // The radio pair writes the same coil as the switch picture.
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_RemoteON"), 0x6000, 0xFF00));
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_RemoteOFF"), 0x6000, 0));
    // The constant-voltage box acts on its click, after it toggled: unchecked switches the mode off.
    auto boxChecked = [this] {
        auto *box = qobject_cast<QCheckBox *>(find(QStringLiteral("Check_ConstVolt")));
        return box && box->isChecked();
    };
    // Both writers react to the same click after the box toggled, and their guards are opposite.
    // An unchecked box writes 0xFFFF to 825, and a checked one sends ConstVoltOn.
    ControlWriter off;
    off.Control = QStringLiteral("Check_ConstVolt");
    off.On = Trigger::Click;
    off.Command = PendingCommandCode::WriteRegister;
    off.Address = 825;
    off.From = ValueFrom::Fixed;
    off.Fixed = 0xFFFF;
    off.Guard = [boxChecked] { return !boxChecked(); };
    p.Writers.push_back(off);
    ControlWriter on =
        commandWriter(QStringLiteral("Check_ConstVolt"), Trigger::Click, PendingCommandCode::ConstVoltOn);
    on.Guard = boxChecked;
    p.Writers.push_back(on);
    // Edit_ConstVolt writes register 829 with factor 10, tied to Label_ConstVolt.
    p.Writers.push_back(
        floatWriter(QStringLiteral("Edit_ConstVolt"), 829, 10, QStringLiteral("Label_ConstVolt")));
    // The maximum power: the access check first; one device takes the power in its own units, a broadcast
    // carries the typed watts and the runner scales them per device.
    auto broadcast = [this] { return Env.BroadcastChosen && Env.BroadcastChosen(); };
    // A missing WriteAccess callback counts as allowed, and a missing BroadcastChosen as no
    // broadcast. The guards of the two max-power writers exclude each other, so an edit sends
    // exactly one of them, and neither without access.
    auto access = [this] { return !Env.WriteAccess || Env.WriteAccess(); };
    ControlWriter single =
        intWriter(QStringLiteral("Edit_MaxPower"), 33595, Factor::Power, QStringLiteral("Label_MaxPower"));
    single.Guard = [broadcast, access] { return !broadcast() && access(); };
    p.Writers.push_back(single);
    ControlWriter all =
        intWriter(QStringLiteral("Edit_MaxPower"), 33595, Factor::One, QStringLiteral("Label_MaxPower"));
    all.Command = PendingCommandCode::BroadcastMaxPower;
    all.Guard = [broadcast, access] { return broadcast() && access(); };
    p.Writers.push_back(all);
    p.Writers.push_back(
        commandWriter(QStringLiteral("Btn_Unlock"), Trigger::Click, PendingCommandCode::GridUnlock));
    return p;
}

// ---- AC output panels

PanelDescription MainPage::getAcDescription() {
    PanelDescription p = panel(
        {QStringLiteral("Group_GetAC1"), QStringLiteral("Group_GetAC2"), QStringLiteral("Group_GetAC3")},
        QStringLiteral("Output..."));
    // The wiring coil is read first so the phases block below sees this pass's ShowAcMode. A first
    // byte of 1 sets mode 1 and anything else 0, and the voltage titles follow.
    RegisterBlock wiring = block(1, 24649, 1);
    wiring.OnValid = [this](const BlockWords &w) {
        const int mode = w.byte(0) == 1 ? 1 : 0;
        Env.Device->MonitorOptions.ShowAcMode = mode;
        ApplyVoltageTitles(Env.Root, mode, true);
    };
    p.Blocks.push_back(wiring);

    std::vector<FieldDecode> fields{
        power(QStringLiteral("Label_TotalOutputPower"), 0, RawKind::BySigned, "W")};
    // Word 0 is the total power. Phase ph uses words 1+4ph to 4+4ph for voltage, current, power
    // and frequency, so S (ph 1) reads words 5 to 8.
    for (int ph = 0; ph < 3; ++ph) {
        const QString s(QChar("RST"[ph]));
        const int w0 = 1 + 4 * ph;
        fields.push_back(voltage("Label_Vac" + s + "_Grid", w0));
        fields.push_back(current("Label_Iac" + s, w0 + 1, Factor::Iac));
        fields.push_back(power("Label_Pac" + s, w0 + 2));
        fields.push_back(frequency("Label_Fac" + s, w0 + 3));
    }
    RegisterBlock phases = block(4, 0xC000, 30, fields);
    phases.EndIfInvalid = true;
    phases.DecodesWithDevice = true;
    phases.OnValid = [this](const BlockWords &w) {
        const WindowScaleFactors &scale = Env.Device->ScaleFactors;
        // In mode 1 the voltage labels are also written from words 27, 28 and 29 with the voltage
        // divisor.
        if (Env.Device->MonitorOptions.ShowAcMode == 1)
            for (int ph = 0; ph < 3; ++ph)
                SetReadText(find(QStringLiteral("Label_Vac%1_Grid").arg(QChar("RST"[ph]))),
                            FormatScaled(w.word(27 + ph), scale.VoltageDivisor) + " V");
        // The total current is the sum of the phase current words 2, 6 and 10, scaled by the AC
        // current divisor.
        const std::int32_t sum = w.word(2) + w.word(6) + w.word(10);
        SetReadText(find(QStringLiteral("Label_TotalOutputCurrent")),
                    FormatScaledInt(sum, scale.IacDivisor, Env.Device->SignedValues) + "A");
    };
    p.Blocks.push_back(phases);
    return p;
}

// Each phase reads two pages: the grid page numbered by the phase (0 to 2) with 8 words, and the
// output page at phase + 16 with 7 words. Phase 1 uses pages 1 and 17 and the S labels.
PanelDescription MainPage::getAcPageDescription(int phase) {
    const QString s(QChar("RST"[phase]));
    PanelDescription p =
        panel({numbered("Group_GetAC", phase + 1)}, QStringLiteral("AC_%1...").arg(phase + 1));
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

// 16 words from 49167 hold three groups of four (UW, UO, WO) starting at word 4k: voltage, signed
// current, signed power and frequency. The first group's power label is spelled "Power".
PanelDescription MainPage::standAloneDescription() {
    PanelDescription p = panel({QStringLiteral("Group_StandAlone3P")}, QStringLiteral("SA..."));
    const char *prefix[] = {"Label_UW_", "Label_UO_", "Label_WO_"};
    std::vector<FieldDecode> fields;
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

PanelDescription MainPage::outputPowerDescription() {
    // Four 32-bit values: today's energy at word 0, runtime at 2, total energy at 4 and total
    // runtime at 6. The energies are scaled by the energy factor and formatted with
    // TextForm::Milli.
    PanelDescription p = panel({QStringLiteral("Group_OutputPower")}, QStringLiteral("OutP..."));
    RegisterBlock b = block(
        4, 1072, 8,
        {field(QStringLiteral("Label_TodayWh"), 0, RawKind::U32, TextForm::Milli, Factor::Energy, " KWh"),
         field(QStringLiteral("Label_Runtime"), 2, RawKind::U32, TextForm::Duration),
         field(QStringLiteral("Label_TotalWh"), 4, RawKind::U32, TextForm::Milli, Factor::Energy, " KWh"),
         field(QStringLiteral("Label_TotalRuntime"), 6, RawKind::U32, TextForm::Duration)});
    b.BlueAlways = {QStringLiteral("Label_TotalWh")};
    p.Blocks.push_back(b);
    // The life-energy edit sends WriteLifeEnergy with register 44224 and factor 10 rather than a
    // plain register write.
    ControlWriter life =
        floatWriter(QStringLiteral("Edit_LifeEnergy"), 44224, 10, QStringLiteral("Label_TotalWh"));
    life.SetsAddress = false;
    life.Command = PendingCommandCode::WriteLifeEnergy;
    p.Writers.push_back(life);
    return p;
}

PanelDescription MainPage::temperDescription(int group) {
    PanelDescription p = panel({numbered("Group_Temper", group)}, QStringLiteral("Temper%1...").arg(group));
    // Group 1 reads present values from 1080 and maxima from 1152, and group 2 from 1084 and 1156.
    // Labels are numbered group x 10 + sensor, so group 2 sensor 3 is Label_Temperature23.
    const std::uint16_t now = group == 1 ? 1080 : 1084, max = group == 1 ? 1152 : 1156;
    const QString degrees = QStringLiteral(" \u00B0C");
    std::vector<FieldDecode> nowFields, maxFields;
    for (int i = 1; i <= 4; ++i) {
        nowFields.push_back(field(numbered("Label_Temperature", group * 10 + i), i - 1, RawKind::S16,
                                  TextForm::Integer, Factor::One, degrees));
        maxFields.push_back(field(numbered("Label_MaxTemp", group * 10 + i), i - 1, RawKind::S16,
                                  TextForm::Integer, Factor::One, degrees));
    }
    p.Blocks.push_back(block(4, now, 4, nowFields));
    p.Blocks.push_back(block(4, max, 4, maxFields));
    return p;
}

PanelDescription MainPage::totalPowerDescription() {
    PanelDescription p = panel({QStringLiteral("Group_TotalPower")}, QStringLiteral("Total Pow..."));
    // A block guarded this way runs only while its panel is hidden or missing, so the total is
    // read here only when the DC1 or AC1 item is not already filling it. The matching current
    // label is then emptied, since no current sum is made here.
    auto hidden = [this](const char *name) {
        return [this, name] {
            QWidget *w = find(QLatin1String(name));
            return !w || w->isHidden();
        };
    };
    RegisterBlock input = block(4, 0xB000, 1, {power(QStringLiteral("Label_TotalInputPower"), 0)});
    input.When = hidden("Group_GetDC1");
    input.After = [this](bool) { SetReadText(find(QStringLiteral("Label_TotalInputCurrent")), QString()); };
    p.Blocks.push_back(input);
    RegisterBlock output = block(4, 0xC000, 1, {power(QStringLiteral("Label_TotalOutputPower"), 0)});
    output.When = hidden("Group_GetAC1");
    output.After = [this](bool) { SetReadText(find(QStringLiteral("Label_TotalOutputCurrent")), QString()); };
    p.Blocks.push_back(output);
    RegisterBlock reactive = block(4, 49248, 2);
    reactive.DecodesWithDevice = true;
    reactive.OnValid = [this](const BlockWords &w) {
        // ReactiveSign 0 shows positive values as inductive, and any other value swaps the names.
        // With ReactiveSign 0, a word of -150 and multiplier 1, the label reads "Cap 150 Var".
        const bool indFirst = Env.Device->MonitorOptions.ReactiveSign == 0;
        const QString positive = indFirst ? QStringLiteral("Ind ") : QStringLiteral("Cap ");
        const QString negative = indFirst ? QStringLiteral("Cap ") : QStringLiteral("Ind ");
        const std::int32_t q = w.signedWord(0) * Env.Device->ScaleFactors.PowerMultiplier;
        SetReadText(find(QStringLiteral("Label_Q_Sum")),
                    (q >= 0 ? positive + QString::number(q) : negative + QString::number(-q)) + " Var");
        // The power factor takes its prefix from its own sign, and its magnitude is formatted by
        // FormatCenti.
        const int pf = w.signedWord(1);
        SetReadText(find(QStringLiteral("Label_PowerFactor")),
                    (pf >= 0 ? positive : negative) + FormatCenti(static_cast<float>(pf >= 0 ? pf : -pf)));
    };
    p.Blocks.push_back(reactive);
    return p;
}

// ---- device clock and frequency records

PanelDescription MainPage::invTimeDescription() {
    PanelDescription p = panel({QStringLiteral("Group_InvTime")}, QStringLiteral("Inv Time..."));
    // The date starts at word 0 and the clock at word 3 of the six words at 1033; the installation
    // date is three words at 1168.
    p.Blocks.push_back(block(4, 1033, 6,
                             {field(QStringLiteral("Label_InvYMD"), 0, RawKind::U16, TextForm::Date3),
                              field(QStringLiteral("Label_InvHMS"), 3, RawKind::U16, TextForm::Clock3)}));
    p.Blocks.push_back(
        block(4, 1168, 3, {field(QStringLiteral("Label_InstallYMD"), 0, RawKind::U16, TextForm::Date3Set)}));
    return p;
}

PanelDescription MainPage::freqRecordDescription() {
    PanelDescription p = panel({QStringLiteral("Group_MaxMinFreqRecord")}, QStringLiteral("Freq..."));
    // The maximum and minimum frequencies come from 49227 and 49228; their times are 32-bit device
    // times at 49304 and 49306.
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

PanelDescription MainPage::lnStDescription() {
    PanelDescription p = panel({QStringLiteral("Group_LN_ST")}, QStringLiteral("LN&&ST..."));
    RegisterBlock b =
        block(4, 3328, 6,
              {voltage(QStringLiteral("Label_OutL1_N"), 1), voltage(QStringLiteral("Label_Out_ST"), 5)});
    // L2-N is a difference of two words in fixed tenths, whatever the voltage divisor.
    b.OnValid = [this](const BlockWords &w) {
        // Words 2300 and 10 give 2290 tenths. The difference is taken as int, so a smaller word 0
        // shows a negative voltage.
        SetReadText(
            find(QStringLiteral("Label_OutL2_N")),
            FormatDeci(static_cast<float>(static_cast<int>(w.word(0)) - static_cast<int>(w.word(1)))) + " V");
    };
    p.Blocks.push_back(b);
    return p;
}

PanelDescription MainPage::dc1to6Description() {
    QStringList panels;
    for (int k = 1; k <= 6; ++k)
        panels << numbered("Group_GetDC", k);
    PanelDescription p = panel(panels, QStringLiteral("Input..."));
    // Before zeroes InputCurrentSum and sets Dc1to6Read for the second DC item.
    p.Before = [this] {
        Dc1to6Read = true;
        InputCurrentSum = 0;
    };
    std::vector<FieldDecode> fields{
        power(QStringLiteral("Label_TotalInputPower"), 0, RawKind::BySigned, "W")};
    // Word 0 is the total power. Input k uses words 3k-2 to 3k, so input 2 reads voltage, current
    // and power from words 4, 5 and 6.
    for (int k = 1; k <= 6; ++k) {
        fields.push_back(voltage(numbered("Label_Vdc", k), 3 * k - 2));
        fields.push_back(current(numbered("Label_Idc", k), 3 * k - 1, Factor::Idc));
        fields.push_back(power(numbered("Label_Pdc", k), 3 * k));
    }
    RegisterBlock b = block(4, 45056, 19, fields);
    b.EndIfInvalid = true;
    b.DecodesWithDevice = true;
    b.OnValid = [this](const BlockWords &w) {
        // Adds the current words 2, 5, 8, 11, 14 and 17 to the sum. When any of panels 7 to 12 is
        // shown, the total is not written here.
        for (int k = 1; k <= 6; ++k)
            InputCurrentSum += w.word(3 * k - 1);
        for (int k = 7; k <= 12; ++k) {
            QWidget *dc = find(numbered("Group_GetDC", k));
            if (dc && !dc->isHidden())
                return; // the total is left to Poll_GetDC7to12
        }
        // With all six later panels hidden or absent, this item writes the total itself, scaled by
        // the DC current divisor with the device's SignedValues.
        const std::uint8_t sv = Env.Device->SignedValues;
        SetReadText(find(QStringLiteral("Label_TotalInputCurrent")),
                    FormatScaledInt(InputCurrentSum, Env.Device->ScaleFactors.IdcDivisor, sv) + "A");
    };
    p.Blocks.push_back(b);
    return p;
}

PanelDescription MainPage::dc7to12Description() {
    QStringList panels;
    for (int k = 7; k <= 12; ++k)
        panels << numbered("Group_GetDC", k);
    PanelDescription p = panel(panels, QStringLiteral("I7~12..."));
    p.Before = [this] {
        // The sum restarts only when the first DC item has not set Dc1to6Read since the last
        // clear. The flag is cleared either way, so each pass needs a fresh first-item read to
        // carry its currents over.
        if (!Dc1to6Read)
            InputCurrentSum = 0;
        Dc1to6Read = false;
    };
    std::vector<FieldDecode> fields;
    // 18 words from 45093: input k uses words 3(k-7) to 3(k-7)+2, so input 9 reads words 6, 7 and
    // 8. The currents summed are words 1, 4, 7, 10, 13 and 16.
    for (int k = 7; k <= 12; ++k) {
        const int j = k - 7;
        fields.push_back(voltage(numbered("Label_Vdc", k), 3 * j));
        fields.push_back(current(numbered("Label_Idc", k), 3 * j + 1, Factor::Idc));
        fields.push_back(power(numbered("Label_Pdc", k), 3 * j + 2));
    }
    RegisterBlock b = block(4, 45093, 18, fields);
    b.EndIfInvalid = true;
    b.DecodesWithDevice = true;
    b.OnValid = [this](const BlockWords &w) {
        for (int j = 0; j < 6; ++j)
            InputCurrentSum += w.word(3 * j + 1);
        const std::uint8_t sv = Env.Device->SignedValues;
        SetReadText(find(QStringLiteral("Label_TotalInputCurrent")),
                    FormatScaledInt(InputCurrentSum, Env.Device->ScaleFactors.IdcDivisor, sv) + "A");
    };
    p.Blocks.push_back(b);
    return p;
}

PanelDescription MainPage::stringCurrDescription(int half) {
    const bool first = half == 1;
    PanelDescription p =
        panel({first ? QStringLiteral("Group_StringCurr") : QStringLiteral("Group_StringCurr2")},
              QStringLiteral("CS..."));
    std::vector<FieldDecode> fields;
    // The first half reads 24 signed string currents from 53776 into labels 1 to 24, and the
    // second from 53800 into labels 25 to 48; only the first half carries the enable button.
    const int base = first ? 1 : 25;
    for (int i = 0; i < 24; ++i)
        fields.push_back(current(numbered("Label_StringCurr", base + i), i, Factor::Idc, RawKind::S16));
    p.Blocks.push_back(block(4, first ? 53776 : 53800, 24, fields));
    if (first)
        p.Writers.push_back(commandWriter(QStringLiteral("Btn_StrCurrentEnableDC12"), Trigger::Click,
                                          PendingCommandCode::StrCurrentEnableDC12));
    return p;
}

// ---- bus voltages, maxima, repowering and test values

PanelDescription MainPage::vbusDescription() {
    PanelDescription p = panel({QStringLiteral("Group_GetVbus")}, QStringLiteral("BUS..."));
    // Page 64 word 1 gives the positive bus, and page 65 word 1 the negative bus.
    p.Blocks.push_back(paged(64, 2, {voltage(QStringLiteral("Label_PBus"), 1)}));
    p.Blocks.push_back(paged(65, 2, {voltage(QStringLiteral("Label_NBus"), 1)}));
    return p;
}

PanelDescription MainPage::totalBusDescription() {
    PanelDescription p = panel({QStringLiteral("Group_GetTotalBus")}, QStringLiteral("Total BUS..."));
    // Label_PbusAdcVolt stands under "Pbus": only the ADC panel writes it, from page 64.
    p.Blocks.push_back(paged(66, 14, {voltage(QStringLiteral("Label_TotalBus"), 1)}));
    return p;
}

PanelDescription MainPage::maxInputDescription() {
    PanelDescription p = panel({QStringLiteral("Group_MaxInputValue")}, QStringLiteral("Max in..."));
    // Each input takes three words (voltage, current and unsigned power): inputs 1 to 6 come from
    // 18 words at 45075, and inputs 7 and 8 from 6 words at 45111.
    auto inputs = [](int firstInput, int count) {
        std::vector<FieldDecode> fields;
        for (int i = 0; i < count; ++i) {
            const int k = firstInput + i;
            fields.push_back(voltage(numbered("Label_MaxVdc", k), 3 * i));
            fields.push_back(current(numbered("Label_MaxIdc", k), 3 * i + 1, Factor::Idc));
            fields.push_back(power(numbered("Label_MaxPdc", k), 3 * i + 2, RawKind::U16));
        }
        return fields;
    };
    p.Blocks.push_back(block(4, 45075, 18, inputs(1, 6)));
    p.Blocks.push_back(block(4, 45111, 6, inputs(7, 2)));
    return p;
}

PanelDescription MainPage::maxOutputDescription() {
    PanelDescription p = panel({QStringLiteral("Group_MaxOutputValue")}, QStringLiteral("Max out..."));
    // The wiring coil is read here too, so the maxima follow the current wiring even when the AC
    // output item is not polled. Unlike there, the voltage titles are left alone.
    RegisterBlock wiring = block(1, 24649, 1);
    wiring.OnValid = [this](const BlockWords &w) {
        Env.Device->MonitorOptions.ShowAcMode = w.byte(0) == 1 ? 1 : 0;
    };
    p.Blocks.push_back(wiring);
    std::vector<FieldDecode> fields;
    // Phase ph uses words 4ph-4 to 4ph-1: voltage, current, power and frequency.
    for (int ph = 1; ph <= 3; ++ph) {
        fields.push_back(voltage(numbered("Label_MaxVac", ph), 4 * ph - 4));
        fields.push_back(current(numbered("Label_MaxIac", ph), 4 * ph - 3, Factor::Iac));
        fields.push_back(power(numbered("Label_MaxPac", ph), 4 * ph - 2));
        fields.push_back(frequency(numbered("Label_MaxFac", ph), 4 * ph - 1));
    }
    RegisterBlock maxima = block(4, 49215, 12, fields);
    // Line-to-line wiring: the phase maxima shown as line-to-line voltages (single-precision product).
    maxima.DecodesWithDevice = true;
    maxima.OnValid = [this](const BlockWords &w) {
        if (Env.Device->MonitorOptions.ShowAcMode != 1)
            return;
        const int divisor = Env.Device->ScaleFactors.VoltageDivisor;
        for (int ph = 1; ph <= 3; ++ph) {
            // The word is multiplied by 1.73205, the square root of 3, in single precision: a word
            // of 2300 gives about 3983.7 before the divisor.
            const float lineToLine = static_cast<float>(w.word(4 * ph - 4)) * 1.73205f;
            SetReadText(find(numbered("Label_MaxVac", ph)), FormatScaled(lineToLine, divisor) + " V");
        }
    };
    p.Blocks.push_back(maxima);
    return p;
}

PanelDescription MainPage::repoweringDescription() {
    PanelDescription p = panel({QStringLiteral("Group_RepoweringMode")}, QStringLiteral("Repower..."));
    // Word 0 is the per-phase current limit with factor 100, and word 1 the apparent-power limit.
    // The writers use the same factors for 48165 and 48166.
    RegisterBlock b = block(3, 48165, 2,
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

PanelDescription MainPage::testValueDescription() {
    PanelDescription p = panel({QStringLiteral("Group_TestValue")}, QStringLiteral("Test Value..."));
    std::vector<FieldDecode> first, second;
    // Twelve signed words each: Label_TestVal0 to 11 come from 21504, and Label_TestValN0 to 11
    // from 24128.
    for (int i = 0; i < 12; ++i) {
        first.push_back(field(numbered("Label_TestVal", i), i, RawKind::S16, TextForm::Integer));
        second.push_back(field(numbered("Label_TestValN", i), i, RawKind::S16, TextForm::Integer));
    }
    p.Blocks.push_back(block(4, 21504, 12, first));
    p.Blocks.push_back(block(4, 24128, 12, second));
    return p;
}

// ---- insulation, ground current and DC injection

PanelDescription MainPage::insulationDescription() {
    PanelDescription p = panel({QStringLiteral("Group_Insulation")}, QStringLiteral("Insulation..."));
    // Coil 24641 sets the ON/OFF radio pair.
    p.Blocks.push_back(block(
        1, 24641, 1, {coilPair(QStringLiteral("Radio_InsulatON"), QStringLiteral("Radio_InsulatOFF"))}));
    // The average leakage comes from one of two blocks chosen by InverterState. State 0 reads
    // words 0 and 4 of five at 53288. State 1 reads one word at 1131 after writing
    // LeakageSelectorWord to 832, and empties the R2 label. In other states neither block runs,
    // and the labels keep their text.
    auto stateIs = [this](int v) {
        return [this, v] { return Env.Device->MonitorOptions.InverterState == v; };
    };
    RegisterBlock threePhase =
        block(4, 53288, 5,
              {field(QStringLiteral("Label_LeakageR1_Avg"), 0, RawKind::U16, TextForm::Integer),
               field(QStringLiteral("Label_LeakageR2_Avg"), 4, RawKind::U16, TextForm::Integer)});
    threePhase.When = stateIs(0);
    p.Blocks.push_back(threePhase);
    RegisterBlock onePhase =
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
    RegisterBlock limit =
        block(3, 33584, 1, {field(QStringLiteral("Label_RLimit"), 0, RawKind::U16, TextForm::Integer)});
    // The limit is always shown blue, and Edit_RLimit writes it back unscaled.
    limit.BlueAlways = {QStringLiteral("Label_RLimit")};
    p.Blocks.push_back(limit);
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_InsulatON"), 24641, 0xFF00));
    p.Writers.push_back(coilWriter(QStringLiteral("Radio_InsulatOFF"), 24641, 0));
    // The ground-fault buttons of the Japanese settings panel write the same coil.
    for (ControlWriter w : {coilWriter(QStringLiteral("Radio_GfONJapan"), 24641, 0xFF00),
                            coilWriter(QStringLiteral("Radio_GfOFFJapan"), 24641, 0)}) {
        // The loop variable is a copy, so LaterPage is set on the writers pushed here and not on
        // the temporaries in the list.
        w.LaterPage = true;
        p.Writers.push_back(w);
    }
    p.Writers.push_back(
        intWriter(QStringLiteral("Edit_RLimit"), 33584, Factor::One, QStringLiteral("Label_RLimit")));
    return p;
}

PanelDescription MainPage::groundCurrDescription() {
    PanelDescription p = panel({QStringLiteral("Group_GroundCurr")}, QStringLiteral("GroundCurr..."));
    p.Blocks.push_back(
        block(1, 24642, 1,
              {coilPair(QStringLiteral("Radio_GroundCurrON"), QStringLiteral("Radio_GroundCurrOFF"))}));
    // Amp and time are shown in tenths, and the edits write them back with factor 10 to 33593 and
    // 33594.
    RegisterBlock b = block(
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

PanelDescription MainPage::dcInjDescription() {
    PanelDescription p = panel({QStringLiteral("Group_DcInj")}, QStringLiteral("Dc Inj..."));
    p.Blocks.push_back(
        block(1, 24640, 1, {coilPair(QStringLiteral("Radio_DcInjON"), QStringLiteral("Radio_DcInjOFF"))}));
    // Amp is shown in hundredths and time in tenths; the edits match with factors 100 and 10.
    RegisterBlock b = block(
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

MainPage *InstallMainPage(const PageEnv &env, QObject *parent) {
    auto *page = new MainPage(env, parent);
    // Construction has already added every poll item, so registerItems hands the window the
    // complete list.
    page->registerItems();
    return page;
}

} // namespace hvn
