#pragma once
// The one main window: top bar, device tree, page control with the group panels, status bar,
// communication log; start-up and close, connect and disconnect, the poll loop and the command runner.
#include "layout/page_window.h"
#include "link/command_codes.h"
#include "link/convert.h"
#include "link/device_list.h"
#include "link/link_host.h"
#include "link/modbus.h"
#include "panels/device_state.h"
#include "panels/group_panel.h"
#include "panels/page_env.h"
#include "panels/panel_poll.h"
#include "panels/poll_items.h"
#include "panels/value_label.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace hvn {

class PictureButton;
class TForm_wait;
class StatusPanelRows;

// Set to 1 on a group panel whose title the language table translates.
constexpr const char *TitleTagProperty = "TitleTag";

// The word written to register 60515 at the start of every TCP pass; the Wi-Fi module expects it.
constexpr std::uint16_t KeepAliveRegister = 60515;

class TForm_Main : public QMainWindow, public LinkHost, public PageWindow {
    Q_OBJECT
public:
    // A command-runner entry: runs the command the runner took (RunningCommand); 1 ends the poll loop (a
    // transport failure of a command whose failures end the loop), else 0.
    using CommandFn = std::function<int()>;

    // programDir: the folder of the program (profile/LangTable.VIZ, the help guide, ConfigLog ...);
    // empty means the executable's folder.
    explicit TForm_Main(const QString &programDir = QString(), QWidget *parent = nullptr);
    ~TForm_Main() override;

    // ---- lifecycle
    // The start-up sequence; runs once (the first show runs it, later shows do not).
    void FormShow();
    // The shutdown sequence (the close event runs it).
    void FormClose();
    void FormResize();

    // ---- connect, disconnect, transport
    void OpenPortClick();
    void ClosePortClick();
    int ClosePort();
    // The loop ended because the line failed: the data log stops and one message names the port and why.
    void reportLinkLoss();
    void Combo_COMEnter();
    void Radio_ComWifiClick();
    void Radio_ComRS485Click();
    void Radio_ComSub1gClick();
    void Radio_Sub1GDef900MClick();
    void Radio_Sub1GDef400MClick();
    // The ports offered on entering Combo_COM; empty means the system's serial ports.
    std::function<QStringList()> ListSerialPorts;
    // A connection is open from a Connect that opened the line until a Disconnect or a lost line, whoever
    // holds the line meanwhile (the poll loop, a page that took it).
    bool connected() const override;

    // ---- poll loop and command runner
    // Runs until the loop ends; 0 when it ended with KeepPortOpen (transport left open), 1 after
    // ClosePort. A call while a loop runs returns 0 at once: one loop at a time.
    int PollLoop();
    bool pollLoopRunning() const override { return LoopDepth > 0; }
    // Starts the loop from the event loop (not inside the caller's handler), when connected.
    void StartPollLoopQueued() override;
    // Takes the queued command out of the slot and runs it; a command posted meanwhile waits in the slot.
    int RunPendingCommand();
    // The command the runner took: every step of it reads its words here, never the slot again.
    PendingCommandRecord RunningCommand;
    void RegisterPollItem(PollSlot slot, PollItemFn fn);
    bool hasPollItem(PollSlot slot) const;
    void RegisterCommand(int code, CommandFn fn);
    // "Broadcast" chosen as the send choice.
    bool broadcastChosen() const;
    // The device a press on a cached-word control is for: the one selected in the tree; none while a new
    // selection waits.
    std::optional<std::uint8_t> pressTarget() const;
    // The device the tree stands for (255 over TCP), whatever the power-meter item or a page that took the
    // line addresses meanwhile.
    std::uint8_t selectedDevice() const;
    // Runs perDevice for every listed device with its slave ID and baud code set, then restores the
    // selected device. With stopOnFailure a result of 1 ends it at once (no restore) and returns 1.
    int FanOut(const std::function<int()> &perDevice, bool stopOnFailure);
    // Reads the register from the selected device (each listed device under "Broadcast"), changes only
    // the masked bits and writes the word back; a device whose read is unusable is not written, and one
    // message names it. 1 on a transport failure.
    int MergeRegisterBits(const PendingCommandRecord &merge);
    // False, with a message, when the command was made for another device than the one selected now;
    // true with that device addressed otherwise.
    bool boundToSelected(const PendingCommandRecord &cmd);
    // A write of the bits the user changed over the bound device's cached word, composed now.
    void writeCachedBits(const PendingCommandRecord &cmd);
    // Sets CurrentSlaveId back and its scan baud code.
    void RestoreSelection(int slaveId);
    void ShowWait();
    void CloseWait();
    // Status panel 8: the display options.
    QString DisplayOptionsText() const;
    void Image_SyncClockClick();

