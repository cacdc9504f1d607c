/*
 * Drives the firmware page of the main window. It builds the page's controls, loads a HEX or BIN
 * image into the image grid and meta labels, lists the devices on a serial line with their
 * versions and ticks, and starts a run. Shared state sits in Tool, which holds the device tables
 * indexed by ID, the decoded Meta, the link and the port, and in HexGrid. Loads and runs hold the
 * line through LineBusyScope, which keeps the poll loop and the page's controls out. A visit
 * starts with Image_FirmwareClick, then a load through LoadFirmwareFile, then
 * Btn_UpgradeStartClick; the run reports back through this page and runHost, and each run needs a
 * new load.
 */
#include "upgrade/upgrade_page.h"

#include "layout/page_window.h"
#include "layout/port_takeover.h"
#include "link/convert.h"
#include "link/modbus.h"
#include "panels/picture_button.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "upgrade/device_procedure.h"
#include "upgrade/device_query.h"
#include "upgrade/meta_block.h"
#include "upgrade/upgrade_run.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace hvn {

namespace {

// A device reporting software major 255 can never be ticked.
constexpr int SoftwareUnselectable = 255;
constexpr int SerialLength = 16;
constexpr int ModelLength = 10;
// A zero delay retries the load click on the next pass of the event loop.
constexpr int LoadRetryMs = 0;
// The item data role that says whether a row's tick is painted.
constexpr int TickedRole = Qt::UserRole + 1;
constexpr int ImageColumnWidth = 25;
// The pattern matches .hex and .bin names in any letter case.
const QString FileFilter = QStringLiteral("*.hex;*.bin (*.[hH][eE][xX] *.[bB][iI][nN])");

struct Column {
    const char *Header;
    int Width;
};
// Columns 0 and 3 keep the designed width and have no header.
constexpr Column Columns[UpgradePage::GridColumns] = {{"", 30},
                                                      {"", 30},
                                                      {"ID", 30},
                                                      {"", 30},
                                                      {"Mode", 50},
                                                      {"Model Name", 90},
                                                      {"Serial Number", 105},
                                                      {"Product ID", 70},
                                                      {"Boot SW", 45},
                                                      {"HW", 40},
                                                      {"SW", 40}};

// Device IDs index the tables directly, so callers keep id within 1 to DeviceTableSize - 1.
std::size_t at(int id) {
    return static_cast<std::size_t>(id);
}

QString versionText(const VersionPair &v) {
    if (v.Major == upgradeTool::UnknownVersion)
        return QStringLiteral("??");
    // The same two-digit minor as the meta texts: 3 and 7 give "3.07".
    return QStringLiteral("%1.%2%3").arg(v.Major).arg(v.Minor / 10).arg(v.Minor % 10);
}

QString fixedText(const char *text) {
    return text[0] ? QString::fromLatin1(text) : QStringLiteral("??");
}

// The tick of a chosen device, painted over the tick column.
QPixmap tickPicture(int width, int height) {
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 150, 0), 4));
    // The two strokes of the tick run from 15%/55% down to 42%/82%, then up to 88%/18% of the
    // picture.
    p.drawLine(QPointF(width * 0.15, height * 0.55), QPointF(width * 0.42, height * 0.82));
    p.drawLine(QPointF(width * 0.42, height * 0.82), QPointF(width * 0.88, height * 0.18));
    return picture;
}

class TickDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // Row 0 is the caption row, so its tick cell always shows a tick as the column heading,
        // drawn 2 pixels further right.
        const bool header = index.row() == 0 && index.column() == UpgradePage::TickColumn;
        if (header || index.data(TickedRole).toBool())
            painter->drawPixmap(option.rect.topLeft() + QPoint(header ? 5 : 3, 2), Tick);
    }

private:
    QPixmap Tick = tickPicture(24, 24);
};

// The width the cells of a column need to show their texts whole (the view's own measure).
int cellsWidth(const QTableView *grid, int column) {
    // sizeHintForColumn is protected in QTableView but public in QAbstractItemView, which is why
    // the call goes through the base class.
    return static_cast<const QAbstractItemView *>(grid)->sizeHintForColumn(column);
}

