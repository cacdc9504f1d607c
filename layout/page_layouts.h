#pragma once
// Monitor modes, page layouts, page access and design mode on the main window: the mode switch, the
// page change with its access prompt, loading and saving the page layout files and the option file, and
// the design-mode editing of the pages (dragging and hiding panels, the page popup menu).
#include "layout/group_drag.h"
#include "layout/option_file.h"

#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QPoint;
class QScrollArea;

namespace hvn {

class GroupPanel;
class PageWindow;

// The design mode, the factory pseudo-mode and the folder of the factory layouts under the root.
constexpr const char *DesignModeName = "Moonlarks";
constexpr const char *FactoryModeName = "SuperUser-Init";
constexpr const char *FactoryLayoutFolder = "SuperUser/Init/";

class PageLayouts : public QObject {
    Q_OBJECT
public:
    explicit PageLayouts(PageWindow &form);

    // What other folders plug in; empty functions do nothing.
    // Re-lays out the Japanese user-setting panel for a JapanUserSettingMode value.
    std::function<void(std::int32_t mode)> ApplyJapanUserSetVariant;
    // Loads the country list file of a mode folder (no trailing separator).
    std::function<void(const QString &modeFolder)> LoadCountryList;

    // ---- monitor modes and pages
    void Combo_SelectModeChange();
    void PageControlChange();
    // 1 when access is granted (design mode or a family code entered), else 0.
    int CheckPageAccess();
    int LoadMonitorSettings(const QString &path);
    int SaveMonitorSettings(const QString &path, bool write);
    int LoadPageLayout(const QString &path);
    void LoadCurrentPageLayout();
    void SaveCurrentPageLayout();
    int SavePageLayout(const QString &path, QWidget *pageBox);
    // At close while a mode is chosen: the page shown, then the option file (written in design mode only).
    void SaveOnClose();

    // ---- tabs: the page index counts only the tabs shown
    int shownPageIndex() const;
    // Selects the k-th shown tab without raising the change event.
    void selectShownPage(int k);

    // ---- design mode
    GroupDrag Drag;
    void Pop_Click(int tag);
    QMenu *ScrollPopMenu = nullptr;
    // Opens the popup menu at a global point, only while its automatic popup is on (design mode).
    void popupRequested(const QPoint &globalPos);
    bool popupEnabled() const { return PopupEnabled; }

    // The captions and rows as last loaded from an option file.
    const MonitorSettings &loadedSettings() const { return Loaded; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changePage();
    void applyOptions();
    void showTabs(bool design);
    QString modeFolder(const QString &mode) const;
    QString layoutPath(const QString &mode, int number) const;
    QWidget *boxForShownPage() const;
    QScrollArea *boundsBoxForShownPage() const;
    void showPanel(const char *name);
    bool titleEvent(GroupPanel *panel, QEvent *event);

    PageWindow &Form;
    MonitorSettings Loaded;
    bool PopupEnabled = false;
};

// Creates the layout side on the window and wires its controls; called once by the window's installer.
PageLayouts &InstallPageLayouts(PageWindow &form);
// The window's layout side, or nullptr before it was installed.
PageLayouts *PageLayoutsOf(const PageWindow &form);

} // namespace hvn
