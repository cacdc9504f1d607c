/*
 * Builds and drives the auto-ID page: it collects device serials from auto-ID broadcasts, gives
 * each found device a new slave ID, and then writes one chosen country code to every device that
 * took its ID. The three steps follow each other through their buttons: a scan fills the rows from
 * Bus.AutoIdSerials and enables Set ID, Set ID fills Bus.AutoIdNewIds, has the bus assign them,
 * reads Bus.AutoIdDone and builds the country list, and Set uses the AutoIdCountryCodes built by
 * BuildLogicCountryList and LoadLogicIdList. Each step first checks portFree and holds the line
 * through a LineBusyScope while it runs.
 */
#include "mainwindow/autoid/autoid_page.h"

#include "layout/option_file.h"
#include "layout/port_takeover.h"

#include "link/convert.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "panels/picture_button.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_io.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace hvn {

namespace {

// ScanCycles caps the broadcast rounds of one scan; FirstNewId..LastNewId is the range of IDs Set
// ID accepts, and the taken array is sized LastNewId + 1 so it can be indexed by ID.
constexpr int ScanCycles = 6;
constexpr int FirstNewId = 1;
constexpr int LastNewId = 249;
// A device whose CountryStateRegister reads CountryNeedsNoSetting is passed over both when
// choosing the mask device and when writing the country.
constexpr std::uint16_t CountryStateRegister = 25338;
constexpr std::uint16_t CountryNeedsNoSetting = 0x4000;
// AvailabilityWords words of 16 bits each give 320 availability flags, one per line of the LogicID
// file.
constexpr std::uint16_t AvailabilityRegister = 41269;
constexpr int AvailabilityWords = 20;
constexpr std::uint16_t CountryCodeRegister = 48161;
// A line is cut at LogicLineBuffer - 1 = 99 bytes, matching a 100-byte buffer with room for its
// terminator.
constexpr int LogicLineBuffer = 100;

const QColor StatusBlue(Qt::blue);
const QColor StatusRed(Qt::red);

void paint(QLabel *label, const QColor &colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// The serial number as the page shows it: only the bytes from '0' to 'z'.
QString shownSerial(const std::array<std::uint8_t, Modbus::AutoIdSerialLength + 1> &serial) {
    // Bytes outside '0'..'z' are dropped rather than replaced, so 'A','B',0,'1' shows as "AB1";
    // the extra array byte past AutoIdSerialLength is never read.
    QString text;
    for (int k = 0; k < Modbus::AutoIdSerialLength; ++k) {
        const std::uint8_t b = serial[static_cast<std::size_t>(k)];
        if (b >= 48 && b <= 122)
            text += QLatin1Char(static_cast<char>(b));
    }
    return text;
}

// The file's lines as a 100-byte line buffer takes them: at most 99 bytes each, the line feed kept.
std::vector<QByteArray> logicLines(QByteArray bytes) {
    // CRLF is turned into LF first, so the 99-byte count sees only LF. A 150-byte line gives a
    // 99-byte piece and then the remaining 51 bytes with the LF.
    bytes.replace("\r\n", "\n");
    std::vector<QByteArray> lines;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = at;
        while (end < bytes.size() && end - at < LogicLineBuffer - 1 && bytes.at(end) != '\n')
            ++end;
        // The LF is taken only when it still fits: a line of exactly 99 bytes followed by LF gives
        // the 99 bytes, and then "\n" on its own as the next line.
        if (end < bytes.size() && bytes.at(end) == '\n' && end - at < LogicLineBuffer - 1)
            ++end;
        lines.push_back(bytes.mid(at, end - at));
        at = end;
    }
    return lines;
}

QString withoutLineEnd(QString s) {
    if (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s;
}

} // namespace

// The form is the QObject parent, so it owns the page; the event filter on Edit_AutoID_InvNum
// catches Enter for the scan.
AutoIdPage::AutoIdPage(TForm_Main &form) : QObject(&form), Form(form), Bus(form.Bus) {
    setObjectName(QStringLiteral("AutoIdPage"));
    buildControls();
    connect(Form.Image_AutoID, &PictureButton::clicked, this, &AutoIdPage::Image_AutoIDClick);
    connect(Btn_AutoID_ScanInv, &QPushButton::clicked, this, &AutoIdPage::Btn_AutoID_ScanInvClick);
    connect(Btn_AutoID_SetID, &QPushButton::clicked, this, &AutoIdPage::Btn_AutoID_SetIDClick);
    connect(Btn_AutoID_SetCountry, &QPushButton::clicked, this, &AutoIdPage::Btn_AutoID_SetCountryClick);
    Edit_AutoID_InvNum->installEventFilter(this);
}

AutoIdPage *InstallAutoIdPage(TForm_Main &form) {
    return new AutoIdPage(form);
}

void AutoIdPage::buildControls() {
    auto *outer = new QVBoxLayout(Form.Tab_AutoID);
    outer->setContentsMargins(0, 0, 0, 0);
    Scroll_AutoID = new QScrollArea(Form.Tab_AutoID);
    Scroll_AutoID->setObjectName(QStringLiteral("Scroll_AutoID"));
    Scroll_AutoID->setWidgetResizable(true);
    outer->addWidget(Scroll_AutoID);
    auto *content = new QWidget;
    Scroll_AutoID->setWidget(content);
    auto *page = new QHBoxLayout(content);

    Group_AutoID_FillID = new QGroupBox(content);
    Group_AutoID_FillID->setObjectName(QStringLiteral("Group_AutoID_FillID"));
    auto *grid = new QGridLayout(Group_AutoID_FillID);
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    // The rows are split into two columns of Rows / 2, each taking three grid columns for SN, ID
    // and check label; row i goes to grid row 1 + i % RowsPerColumn and grid column 3 * (i /
    // RowsPerColumn).
    constexpr int RowsPerColumn = Rows / 2;
    for (int column = 0; column < 2; ++column) {
        auto *header = new QLabel(QStringLiteral("SN                          ID"), Group_AutoID_FillID);
        grid->addWidget(header, 0, column * 3, 1, 3);
    }
    for (int i = 0; i < Rows; ++i) {
        const int n = i + 1;
        const int row = 1 + i % RowsPerColumn;
        const int column = (i / RowsPerColumn) * 3;
        auto *sn = new QLineEdit(Group_AutoID_FillID);
        sn->setObjectName(QStringLiteral("Edit_AutoID_InputSN%1").arg(n));
        // The Tag property is n for the SN field and the check label and 100 + n for the ID field.
        sn->setProperty("Tag", n);
        sn->setMinimumWidth(150);
        auto *id = new QLineEdit(Group_AutoID_FillID);
        id->setObjectName(QStringLiteral("Edit_AutoID_InputID%1").arg(n));
        id->setProperty("Tag", 100 + n);
        id->setValidator(new QRegularExpressionValidator(digits, id));
        id->setMaximumWidth(50);
        auto *check = new QLabel(QStringLiteral("..."), Group_AutoID_FillID);
        check->setObjectName(QStringLiteral("Label_AutoID_Check%1").arg(n));
        check->setProperty("Tag", n);
        // Plain text, so device and file text placed in the label is never read as rich text.
        check->setTextFormat(Qt::PlainText);
        check->setMinimumWidth(90);
        grid->addWidget(sn, row, column);
        grid->addWidget(id, row, column + 1);
        grid->addWidget(check, row, column + 2);
        InputSN[static_cast<std::size_t>(i)] = sn;
        InputID[static_cast<std::size_t>(i)] = id;
        Check[static_cast<std::size_t>(i)] = check;
    }
    // The room that hidden rows leave goes below the last row, so the headers stay on top of the rows.
    grid->setRowStretch(1 + RowsPerColumn, 1);
    page->addWidget(Group_AutoID_FillID);

    auto *side = new QVBoxLayout;
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(QStringLiteral("Status:"), content));
    Label_AutoID_Status = new QLabel(QStringLiteral("..."), content);
    Label_AutoID_Status->setObjectName(QStringLiteral("Label_AutoID_Status"));
    Label_AutoID_Status->setTextFormat(Qt::PlainText);
    paint(Label_AutoID_Status, StatusBlue);
    statusRow->addWidget(Label_AutoID_Status, 1);
    side->addLayout(statusRow);