// A device list column as wide as its texts need, never narrower than designed.
void fitDeviceColumn(QTableWidget *grid, int column) {
    grid->setColumnWidth(column, std::max(Columns[column].Width, cellsWidth(grid, column)));
}

// The image grid's columns as wide as their header and cells need (never narrower than designed): the
// row numbers and addresses, and the byte columns whose headers count up to the row width.
void fitImageColumns(QTableView *grid) {
    const int columns = grid->model()->columnCount();
    // Every byte cell holds two hexadecimal digits: one column's measure serves them all.
    const int bytes = columns > 2 ? cellsWidth(grid, 2) : 0;
    for (int c = 0; c < columns; ++c) {
        const int cells = c < 2 ? cellsWidth(grid, c) : bytes;
        grid->setColumnWidth(
            c, std::max({ImageColumnWidth, cells, grid->horizontalHeader()->sectionSizeHint(c)}));
    }
}

// An item is made on first use, enabled and selectable but not editable. Later calls return the
// same item.
QTableWidgetItem *cell(QTableWidget *grid, int row, int column) {
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setTextAlignment(Qt::AlignCenter);
        grid->setItem(row, column, item);
    }
    return item;
}

} // namespace

// The main window's widget is the parent, so the page lives as long as that window. The result
// dialog is made once here and kept.
UpgradePage::UpgradePage(UpgradePageHost host) : QObject(host.Window->widget()), Host(std::move(host)) {
    setObjectName(QStringLiteral("UpgradePage"));
    Form_Message = new TForm_Message(window().widget());
    Tool.Link = Host.Bus;
    buildControls();
    if (Host.Image_Firmware)
        connect(Host.Image_Firmware, &PictureButton::clicked, this, &UpgradePage::Image_FirmwareClick);
    connect(Btn_LoadHEX, &QPushButton::clicked, this, &UpgradePage::Btn_LoadHEXClick);
    connect(Btn_UpgradeStart, &QPushButton::clicked, this, &UpgradePage::Btn_UpgradeStartClick);
    connect(Grid_Dev, &QTableWidget::cellDoubleClicked, this, &UpgradePage::Grid_DevDblClick);
    // Files dropped on the main window come here. LoadDroppedHexFile ignores them unless the page
    // is open.
    window().Hooks.LoadDroppedHexFile = [this](const QString &path) { LoadDroppedHexFile(path); };
}

UpgradePage *InstallUpgradePage(UpgradePageHost host) {
    return new UpgradePage(std::move(host));
}

