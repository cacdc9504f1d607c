#pragma once
// The one main window: top bar, device tree, page control with the group panels, status bar,
// communication log; start-up and close, connect and disconnect, the poll loop and the command runner.
#include "link/convert.h"
#include "link/device_list.h"
#include "link/link_host.h"
#include "link/modbus.h"
#include "mainwindow/group_panel.h"
#include "mainwindow/poll_items.h"
#include "mainwindow/value_label.h"
#include "mainwindow/window_state.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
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

// The queued commands the runner knows itself; named sequences and the commands of other folders are
// registered with TForm_Main::RegisterCommand.
namespace PendingCommandCode {
constexpr int WriteCoil = 5;
constexpr int WriteRegister = 6;
constexpr int ConstVoltOn = 10;
constexpr int BroadcastCoil = 25;
constexpr int BroadcastRegister = 26;
constexpr int WriteRegisterPair = 36;
constexpr int EnergyReset = 40;
constexpr int ClearCloudRegister = 41;
constexpr int PowerLimit2500 = 42;
constexpr int GridUnlock = 166;
constexpr int WriteLifeEnergy = 300;
constexpr int WriteSerialNumber = 311;
constexpr int SyncClock = 400;
constexpr int EnergyCloneRead = 410;
constexpr int EnergyCloneWrite = 411;
constexpr int DryContactTestOn = 417;
constexpr int DryContactTestOff = 418;
constexpr int SaveGridSettings = 420;
constexpr int ApplyGridSettings = 421;
constexpr int WriteOnSiteRepair = 440;
constexpr int BroadcastMaxPower = 595;
constexpr int ScanIds = 600;
constexpr int ReturnToDefault = 645;
constexpr int SetJapan3PRunStMode = 648;
constexpr int SetC87152TestMode = 675;
constexpr int SwitchToSunSpec = 800;
constexpr int SwitchToNativeProtocol = 801;
constexpr int ExportQuarterLog = 808;
constexpr int StringGainTest = 928;
constexpr int ToggleStringSwitch = 944;
constexpr int GainSelect = 1000;
constexpr int GainCaliVdcLow = 1001;
constexpr int GainCaliIdcLow = 1002;
constexpr int GainCaliPdcLow = 1003;
constexpr int GainCaliVdcHigh = 1005;
constexpr int GainCaliIdcHigh = 1006;
constexpr int GainCaliPdcHigh = 1007;
constexpr int StrCurrentEnableDC12 = 1931;
constexpr int SetMaxApparentPower = 4858;
constexpr int WriteRegisterSingleOnly = 6500;
} // namespace PendingCommandCode

// The word written to register 60515 at the start of every TCP pass; the Wi-Fi module expects it.
constexpr std::uint16_t KeepAliveRegister = 60515;

// One extension for every configuration file.
constexpr const char *ConfigFileExtension = ".VIZ";

// What the other folders plug into the window. Empty functions do nothing.
struct WindowHooks {
    // Refills the country choice of the configuration page for the selected device.
    std::function<void()> CountryListInit;
    // Redraw two panels from the values their items read; called after those items while shown.
    std::function<void()> DrawStringNumSet;
    std::function<void()> LayoutPVArrayWiring;
    // At close while a monitor mode is chosen: save the page shown and the option file (design mode).
    std::function<void()> SaveLayoutOnClose;
    // The first file of a drop whose name ends in "hex".
    std::function<void(const QString &path)> LoadDroppedHexFile;
};

class TForm_Main : public QMainWindow, public LinkHost {
    Q_OBJECT
public:
    // A command-runner entry: runs the queued command; 1 ends the poll loop (a transport failure of a
    // command whose failures end the loop), else 0. The runner empties the slot after a 0.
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
    void Combo_COMEnter();
    void Radio_ComWifiClick();
    void Radio_ComRS485Click();
    void Radio_ComSub1gClick();
    void Radio_Sub1GDef900MClick();
    void Radio_Sub1GDef400MClick();
    // Connected = the connect button disabled.
    bool connected() const;

    // ---- poll loop and command runner
    // Runs until the loop ends; 0 when it ended with KeepPortOpen (transport left open), 1 after
    // ClosePort. A call while a loop runs returns 0 at once: one loop at a time.
    int PollLoop();
    bool pollLoopRunning() const { return LoopDepth > 0; }
    // Starts the loop from the event loop (not inside the caller's handler), when connected.
    void StartPollLoopQueued();
    int RunPendingCommand();
    void RegisterPollItem(PollSlot slot, PollItemFn fn);
    bool hasPollItem(PollSlot slot) const;
    void RegisterCommand(int code, CommandFn fn);
    // "Broadcast" chosen as the send choice.
    bool broadcastChosen() const;
    // Runs perDevice for every listed device with its slave ID and baud code set, then restores the
    // selected device. With stopOnFailure a result of 1 ends it at once (no restore) and returns 1.
    int FanOut(const std::function<int()> &perDevice, bool stopOnFailure);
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
    void ExeSelectInv(int index);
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
    void ResetPageScrolls();
    // Files dropped on the window: the first one, when its name ends in "hex", is the firmware image.
    void OnDropFiles(const QStringList &paths);
    // The path of the profile of the last run under ConfigRoot.
    QString ProfilePath() const;