    auto *step1 = new QGroupBox(QStringLiteral("Step1"), content);
    auto *step1Row = new QHBoxLayout(step1);
    step1Row->addWidget(new QLabel(QStringLiteral("Inv Num"), step1));
    Edit_AutoID_InvNum = new QLineEdit(step1);
    Edit_AutoID_InvNum->setObjectName(QStringLiteral("Edit_AutoID_InvNum"));
    Edit_AutoID_InvNum->setValidator(new QRegularExpressionValidator(digits, Edit_AutoID_InvNum));
    Edit_AutoID_InvNum->setMaximumWidth(60);
    step1Row->addWidget(Edit_AutoID_InvNum);
    Btn_AutoID_ScanInv = new QPushButton(QStringLiteral("Scan Inverters"), step1);
    Btn_AutoID_ScanInv->setObjectName(QStringLiteral("Btn_AutoID_ScanInv"));
    step1Row->addWidget(Btn_AutoID_ScanInv);
    side->addWidget(step1);

    auto *step2 = new QGroupBox(QStringLiteral("Step 2"), content);
    auto *step2Row = new QHBoxLayout(step2);
    Btn_AutoID_SetID = new QPushButton(QStringLiteral("Set ID"), step2);
    Btn_AutoID_SetID->setObjectName(QStringLiteral("Btn_AutoID_SetID"));
    // Set ID and Set stay disabled until the step before them succeeds.
    Btn_AutoID_SetID->setEnabled(false);
    step2Row->addWidget(Btn_AutoID_SetID);
    side->addWidget(step2);