void UpgradePage::buildControls() {
    QWidget *tab = window().Tab_Firmware;
    auto *page = new QVBoxLayout(tab);

    auto *fileRow = new QHBoxLayout;
    Btn_LoadHEX = new QPushButton(QStringLiteral("HEX"), tab);
    Btn_LoadHEX->setObjectName(QStringLiteral("Btn_LoadHEX"));
    Btn_LoadHEX->setToolTip(QStringLiteral("Open Hex File"));
    fileRow->addWidget(Btn_LoadHEX);
    Edit_HEXPath = new QLineEdit(tab);
    Edit_HEXPath->setObjectName(QStringLiteral("Edit_HEXPath"));
    Edit_HEXPath->setReadOnly(true);
    fileRow->addWidget(Edit_HEXPath, 1);
    Btn_UpgradeStart = new QPushButton(QStringLiteral("Upgrade"), tab);
    Btn_UpgradeStart->setObjectName(QStringLiteral("Btn_UpgradeStart"));
    Btn_UpgradeStart->setToolTip(QStringLiteral("Begin to Upgrade"));
    Btn_UpgradeStart->setEnabled(false);
    fileRow->addWidget(Btn_UpgradeStart);
    page->addLayout(fileRow);

    auto *meta = new QGroupBox(QStringLiteral("Meta"), tab);
    auto *metaGrid = new QGridLayout(meta);
    int k = 0;
    for (const char *name : MetaTextLabels) {
        QWidget *value = nullptr;
        if (QLatin1String(name) == QLatin1String("Combo_Delay")) {
            Combo_Delay = new QComboBox(meta);
            Combo_Delay->setEditable(true);
            for (int ms = 100; ms <= 300; ms += 10)
                Combo_Delay->addItem(QString::number(ms));
            value = Combo_Delay;
        } else {
            auto *label = new QLabel(QStringLiteral("??"), meta);
            label->setTextFormat(Qt::PlainText);
            value = label;
        }
        value->setObjectName(QLatin1String(name));
        // The caption drops the first two characters of the object name, so "L_PRODUCTID" shows
        // "PRODUCTID". There are four entries per row: entry 5 goes to row 1, grid columns 2 and
        // 3.
        metaGrid->addWidget(new QLabel(QString::fromLatin1(name + 2), meta), k / 4, (k % 4) * 2);
        metaGrid->addWidget(value, k / 4, (k % 4) * 2 + 1);
        ++k;
    }
    page->addWidget(meta);

    Grid_HEX = new QTableView(tab);
    Grid_HEX->setObjectName(QStringLiteral("Grid_HEX"));
    Grid_HEX->setModel(&HexGrid);
    Grid_HEX->horizontalHeader()->setDefaultSectionSize(ImageColumnWidth);
    // A new image can change the column count, so the columns are fitted again after each model
    // reset.
    connect(&HexGrid, &QAbstractItemModel::modelReset, this, [this] { fitImageColumns(Grid_HEX); });
    fitImageColumns(Grid_HEX);
    page->addWidget(Grid_HEX, 1);

    // The grid starts with one row, the caption row. The headers are hidden because row 0 carries
    // the captions.
    Grid_Dev = new QTableWidget(1, GridColumns, tab);
    Grid_Dev->setObjectName(QStringLiteral("Grid_Dev"));
    Grid_Dev->horizontalHeader()->hide();
    Grid_Dev->verticalHeader()->hide();
    Grid_Dev->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Dev->setItemDelegate(new TickDelegate(Grid_Dev));
    QFont bold = Grid_Dev->font();
    bold.setBold(true);
    Grid_Dev->setFont(bold);
    QPalette blue = Grid_Dev->palette();
    blue.setColor(QPalette::Text, Qt::blue);
    Grid_Dev->setPalette(blue);
    for (int c = 0; c < GridColumns; ++c)
        Grid_Dev->setColumnWidth(c, 30);
    page->addWidget(Grid_Dev, 1);

    ProgressBar = new QProgressBar(tab);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    page->addWidget(ProgressBar);
    List_UpgradeEvent = new QTextEdit(tab);
    List_UpgradeEvent->setObjectName(QStringLiteral("List_UpgradeEvent"));
    List_UpgradeEvent->setReadOnly(true);
    page->addWidget(List_UpgradeEvent, 1);
    // Log is replaced by a box bound to the text edit, so any lines it held before are dropped.
    Log = UpgradeLogBox(List_UpgradeEvent);
}

std::vector<QWidget *> UpgradePage::pageControls() const {
    // These controls are disabled while a LineBusyScope holds the line.
    return {Btn_LoadHEX, Btn_UpgradeStart, Combo_Delay, Host.Image_DataLog};
}

bool UpgradePage::connectionOpen() const {
    // Shows the connect prompt itself, so callers only return.
    if (window().connected())
        return true;
    dialogs().message(QStringLiteral("Please Connect to Inverters first"));
    return false;
}

bool UpgradePage::busy() const {
    return window().LineBusy > 0;
}

bool UpgradePage::pageOpen() const {
    const QTabWidget *tabs = window().PageControl;
    // True only after a visit was entered, and only while the firmware tab is current and visible.
    return Entered && tabs && tabs->currentWidget() == window().Tab_Firmware &&
           tabs->isTabVisible(tabs->indexOf(window().Tab_Firmware));
}

