#pragma once
// The part of the main window that monitor modes, page layouts and design mode work on: the mode choice,
// the page control and its pages, the shared state they change, and the lookups they need. The window
// implements it; layout/ knows the window only through it.
#include "panels/device_state.h"
#include "panels/group_panel.h"

#include <QString>
#include <functional>
#include <vector>

class QComboBox;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QWidget;

namespace hvn {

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
    // The connection closed (the link lost, or "Disconnect") while the data log ran: it stops as its
    // picture's click stops it; why names the port and the reason, or says "disconnected".
    std::function<void(const QString &why)> StopDataLogOnClose;
    // A monitor mode was chosen: a data log that runs ends as its picture's click ends it, and says so.
    std::function<void()> StopDataLogOnModeChoice;
};

class PageWindow : public DeviceState {
public:
    virtual ~PageWindow() = default;

    // The window itself (parent of the layout side, root of name lookups).
    virtual QWidget *widget() = 0;
    virtual const QWidget *widget() const = 0;
    // A connection is open: from a Connect that opened the line until a Disconnect or a lost line, whoever
    // holds the line meanwhile. Never told by a control's state (a page's step disables the connect button).
    virtual bool connected() const = 0;
    virtual bool pollLoopRunning() const = 0;
    virtual void StartPollLoopQueued() = 0;
    virtual void ExeSelectInv(int index) = 0;
    virtual void ResetPageScrolls() = 0;
    // Ends the poll loop at its next test with the port kept open (a page takes the line).
    virtual void endPollLoopKeepingPort() = 0;
    // Every control that could reach the port: mode choice, ID scan, connect and disconnect, the pages
    // that take the line, the device tree.
    virtual std::vector<QWidget *> lineControls() const = 0;
    // Empties the queued user write.
    virtual void clearPendingCommand() = 0;
    virtual QString ProfilePath() const = 0;
    virtual QString chosenModeName() const = 0;
    virtual GroupPanel *panel(const QString &name) const = 0;
    virtual const std::vector<GroupPanel *> &groupPanels() const = 0;
    // The widget inside Scroll_Page(k + 1) that holds the panels of page k (0..6); nullptr otherwise.
    virtual QWidget *pageBox(int k) const = 0;
    // The page (0..6) whose box is w, or -1.
    virtual int pageOfBox(const QWidget *w) const = 0;
    // Builds the controls of the pages not built yet, before anything reads or changes them by name.
    virtual void buildDeferredParts() {}

    // Steps of pages that hold the line now (LineBusyScope).
    int LineBusy = 0;
    std::uint8_t DesignModeActive = 0;
    std::int32_t PageIndex = -1;
    std::int32_t HideTab = 0;
    QString EnteredFamilyCode;
    QString ConfigRoot; // ends with "/"
    QString SettingFilePath;
    WindowHooks Hooks;

    QRadioButton *Radio_ComSub1g = nullptr;
    QComboBox *Combo_SelectMode = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr,
            *TabSheet5 = nullptr, *TabSheet6 = nullptr, *TabSheet7 = nullptr;
    QWidget *Tab_Firmware = nullptr; // the "Upgrade" page (the eighth tab)
    QWidget *Tab_AutoID = nullptr;   // the "Auto ID" page (the ninth tab)
    QScrollArea *Scroll_Page1 = nullptr, *Scroll_Page2 = nullptr, *Scroll_Page3 = nullptr,
                *Scroll_Page4 = nullptr, *Scroll_Page5 = nullptr, *Scroll_Page6 = nullptr,
                *Scroll_Page7 = nullptr;
    QTimer *Timer_Datalog = nullptr;
    QTimer *Timer_Record = nullptr;
};

} // namespace hvn