    auto *step3 = new QGroupBox(QStringLiteral("Step 3"), content);
    auto *step3Row = new QHBoxLayout(step3);
    step3Row->addWidget(new QLabel(QStringLiteral("Country"), step3));
    Combo_AutoID_SetCountry = new QComboBox(step3);
    Combo_AutoID_SetCountry->setObjectName(QStringLiteral("Combo_AutoID_SetCountry"));
    Combo_AutoID_SetCountry->setEditable(false);
    Combo_AutoID_SetCountry->setMaxVisibleItems(20);
    Combo_AutoID_SetCountry->setMinimumWidth(160);
    // One empty item stands in the combo until BuildLogicCountryList fills it.
    Combo_AutoID_SetCountry->addItem(QString());
    step3Row->addWidget(Combo_AutoID_SetCountry);
    Btn_AutoID_SetCountry = new QPushButton(QStringLiteral("Set"), step3);
    Btn_AutoID_SetCountry->setObjectName(QStringLiteral("Btn_AutoID_SetCountry"));
    Btn_AutoID_SetCountry->setEnabled(false);
    step3Row->addWidget(Btn_AutoID_SetCountry);
    side->addWidget(step3);
    side->addStretch(1);
    page->addLayout(side);
    page->addStretch(1);
}

QColor AutoIdPage::textColour(const QLabel *label) {
    return label->palette().color(QPalette::WindowText);
}

void AutoIdPage::setStatus(const QString &text, const QColor &colour) {
    Label_AutoID_Status->setText(text);
    paint(Label_AutoID_Status, colour);
}

bool AutoIdPage::busy() const {
    return Form.LineBusy > 0;
}

bool AutoIdPage::portFree() const {
    return LineFree(Form);
}