void UpgradePage::Image_FirmwareClick() {
    if (!window().connected()) {
        dialogs().message(QStringLiteral("Please Connect to Inverters first"));
        return;
    }
    TakeLine(window());
    QTabWidget *tabs = window().PageControl;
    // Hiding the shown page would move through the other pages and run their page change (access code).
    const QSignalBlocker blockPages(tabs);
    for (QWidget *tab : {window().TabSheet1, window().TabSheet2, window().TabSheet3, window().TabSheet4,
                         window().TabSheet5, window().TabSheet6, window().TabSheet7, window().Tab_AutoID})
        tabs->setTabVisible(tabs->indexOf(tab), false);
    tabs->setTabVisible(tabs->indexOf(window().Tab_Firmware), true);
    tabs->setCurrentWidget(window().Tab_Firmware);
    {
        const QSignalBlocker block(window().Combo_SelectMode);
        // Clears the mode combo without running its change handler.
        window().Combo_SelectMode->setCurrentIndex(-1);
    }
    Tool.Link = Host.Bus;
    Tool.Port = bus().Port;
    Entered = true;
    // The listing grid shows for serial and hides for TCP. Other transport modes leave it as it
    // was.
    if (bus().TransportMode == TransportSerial)
        Grid_Dev->show();
    else if (bus().TransportMode == TransportTcp)
        Grid_Dev->hide();
    // Every visit needs a load, and so a new listing, before a run.
    Btn_UpgradeStart->setEnabled(false);
}

void UpgradePage::Btn_LoadHEXClick() {
    if (!connectionOpen())
        return;
    // The poll loop may still be inside a transaction: the click is taken once the loop has ended.
    if (!LineFree(window())) {
        // Only one retry is queued at a time, and none while a load or run holds the line. The
        // retry waits only for the poll loop to finish.
        if (!LoadWaiting && !busy()) {
            LoadWaiting = true;
            QTimer::singleShot(LoadRetryMs, this, [this] {
                LoadWaiting = false;
                Btn_LoadHEXClick();
            });
        }
        return;
    }
    // The dialog opens in the folder of the path last shown.
    const QString folder = QFileInfo(Edit_HEXPath->text()).absolutePath();
    const QString path = dialogs().openFile(QStringLiteral("Open Hex File"), folder, FileFilter);
    if (path.isEmpty()) {
        // A cancel also disables Upgrade.
        Btn_UpgradeStart->setEnabled(false);
        return;
    }
    Edit_HEXPath->setText(QFileInfo(path).absoluteFilePath());
    int result = -1;
    {
        const LineBusyScope scope(window(), pageControls());
        // Loads from the button scan IDs first; dropped files do not.
        result = LoadFirmwareFile(true);
    }
    // -1 (no connection) leaves the button as it is, 0 enables it, and any other result disables
    // it.
    if (result >= 0)
        Btn_UpgradeStart->setEnabled(result == 0);
}

void UpgradePage::LoadDroppedHexFile(const QString &path) {
    // Drops that arrive off the page, while the line is held or without a connection are ignored
    // and not retried.
    if (!pageOpen() || !LineFree(window()) || !connectionOpen())
        return;
    Edit_HEXPath->setText(path);
    int result = -1;
    {
        const LineBusyScope scope(window(), pageControls());
        result = LoadFirmwareFile();
    }
    if (result >= 0)
        Btn_UpgradeStart->setEnabled(result == 0);
}