    // ---- device list, tree, ID range
    void BuildIdTree();
    void RebuildTree();
    void ExeSelectInv(int index) override;
    void TreeViewDblClick();
    void Edit_StartIDExit();
    void Edit_EndIDExit();
    void Btn_ScanIDClick();

    // ---- profile, language, shell
    int LoadPreviousSet(const QString &path);
    int SavePreviousSet(const QString &path);
    void LanguageChange(int language);
    void Btn_HelpClick();
    void Label_LeftDownRetractClick();
    void Label_TopRetractClick();
    void Image_Country_USAClick();
    void Image_Country_GenmanClick();
    void Image_Country_FrenchClick();
    void ResetPageScrolls() override;
    // Files dropped on the window: the first one, when its name ends in "hex", is the firmware image.
    void OnDropFiles(const QStringList &paths);
    // The path of the profile of the last run under ConfigRoot.
    QString ProfilePath() const override;

    // ---- lookups for the other folders
    // The group panel of that name, or nullptr.
    GroupPanel *panel(const QString &name) const override;
    const std::vector<GroupPanel *> &groupPanels() const override { return Panels; }
    // The widget inside Scroll_Page(k + 1) that holds the panels of page k (0..6); nullptr otherwise.
    QWidget *pageBox(int k) const override;
    // The page (0..6) whose box is w, or -1.
    int pageOfBox(const QWidget *w) const override;
    // The whole text of status panel n, however much of it the panel shows.
    QString statusText(int panel) const;
    // A line status panel n's tooltip keeps whatever the panel shows; empty takes it away.
    void setStatusNote(int panel, const QString &note);
    // The language pictures set this; the program entry starts the program again once the
    // single-instance lock is released.
    bool RestartRequested = false;
    QString programDir() const { return ProgramDir; }
    // The mode folder chosen in Combo_SelectMode, or empty.
    QString chosenModeName() const override;

    // What a page reads and writes of the window.
    PageEnv pageEnv();

    // ---- PageWindow
    QWidget *widget() override { return this; }
    const QWidget *widget() const override { return this; }
    void clearPendingCommand() override { Bus.PendingCommand.clear(); }
    void endPollLoopKeepingPort() override {
        KeepPortOpen = 1;
        StopFlag = 1;
    }
    std::vector<QWidget *> lineControls() const override;
    void buildDeferredParts() override;
    // Set by the window's parts: builds the pages that are not needed for the first screen.
    std::function<void()> DeferredParts;

    // ---- LinkHost
    void setStatusText(int panel, const QString &text) override;
    void showReadStatus(int panel, const QString &text) override;
    bool frameLogShown() const override;
    void appendLogLine(const QString &line) override;
    void markValuesStale() override;
    void markValuesRecovered() override;
    int commandTarget() const override;
    bool connectionOpen() const override { return connected(); }
    // The connection ends here: nothing of the last read shows from now on, not even under a box that says
    // why. The poll loop ends after its pass.
    void lineLost() override;

    // ---- shared state
    Modbus Bus;
    std::uint8_t StopFlag = 1;
    std::uint8_t KeepPortOpen = 0;
    // The loss of this connection was shown to the user already.
    bool LinkLossShown = false;
    // Set by a Connect that opened the line; cleared by a close or a lost line.
    bool ConnectionOpen = false;
    std::int32_t LanguageIndex = 0;
    ::hvn::DeviceList DeviceList;
    // Words of registers whose bits belong to several controls, per device; emptied on every connect.
    WordCache SharedWords;
    std::uint8_t DataLoggingActive = 0;