bool AutoIdPage::eventFilter(QObject *watched, QEvent *event) {
    // Return and Enter on the inverter count are consumed and start the scan; every other key and
    // widget passes through.
    if (watched == Edit_AutoID_InvNum && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Edit_AutoID_InvNumKeyDown();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AutoIdPage::Image_AutoIDClick() {
    // Without a connection the page is not shown at all.
    if (!Form.connected()) {
        dialogs().message(QStringLiteral("Please Connect to Inverters first"));
        return;
    }
    TakeLine(Form);
    QTabWidget *tabs = Form.PageControl;
    // Hiding the shown page would move through the other pages and run their page change (access code).
    const QSignalBlocker blockPages(tabs);
    for (QWidget *tab : {Form.TabSheet1, Form.TabSheet2, Form.TabSheet3, Form.TabSheet4, Form.TabSheet5,
                         Form.TabSheet6, Form.TabSheet7, Form.Tab_Firmware})
        tabs->setTabVisible(tabs->indexOf(tab), false);
    tabs->setTabVisible(tabs->indexOf(Form.Tab_AutoID), true);
    tabs->setCurrentWidget(Form.Tab_AutoID);
    // Clearing the mode selection is done with its signals blocked, so its change handler does not
    // run.
    const QSignalBlocker block(Form.Combo_SelectMode);
    Form.Combo_SelectMode->setCurrentIndex(-1);
}

// Every row is cleared; the first count rows are shown with IDs 1..count filled in, the rest are
// hidden, so a count of 0 or less hides all of them.
void AutoIdPage::layoutRows(int count) {
    for (int i = 0; i < Rows; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const bool shown = i < count;
        InputSN[k]->clear();
        InputID[k]->clear();
        InputSN[k]->setVisible(shown);
        InputID[k]->setVisible(shown);
        Check[k]->setVisible(shown);
        if (shown) {
            InputID[k]->setText(QString::number(i + 1));
            Check[k]->setText(QStringLiteral("..."));
        }
    }
}

void AutoIdPage::Edit_AutoID_InvNumKeyDown() {
    // Enter runs the scan even while its button is disabled, but never inside a running step.
    Btn_AutoID_ScanInvClick();
}

void AutoIdPage::Btn_AutoID_ScanInvClick() {
    if (!portFree())
        return;
    // The window closes once the scan has ended: a close ends it with the cycle under way.
    bool closeAsked = false;
    const LineBusyScope scope(Form, {}, [&closeAsked] { closeAsked = true; });
    Btn_AutoID_ScanInv->setEnabled(false);
    Btn_AutoID_SetID->setEnabled(false);
    Btn_AutoID_SetCountry->setEnabled(false);
    // The expected count sets how many rows are prepared and when the broadcast rounds may stop
    // early.
    const int expected = SafeStrToInt(Edit_AutoID_InvNum->text());
    layoutRows(expected);
    setStatus(QStringLiteral("Scanning"), StatusBlue);
    // Lets the status and the rows paint before the scan blocks on the bus.
    appClock().processEvents();

    // The tables are cleared once before the rounds, and AutoIdCount is compared after each round.
    Bus.ClearAutoIdTables();
    for (int cycle = 0; cycle < ScanCycles; ++cycle) {
        // A send error or a collect result of -1 ends the scan with only the scan button enabled
        // again; the LineBusyScope still releases the line.
        if (Bus.SendAutoIdBroadcast() != 0 || Bus.CollectAutoIdReplies() == -1) {
            dialogs().message(QStringLiteral("COM Error"));
            Btn_AutoID_ScanInv->setEnabled(true);
            return;
        }
        if (Bus.AutoIdCount >= expected || closeAsked)
            break;
    }

    // The rows are laid out again for the count found, which also refills their IDs 1..n, and
    // serials are shown only for rows that exist.
    layoutRows(Bus.AutoIdCount);
    for (int i = 0; i < Bus.AutoIdCount && i < Rows; ++i)
        InputSN[static_cast<std::size_t>(i)]->setText(
            shownSerial(Bus.AutoIdSerials[static_cast<std::size_t>(i)]));
    // Fewer devices than expected leaves Set ID disabled; as many or more enables it.
    if (Bus.AutoIdCount < expected) {
        setStatus(QStringLiteral("Warning - Inverter Number"), StatusRed);
    } else {
        setStatus(QStringLiteral("Next Step - Set Inverter ID"), StatusBlue);
        Btn_AutoID_SetID->setEnabled(true);
    }
    Btn_AutoID_ScanInv->setEnabled(true);
}

void AutoIdPage::Btn_AutoID_SetIDClick() {
    if (!portFree())
        return;
    const LineBusyScope scope(Form);
    Btn_AutoID_SetID->setEnabled(false);
    // Capped at Rows, since only that many ID fields exist.
    const int expected = std::min(SafeStrToInt(Edit_AutoID_InvNum->text()), Rows);
    setStatus(QStringLiteral("Set ID"), StatusBlue);

    std::array<bool, LastNewId + 1> taken{};
    for (int i = 0; i < expected; ++i) {
        const int id = SafeStrToInt(InputID[static_cast<std::size_t>(i)]->text());
        // Two devices given one ID could never be told apart again: such a list is refused as a whole.
        if (id < FirstNewId || id > LastNewId || taken[static_cast<std::size_t>(id)]) {
            setStatus(QStringLiteral("Error - Inv ID"), StatusRed);
            return;
        }
        taken[static_cast<std::size_t>(id)] = true;
        // IDs are written into the bus table as they pass the check, before the whole list is
        // known to be good.
        Bus.AutoIdNewIds[static_cast<std::size_t>(i)] = id;
    }

    // A result of 1 from AssignAutoIds ends the step as an RS485 error with Set disabled.
    if (Bus.AssignAutoIds() == 1) {
        setStatus(QStringLiteral("Error - RS485"), StatusRed);
        Btn_AutoID_SetCountry->setEnabled(false);
        return;
    }
    int acknowledged = 0;
    for (int i = 0; i < expected; ++i) {
        QLabel *check = Check[static_cast<std::size_t>(i)];
        // Each shown row gets OK or Error from its AutoIdDone entry, coloured to match.
        const bool ok = Bus.AutoIdDone[static_cast<std::size_t>(i)] == 1;
        acknowledged += ok ? 1 : 0;
        check->setText(ok ? QStringLiteral("OK") : QStringLiteral("Error"));
        paint(check, ok ? StatusBlue : StatusRed);
    }
    // No device took its ID: there is nothing to set a country on, and nothing completed.
    if (acknowledged == 0) {
        setStatus(QStringLiteral("Error - Set ID"), StatusRed);
        Btn_AutoID_SetCountry->setEnabled(false);
        Btn_AutoID_SetID->setEnabled(true);
        return;
    }
    setStatus(QStringLiteral("Completed - Set ID"), StatusBlue);
    // Waits a second before the devices are addressed under their new IDs.
    appClock().sleepMs(1000);
    if (BuildLogicCountryList() == 1) {
        dialogs().message(QStringLiteral("Error - Load Logic Country Mask"));
        Btn_AutoID_SetCountry->setEnabled(false);
        return;
    }
    Btn_AutoID_SetCountry->setEnabled(true);
}

int AutoIdPage::BuildLogicCountryList() {
    // The first device that takes a country gives the mask; rows without a device that took its ID are
    // no device at all (slave 0 would be a broadcast).
    int maskFrom = 0;
    for (int i = 0; i < Rows; ++i) {
        const int id = Bus.AutoIdNewIds[static_cast<std::size_t>(i)];
        if (Bus.AutoIdDone[static_cast<std::size_t>(i)] != 1 || id == 0)
            continue;
        // maskFrom starts as the first device that took its ID and is replaced by the first one
        // whose country state is not CountryNeedsNoSetting, which also ends the search; if every
        // device holds that word, the first acknowledged one gives the mask.
        maskFrom = maskFrom == 0 ? id : maskFrom;
        Bus.CurrentSlaveId = static_cast<std::uint8_t>(id);
        if (Bus.Request(CountryStateRegister, 1, 3) == 1)
            return 1;
        if (Bus.ReplyOk(3) && Bus.Word(0) != CountryNeedsNoSetting) {
            maskFrom = id;
            break;
        }
    }
    // No device took its ID, so there is nobody to read the mask from.
    if (maskFrom == 0)
        return 1;
    Bus.CurrentSlaveId = static_cast<std::uint8_t>(maskFrom);
    // The availability words are read with function 4, unlike the function 3 reads of the country
    // state.
    if (Bus.Request(AvailabilityRegister, AvailabilityWords, 4) == 1 || !Bus.ReplyOk(4))
        return 1;
    // Bit b of word j becomes flag 16 * j + b, least significant bit first; e.g. bit 3 of word 1
    // is flag 19.
    for (int j = 0; j < AvailabilityWords; ++j) {
        const std::uint16_t word = Bus.Word(j);
        for (int b = 0; b < 16; ++b)
            CountryAvailability[static_cast<std::size_t>(16 * j + b)] = (word >> b) & 1;
    }
    // Its result is not checked; a file that cannot be read leaves "NONE" in the first name, which
    // Set tests.
    LoadLogicIdList(QStringLiteral("LogicCountry"));

    std::vector<QString> offered;
    // offered keeps, in order, the names of at least two characters before "END", the same filter
    // LogicLineIndex was built with, so offered[i] and LogicLineIndex[i] refer to the same file
    // line.
    for (const QString &entry : LogicCountryNames) {
        // A closing "END" line ends the list, with or without its line feed.
        if (withoutLineEnd(entry) == QLatin1String("END"))
            break;
        if (entry.size() >= 2)
            offered.push_back(entry);
    }
    for (QString &name : AutoIdCountryNames)
        name.clear();
    int k = 0;
    // Orders the names by the low byte of their first character, from '0' (48) to 'y' (121),
    // keeping file order within each character; names starting with anything else are not offered.
    // E.g. "Brazil" and "Austria" come out as Austria, Brazil.
    for (int c = 48; c <= 121; ++c) {
        for (std::size_t i = 0; i < offered.size(); ++i) {
            if ((offered[i].at(0).unicode() & 0xFF) != c)
                continue;
            // The name is stored without its LF, and its code is the line's 0-based number in the
            // LogicID file.
            AutoIdCountryNames[static_cast<std::size_t>(k)] = withoutLineEnd(offered[i]);
            AutoIdCountryCodes[static_cast<std::size_t>(k)] = LogicLineIndex[i];
            ++k;
        }
    }
    // The combo is refilled with its signals blocked and left without a selection, so a country
    // must be chosen before Set does anything.
    const QSignalBlocker block(Combo_AutoID_SetCountry);
    Combo_AutoID_SetCountry->clear();
    for (int i = 0; i < k; ++i)
        Combo_AutoID_SetCountry->addItem(AutoIdCountryNames[static_cast<std::size_t>(i)]);
    Combo_AutoID_SetCountry->setCurrentIndex(-1);
    return 0;
}

int AutoIdPage::LoadLogicIdList(const QString &folder) {
    for (QString &name : LogicCountryNames)
        name.clear();
    LogicLineIndex.fill(0);
    // The path is resolved against the current working directory, not the program's folder.
    const QString path =
        QDir::current().filePath(folder + QStringLiteral("/LogicID") + QLatin1String(ConfigFileExtension));
    QByteArray bytes;
    QString reason;
    bool missing = false;
    // A missing file fails quietly, any other read failure is shown; both leave "NONE" as the
    // first name, marking that there is no table.
    if (!ReadRegularFile(path, ConfigFileLimit, bytes, reason, &missing)) {
        if (!missing)
            dialogs().message(UnableToRead(path, reason));
        LogicCountryNames[0] = QStringLiteral("NONE");
        return 0;
    }
    const std::vector<QByteArray> lines = logicLines(bytes);
    std::size_t indexed = 0;
    // Only lines whose availability flag is 1 get a name; the others stay empty and are left out
    // of LogicLineIndex. E.g. flags 0 and 2 set over lines "AT", "BE", "CH" give names at 0 and 2
    // and index {0, 2}.
    for (std::size_t i = 0; i < lines.size() && i < LogicCountryNames.size(); ++i) {
        if (i < CountryAvailability.size() && CountryAvailability[i] == 1)
            LogicCountryNames[i] = QString::fromUtf8(lines[i]);
        if (LogicCountryNames[i].size() >= 2)
            LogicLineIndex[indexed++] = static_cast<std::int32_t>(i);
    }
    return 0;
}

void AutoIdPage::Btn_AutoID_SetCountryClick() {
    if (!portFree())
        return;
    const bool noTable = LogicCountryNames[0] == QLatin1String("NONE");
    const int chosen = Combo_AutoID_SetCountry->currentIndex();
    // No country chosen: there is no code to write, and nothing is touched.
    if (!noTable && (chosen < 0 || chosen >= Combo_AutoID_SetCountry->count()))
        return;
    const LineBusyScope scope(Form);
    Btn_AutoID_SetCountry->setEnabled(false);
    // Every row starts as done, so rows without a valid ID and devices that hold
    // CountryNeedsNoSetting count as done.
    AutoIdCountryDone.fill(1);

    if (noTable) {
        dialogs().message(QStringLiteral("Error - No Country table!"));
    } else {
        const std::int32_t code = AutoIdCountryCodes[static_cast<std::size_t>(chosen)];
        for (int i = 0; i < Rows; ++i) {
            const int id = Bus.AutoIdNewIds[static_cast<std::size_t>(i)];
            if (id < FirstNewId || id > LastNewId)
                continue;
            Bus.CurrentSlaveId = static_cast<std::uint8_t>(id);
            // A clock sync that does not end in ClockSyncDone is reported, but the country is
            // still set on that device.
            if (Bus.SyncDeviceClock() != Modbus::ClockSyncDone)
                dialogs().message(QStringLiteral("Sync Clock Fail"));
            Bus.Request(CountryStateRegister, 1, 3);
            if (Bus.ReplyOk(3) && Bus.Word(0) == CountryNeedsNoSetting)
                continue;
            // The code is written with function 6, given 250 ms, and read back with function 3;
            // the row is done only when the read-back equals the code.
            Bus.Request(CountryCodeRegister, static_cast<std::uint16_t>(code), 6);
            appClock().sleepMs(250);
            Bus.Request(CountryCodeRegister, 1, 3);
            AutoIdCountryDone[static_cast<std::size_t>(i)] =
                Bus.ReplyOk(3) && Bus.Word(0) == static_cast<std::uint16_t>(code) ? 1 : 0;
        }
        bool allDone = true;
        const QString name = AutoIdCountryNames[static_cast<std::size_t>(chosen)];
        // Every row's check label is overwritten with the country name or "Error", and a single
        // Error makes the whole step fail.
        for (int i = 0; i < Rows; ++i) {
            const bool done = AutoIdCountryDone[static_cast<std::size_t>(i)] == 1;
            Check[static_cast<std::size_t>(i)]->setText(done ? name : QStringLiteral("Error"));
            allDone = allDone && done;
        }
        if (allDone)
            setStatus(QStringLiteral("Completed - Set Country"), StatusBlue);
        else
            setStatus(QStringLiteral("Fail - Set Country"), StatusRed);
    }
    Btn_AutoID_SetCountry->setEnabled(true);
    // The selected slave goes back to 1 after the step, whichever device was addressed last.
    Bus.CurrentSlaveId = 1;
}

} // namespace hvn