int UpgradePage::LoadFirmwareFile(bool scanIds) {
    const QString path = Edit_HEXPath->text();
    const bool bin = IsBinFileName(path);
    const bool serial = bus().TransportMode == TransportSerial;
    const ImageLogs logs{[this](const QString &line) { LogLineRed(Log, line); },
                         [this](const QString &line) { bus().host().appendLogLine(line); },
                         [](const QString &text) { dialogs().message(text); },
                         [this](const QString &line) { LogLine(Log, line); }};
    const auto scan = [&] {
        if (scanIds && Host.ScanIds && bus().TransportMode != TransportTcp)
            Host.ScanIds();
    };
    if (!connectionOpen())
        return -1;
    // The image grid and the meta labels are cleared first. processEvents then lets them repaint
    // before the long work.
    upgradeTool::ResetUpgradePage(HexGrid);
    showMeta({});
    appClock().processEvents();
    // Scanning and listing the line takes long: a HEX file without a meta block is refused before.
    if (!bin && serial && Tool.FindHexMetaBlock(path, logs) != 0)
        return 1;
    scan();
    Tool.Link = Host.Bus;
    Tool.Port = bus().Port;
    if (bin) {
        // Bootloader frames reach a device only on the RS-485 line.
        if (bus().TransportMode != TransportSerial) {
            LogLineRed(Log, QStringLiteral("BIN images are programmed on the RS-485 line only"));
            HexImage none;
            // An empty image is handed to ForgetImage and the rows are cleared, so no earlier
            // image stays loaded.
            Tool.ForgetImage(none);
            HexGrid.clearRows();
            dialogs().message(QStringLiteral("Error - Load BIN File"));
            return 1;
        }
        const int result = Tool.LoadImageFile(path, HexGrid, logs);
        if (result == 0)
            showMeta(MetaBlockTexts(Tool.Meta));
        return result;
    }
    // On radio transport a HEX load returns 0 without loading the image or listing devices.
    if (bus().TransportMode == TransportRadio)
        return 0;
    if (serial) {
        // The serial order is: copy the scan tables, empty the list, query boot modes, load the
        // image, then read device info.
        CopyScanTables();
        clearDeviceList();
        QueryBootModes(Tool, Log, Host.WaitScale);
    }
    if (Tool.LoadImageFile(path, HexGrid, logs) != 0)
        return 1;
    showMeta(MetaBlockTexts(Tool.Meta));
    appClock().processEvents();
    if (serial) {
        clearDeviceList();
        // Runs after the image load, so Meta.Processor decides which version columns are shown.
        ReadDeviceInfo(Tool, Log, Host.WaitScale);
        FillDeviceGrid();
        PreselectDevices();
        refreshMarks();
        if (Host.LogGridRows)
            Host.LogGridRows(Grid_Dev, Log);
    }
    return 0;
}

// Empty texts empty the labels, as before every load.
void UpgradePage::showMeta(const QStringList &texts) {
    // Labels and the combo are looked up by object name anywhere in the main window. A name that
    // is not found is skipped.
    int k = 0;
    for (const char *name : MetaTextLabels) {
        const QString text = k < texts.size() ? texts.at(k) : QString();
        ++k;
        if (auto *label = window().widget()->findChild<QLabel *>(QLatin1String(name)))
            label->setText(text);
        else if (auto *combo = window().widget()->findChild<QComboBox *>(QLatin1String(name)))
            combo->setEditText(text);
    }
}

int UpgradePage::CopyScanTables() {
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const std::size_t i = at(id);
        // Only the low byte of FoundIds is kept. An entry equal to its own index marks a listed
        // device, as FillDeviceGrid checks.
        Tool.DeviceIds[i] = static_cast<std::uint8_t>(bus().FoundIds[i] & 0xFF);
        Tool.BaudCodes[i] = bus().BaudCodeById[i];
        Tool.GridRows[i] = 0;
        // Each device starts as running its application, unticked, not programmed and with step
        // OK.
        Tool.AppRunning[i] = 1;
        Tool.Selected[i] = 0;
        Tool.StepOk[i] = 1;
        Tool.Programmed[i] = 0;
        Tool.BootVersions[i] = 2;
        // A 0 at index 16 and at index 10 ends the serial and model texts at their fixed lengths.
        Tool.SerialNumbers[i][SerialLength] = 0;
        Tool.ModelNames[i][ModelLength] = 0;
        ConfirmedModes[i].clear();
    }
    return 0;
}

void UpgradePage::clearDeviceList() {
    Grid_Dev->setRowCount(1);
    ProgressBar->setValue(0);
    appClock().processEvents();
}

