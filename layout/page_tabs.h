#pragma once
// The window's page tabs. Qt's own stepping through the tabs (Ctrl+Tab, the arrow keys on the tab bar, the
// wheel over it) stops on tabs that are hidden; here it walks only the tabs shown, so a hidden page (another
// family's, Upgrade, Auto ID) opens only through the control that shows it. A step still changes the
// current tab as a click does, so the page change and its access code run as before.
#include <QTabWidget>

namespace hvn {

class PageTabs : public QTabWidget {
public:
    explicit PageTabs(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace hvn
