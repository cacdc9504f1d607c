#pragma once
// The window's page tabs. Qt's own stepping through the tabs (Ctrl+Tab, the arrow keys on the tab bar, the
// wheel over it) stops on tabs that are hidden; here it walks only the tabs shown, so a hidden page (another
// family's, Upgrade, Auto ID) opens only through the control that shows it. A step still changes the
// current tab as a click does, so the page change and its access code run as before.
//
// The page keys are taken before any control of the window sees them, so they never choose a value: a
// combo box keeps Ctrl+Tab as an item search, and a combo box or a list takes Ctrl+PageUp and
// Ctrl+PageDown as a step of its value. Ctrl+Tab and Ctrl+Shift+Tab walk the shown tabs from every
// control; Ctrl+PageUp and Ctrl+PageDown do nothing.
#include <QTabWidget>

namespace hvn {

class PageTabs : public QTabWidget {
public:
    explicit PageTabs(QWidget *parent = nullptr);

    // Shows the next shown tab, or with back the one before, going round the ends.
    void stepShown(bool back);
};

} // namespace hvn