int UpgradePage::FillDeviceGrid() {
    for (int c = 0; c < GridColumns; ++c) {
        Grid_Dev->setColumnWidth(c, Columns[c].Width);
        cell(Grid_Dev, 0, c)->setText(QString::fromLatin1(Columns[c].Header));
    }
    // The processor from the meta is clamped into the table range, so an undecoded or out-of-range
    // value still picks a column.
    const auto p =
        static_cast<std::size_t>(std::clamp(Tool.Meta.Processor, 0, upgradeTool::ProcessorCount - 1));
    int r = 1;
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const std::size_t i = at(id);
        if (Tool.DeviceIds[i] != id)
            continue;
        Tool.GridRows[i] = r;
        // The row count grows one row at a time, so row r exists before its cells are set.
        Grid_Dev->setRowCount(r + 1);
        const QString texts[GridColumns] = {
            QString::number(r),
            QString(),
            QStringLiteral(" %1").arg(id),
            QString(),
            shownMode(id),
            fixedText(Tool.ModelNames[i].data()),
            fixedText(Tool.SerialNumbers[i].data()),
            Tool.ProductIdKnown[i] ? QString::number(Tool.ProductIds[i]) : QStringLiteral("??"),
            QStringLiteral("V") + HexDigits(Tool.BootVersions[i] & 0xFF, 2),
            versionText(Tool.HwVersions[i][p]),
            versionText(Tool.SwVersions[i][p]),
        };
        for (int c = 0; c < GridColumns; ++c)
            cell(Grid_Dev, r, c)->setText(texts[c]);
        ++r;
    }
    // Sets the count to exactly the rows filled, which drops trailing rows when a refill from a
    // run lists fewer devices.
    Grid_Dev->setRowCount(r);
    for (int c = 0; c < GridColumns; ++c)
        fitDeviceColumn(Grid_Dev, c);
    refreshMarks();
    return 0;
}

QString UpgradePage::shownMode(int id) const {
    // A mode confirmed through setDeviceCell wins over the boot query's result.
    const QString &confirmed = ConfirmedModes[at(id)];
    if (!confirmed.isEmpty())
        return confirmed;
    return Tool.AppRunning[at(id)] == 1 ? QStringLiteral("Normal") : QStringLiteral("Boot");
}

bool UpgradePage::selectable(int id) const {
    const std::size_t i = at(id);
    const int p = Tool.Meta.Processor;
    // Needs a valid processor index and a known product ID, then a software major that is neither
    // 255 nor unknown.
    if (p < 0 || p >= upgradeTool::ProcessorCount || !Tool.ProductIdKnown[i])
        return false;
    const VersionPair sw = Tool.SwVersions[i][static_cast<std::size_t>(p)];
    return sw.Major != SoftwareUnselectable && sw.Major != upgradeTool::UnknownVersion;
}

int UpgradePage::PreselectDevices() {
    UpgradeProcedure check(Tool, HexGrid.image(), Log, *this, Host.WaitScale);
    // Versions are compared as major * 100 + minor: image 2.05 gives 205 against a device's 1.99
    // at 199.
    const int image = Tool.Meta.SwMajor * 100 + Tool.Meta.SwMinor;
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const std::size_t i = at(id);
        if (Tool.DeviceIds[i] != id || !selectable(id))
            continue;
        const VersionPair sw = Tool.SwVersions[i][static_cast<std::size_t>(Tool.Meta.Processor)];
        const int device = sw.Major * 100 + sw.Minor;
        const bool fits = check.CheckDevice(id) == 0;
        // Older software that passes CheckDevice is ticked. Otherwise only a device already in its
        // bootloader that fits is ticked.
        if (device < image && fits) {
            Tool.Selected[i] = 1;
            // A device reporting software 0.00 counts as sitting in its bootloader.
            if (device == 0)
                Tool.AppRunning[i] = 0;
        } else {
            Tool.Selected[i] = Tool.AppRunning[i] == 0 && fits ? 1 : 0;
        }
    }
    refreshMarks();
    return 0;
}

int UpgradePage::ToggleSelection(int row) {
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const std::size_t i = at(id);
        // Finds the device by its grid row. A device that cannot be selected keeps its tick as it
        // is.
        if (Tool.GridRows[i] != row)
            continue;
        if (selectable(id))
            Tool.Selected[i] = Tool.Selected[i] ? 0 : 1;
        break;
    }
    refreshMarks();
    return 0;
}

void UpgradePage::Grid_DevDblClick(int row, int column) {
    // The ticks are what a run programs: they stay as they are while a listing or a run holds the line.
    if (busy() || column != TickColumn || row <= 0)
        return;
    ToggleSelection(row);
}

bool UpgradePage::ticked(int row) const {
    const QTableWidgetItem *item = Grid_Dev->item(row, TickColumn);
    return item && item->data(TickedRole).toBool();
}

