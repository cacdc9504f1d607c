#pragma once
// The "Upgrade" page: it takes the open line from the poll loop, loads a HEX or BIN image, lists the
// devices on the RS-485 line with their bootloader, hardware and software versions, ticks those the
// image fits, and starts the run. Its steps run in its handlers while no poll loop runs.
#include "link/line_sink.h"
#include "upgrade/hex_image.h"
#include "upgrade/message_form.h"
#include "upgrade/upgrade_log.h"
#include "upgrade/upgrade_tool.h"
#include "upgrade/upgrade_view.h"

#include <QObject>
#include <QString>
#include <ctime>
#include <functional>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QTextEdit;

namespace hvn {

class Modbus;
class PageWindow;
class PictureButton;

// What the page uses of the window.
struct UpgradePageHost {
    PageWindow *Window = nullptr;
    Modbus *Bus = nullptr;
    PictureButton *Image_Firmware = nullptr;
    QWidget *Image_DataLog = nullptr;
    // The ID scan's button click (scans at once on a handed-over port).
    std::function<void()> ScanIds;
    // One log line per device row of the grid.
    std::function<void(const QTableWidget *, LineSink &)> LogGridRows;
    std::function<QString()> ProgramDir;
    // Scales every fixed wait of the bootloader steps (1 in the field).
    double WaitScale = 1.0;
};

class UpgradePage : public QObject, public UpgradeView {
    Q_OBJECT
public:
    // Grid_Dev columns.
    static constexpr int TickColumn = 1;
    static constexpr int ModeColumn = 4;
    static constexpr int SwColumn = 10;
    static constexpr int GridColumns = 11;

    explicit UpgradePage(UpgradePageHost host);

    void Image_FirmwareClick();
    void Btn_LoadHEXClick();
    // A dropped file whose name ends in "hex"; taken only while the page is open and idle.
    void LoadDroppedHexFile(const QString &path);
    // scanIds: the ID scan runs first (after the meta-block search of a HEX file on the line).
    int LoadFirmwareFile(bool scanIds = false);
    void Btn_UpgradeStartClick();
    void Grid_DevDblClick(int row, int column);

    // The device list (on the listed devices of the last ID scan).
    int CopyScanTables();
    int FillDeviceGrid();
    int PreselectDevices();
    int ToggleSelection(int row);

    // Scales the fixed waits of the bootloader steps (fast end-to-end runs).
    void setWaitScale(double scale) { Host.WaitScale = scale; }
    // True while a listing or a run holds the line.
    bool busy() const;
    // A connection is open; otherwise the technician is told to connect.
    bool connectionOpen() const;
    // Entered through its picture and shown.
    bool pageOpen() const;
    // The tick of the device shown in this grid row.
    bool ticked(int row) const;

    // UpgradeView
    void setProgress(int percent) override;
    void setDeviceCell(int id, int column, const QString &text) override;

    upgradeTool Tool;
    HexGridModel HexGrid;
    UpgradeLogBox Log;
    TForm_Message *Form_Message;

    QPushButton *Btn_LoadHEX;
    QLineEdit *Edit_HEXPath;
    QComboBox *Combo_Delay;
    QTableView *Grid_HEX;
    QTableWidget *Grid_Dev;
    QPushButton *Btn_UpgradeStart;
    QProgressBar *ProgressBar;
    QTextEdit *List_UpgradeEvent;

private:
    void buildControls();
    // Only the header row and no progress while the line is asked.
    void clearDeviceList();
    void showMeta(const QStringList &texts);
    void refreshMarks();
    bool selectable(int id) const;
    // "Normal" or "Boot": what a run confirmed last, else what the listing read.
    QString shownMode(int id) const;
    QString saveLog();
    // Where the last run's log went; empty when it was not saved.
    QString SavedLogPath;
    std::vector<QWidget *> pageControls() const;
    PageWindow &window() const { return *Host.Window; }
    Modbus &bus() const { return *Host.Bus; }

    UpgradePageHost Host;
    // The page was entered through its picture (a drop before that has no line to use).
    bool Entered = false;
    bool LoadWaiting = false;
    // The mode a run last confirmed for each device (Enter bootloader: "Boot", Done: "Normal"); until the
    // next listing it stands in the list in place of the mode the listing read. Empty: none confirmed.
    upgradeTool::PerDevice<QString> ConfirmedModes;
};

// Builds the page inside the window's Tab_Firmware and its result dialog; both owned by the window.
UpgradePage *InstallUpgradePage(UpgradePageHost host);

} // namespace hvn