    // ---- controls (names as the pages know them)
    QWidget *Group_Top;
    QWidget *Image_TopRight;
    QWidget *GroupBox41;
    QRadioButton *Radio_ComRS485;
    QRadioButton *Radio_ComWifi;
    QComboBox *Combo_COM;
    QToolButton *OpenPort;
    QToolButton *ClosePortButton; // objectName "ClosePort"
    QLineEdit *Edit_RolaNextFreq;
    QRadioButton *Radio_Sub1GDef900M;
    QRadioButton *Radio_Sub1GDef400M;
    QRadioButton *Radio_SendSingle;
    QRadioButton *Radio_CmdBroadcast;
    PictureButton *Image_SyncClock;
    QLabel *Label_SyncClock;
    PictureButton *Image_DataLog;
    PictureButton *Image_Firmware;
    PictureButton *Image_AutoID;
    PictureButton *Image_OpenGridSet;
    PictureButton *Image_SaveGridSet;
    QLabel *Label_GridSetLog;
    PictureButton *Image_QuarterLog;
    PictureButton *Image_KavelSun;
    PictureButton *Image_SunKavel;
    QPushButton *Btn_Help;
    QLabel *Label_TopRetract;
    QLabel *Label_LeftDownRetract;
    PictureButton *Image_Country_USA;
    PictureButton *Image_Country_Genman;
    PictureButton *Image_Country_French;
    QLabel *Label_SelectLanguage;
    QWidget *Panel_LeftDown;
    QWidget *Panel1;
    QLineEdit *Edit_StartID;
    QLineEdit *Edit_EndID;
    QPushButton *Btn_ScanID;
    QTreeWidget *TreeView;
    QTreeWidgetItem *IdTreeRoot = nullptr;
    QStatusBar *StatusBar;
    QTextEdit *List_Event;
    QTableWidget *Grid_MultiLang;
    TForm_wait *Form_wait;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTopBar();
    void buildLeftPanel();
    void buildPages();
    void buildPanels();
    void buildStatusBar();
    int callPollItem(PollSlot slot, std::int32_t arg = 0);
    // The item with the device as it stands (no pending selection applied).
    int runPollItem(PollSlot slot, std::int32_t arg = 0);
    int runPass();
    // Before an item reads: the identity of a device whose fields were not read from it (1: the line
    // failed). Asked once a pass; a pass with no panel shown asks nothing.
    int readIdentityIfDue(PollSlot next);
    bool anyPanelShown() const;
    // A closed connection leaves no device's fields behind; the mode's options stay.
    void forgetDeviceFields();
    void markTreeSelection(int index);
    void setSelectedDevice(int index);
    void setDeviceSpeed(int baudCode);
    // A register write to the selected device: its cached word follows an echo, or is dropped.
    void noteRegisterWrite(std::uint16_t reg, std::uint16_t value);
    void relabel(ValueColour from, ValueColour to, bool paint);
    void languagePicture(int language);
    void selectPortTextAfterFocusClick();
    void listModeFolders();
    void applyPendingSelection();
    // A close (or a lost line) forgets what the window shows of the device, once: nothing is read after it
    // until the next loop.
    void forgetLastRead();
    // A device selected while a loop runs (perhaps inside a transaction's wait) takes effect at the next
    // poll item or command.
    struct SelectionRequest {
        int Index = -1;
        bool FromTree = false;
    };
    SelectionRequest PendingSelection;
    // The device chosen in the tree and taken into effect; none before the first choice.
    std::optional<std::uint8_t> SelectedId;
    // While the power-meter item addresses the meter: the selected device's ID.
    std::optional<std::uint8_t> MeterBorrowsFrom;
    // The device whose identity this pass has asked already.
    std::optional<std::uint8_t> IdentityAskedOf;

    QString ProgramDir;
    bool Started = false;
    bool SelectPortTextOnRelease = false;
    int LoopDepth = 0;
    // What the last read showed is forgotten; a loop that starts reads again.
    bool LastReadForgotten = false;
    std::vector<GroupPanel *> Panels;
    QHash<QString, GroupPanel *> PanelByName;
    std::array<QScrollArea *, 7> PageScrolls{};
    StatusPanelRows *StatusPanels = nullptr;
    std::array<PollItemFn, PollSlotCount> PollItems;
    std::map<int, CommandFn> Commands;
    // Poll items and commands registered after the window was built, before its deferred parts were:
    // they stand over what those parts register, as they would over parts built with the window.
    bool PartsInstalled = false;
    std::vector<std::pair<PollSlot, PollItemFn>> LaterItems;
    std::vector<std::pair<int, CommandFn>> LaterCommands;
};

} // namespace hvn