void UpgradePage::refreshMarks() {
    // A meta with software 0.00 counts as not decoded, and then no ticks or SW colours are shown.
    const bool decoded = Tool.Meta.SwMajor != 0 || Tool.Meta.SwMinor != 0;
    for (int row = 1; row < Grid_Dev->rowCount(); ++row) {
        // All ticks and SW backgrounds are cleared first, so rows whose device no longer matches
        // lose them.
        cell(Grid_Dev, row, TickColumn)->setData(TickedRole, false);
        cell(Grid_Dev, row, SwColumn)->setData(Qt::BackgroundRole, QVariant());
    }
    if (!decoded)
        return;
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const std::size_t i = at(id);
        const int row = Tool.GridRows[i];
        if (row <= 0 || row >= Grid_Dev->rowCount())
            continue;
        QTableWidgetItem *sw = cell(Grid_Dev, row, SwColumn);
        const QString text = sw->text();
        // The SW cell is red for "0.00", green for "Done" and yellow for anything else.
        sw->setBackground(text == QLatin1String("0.00")   ? QColor(Qt::red)
                          : text == QLatin1String("Done") ? QColor(Qt::green)
                                                          : QColor(Qt::yellow));
        if (Tool.Selected[i])
            cell(Grid_Dev, row, TickColumn)->setData(TickedRole, true);
    }
    // The delegate paints from TickedRole, which a data change alone does not redraw, so the
    // viewport is updated.
    Grid_Dev->viewport()->update();
}

void UpgradePage::setProgress(int percent) {
    ProgressBar->setValue(percent);
}

void UpgradePage::setDeviceCell(int id, int column, const QString &text) {
    // IDs or columns out of range are ignored.
    if (id < 1 || id >= upgradeTool::DeviceTableSize || column < 0 || column >= GridColumns)
        return;
    if (column == ModeColumn)
        ConfirmedModes[at(id)] = text;
    const int row = Tool.GridRows[at(id)];
    if (row <= 0 || row >= Grid_Dev->rowCount())
        return;
    cell(Grid_Dev, row, column)->setText(text);
    // The column is fitted again for the new text, and the marks are refreshed because an SW text
    // can change the cell's colour.
    fitDeviceColumn(Grid_Dev, column);
    refreshMarks();
}

QString UpgradePage::saveLog() {
    // Without a ProgramDir callback the UpgradeLog folder is resolved against an empty directory
    // path.
    const QString dir = Host.ProgramDir ? Host.ProgramDir() : QString();
    const SavedLog saved = SaveUpgradeLogFile(dir, appClock().wallTime(), Log.lines());
    // SavedLogPath is emptied on failure, so the dialog then shows no log line.
    SavedLogPath = saved.Result == 0 ? saved.Path : QString();
    return saved.Result == 0 ? QString() : saved.Error;
}

void UpgradePage::Btn_UpgradeStartClick() {
    if (!connectionOpen() || !LineFree(window()))
        return;
    // Clears a stop request left over from an earlier run.
    Tool.StopRequested = 0;
    Tool.Link = Host.Bus;
    Tool.Port = bus().Port;
    UpgradeRunHost runHost;
    runHost.ShowResult = [this](UpgradeOutcome outcome) {
        // SavedLogPath is read when the result is shown, so it is the path saved during this run.
        Form_Message->ShowUpgradeResult(outcome, SavedLogPath);
    };
    runHost.SaveLog = [this] { return saveLog(); };
    runHost.EnableStart = [this](bool on) { Btn_UpgradeStart->setEnabled(on); };
    runHost.RefillGrid = [this] { FillDeviceGrid(); };
    {
        // Closing the window during a run stops it at its next block.
        const LineBusyScope scope(window(), pageControls(), [this] { Tool.StopRequested = 1; });
        UpgradeRun run(Tool, HexGrid.image(), Log, *this, runHost, dialogs(), Host.WaitScale);
        // The run gets the delay and the image path as their texts currently read.
        run.Btn_UpgradeStartClick(Combo_Delay->currentText(), Edit_HEXPath->text());
    }
    // Every run needs a new load.
    Btn_UpgradeStart->setEnabled(false);
}

} // namespace hvn