    // ---- lookups for the other folders
    // The group panel of that name, or nullptr.
    GroupPanel *panel(const QString &name) const;
    const std::vector<GroupPanel *> &groupPanels() const { return Panels; }
    // The widget inside Scroll_Page(k + 1) that holds the panels of page k (0..6); nullptr otherwise.
    QWidget *pageBox(int k) const;
    // The page (0..6) whose box is w, or -1.
    int pageOfBox(const QWidget *w) const;
    QString statusText(int panel) const;
    // The language pictures set this; the program entry starts the program again once the
    // single-instance lock is released.
    bool RestartRequested = false;
    QString programDir() const { return ProgramDir; }
    // The mode folder chosen in Combo_SelectMode, or empty.
    QString chosenModeName() const;

    // ---- LinkHost
    void setStatusText(int panel, const QString &text) override;
    bool frameLogShown() const override;
    void appendLogLine(const QString &line) override;
    void markValuesStale() override;
    void markValuesRecovered() override;

    // ---- shared state
    Modbus Bus;
    std::uint8_t StopFlag = 1;
    std::uint8_t KeepPortOpen = 0;
    MonitorOptionValues MonitorOptions;
    ::hvn::ScaleFactors ScaleFactors;
    std::int32_t PhaseCount = 0;
    std::int32_t StringCount = 0;
    std::uint8_t SignedValues = 0;
    std::uint8_t DesignModeActive = 0;
    std::int32_t PageIndex = -1;
    std::int32_t LanguageIndex = 0;
    std::int32_t HideTab = 0;
    std::uint8_t InvRemoteOn = 0;
    QString EnteredFamilyCode;
    ::hvn::DeviceList DeviceList;
    QString ConfigRoot; // ends with "/"
    QString SettingFilePath;
    std::uint8_t DataLoggingActive = 0;
    std::array<std::int32_t, 512> CountryLineIndex{};
    QStringList CountryNameTable;
    WindowHooks Hooks;

    // ---- controls (names as the pages know them)
    QWidget *Group_Top;
    QWidget *Image_TopRight;
    QWidget *GroupBox41;
    QRadioButton *Radio_ComRS485;
    QRadioButton *Radio_ComWifi;
    QRadioButton *Radio_ComSub1g;
    QComboBox *Combo_COM;
    QToolButton *OpenPort;
    QToolButton *ClosePortButton; // objectName "ClosePort"
    QLineEdit *Edit_RolaNextFreq;
    QRadioButton *Radio_Sub1GDef900M;
    QRadioButton *Radio_Sub1GDef400M;
    QComboBox *Combo_SelectMode;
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
    QTabWidget *PageControl;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *TabSheet5, *TabSheet6, *TabSheet7;
    QWidget *Tab_Firmware; // the "Upgrade" page (the eighth tab)
    QWidget *Tab_AutoID;   // the "Auto ID" page (the ninth tab)
    QScrollArea *Scroll_Page1, *Scroll_Page2, *Scroll_Page3, *Scroll_Page4, *Scroll_Page5, *Scroll_Page6,
        *Scroll_Page7;
    QStatusBar *StatusBar;
    QTextEdit *List_Event;
    QTableWidget *Grid_MultiLang;
    QTimer *Timer_Datalog;
    QTimer *Timer_Record;
    TForm_wait *Form_wait;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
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
    int runPass();
    void markTreeSelection(int index);
    void setSelectedDevice(int index);
    void setDeviceSpeed(int baudCode);
    void relabel(ValueColour from, ValueColour to, bool paint);
    void languagePicture(int language);
    void listModeFolders();
    void applyPendingSelection();
    // A device selected while a loop runs (perhaps inside a transaction's wait) takes effect at the next
    // poll item or command.
    struct SelectionRequest {
        int Index = -1;
        bool FromTree = false;
    };
    SelectionRequest PendingSelection;

    QString ProgramDir;
    bool Started = false;
    int LoopDepth = 0;
    std::vector<GroupPanel *> Panels;
    QHash<QString, GroupPanel *> PanelByName;
    std::array<QScrollArea *, 7> PageScrolls{};
    std::array<QLabel *, 11> StatusPanels{};
    std::array<PollItemFn, PollSlotCount> PollItems;
    std::map<int, CommandFn> Commands;
};

} // namespace hvn
