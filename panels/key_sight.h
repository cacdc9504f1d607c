#pragma once
// A key acts only on a control the user sees whole. The focus a click gave stays when the wheel, a scroll
// bar or a layout change takes the control out of view, and Qt hands the focus back to a page's last
// control even where the layout shown now hides it: the next key would then choose a value or press a
// button out of sight. Such a key changes nothing; a key that scrolls scrolls what lies around the control
// instead, as it would with no control focused. An edit (an editable combo box too) shown in part is shown
// whole by the first key typed into it, which it then takes. Tab, Shift+Tab, the page keys and F11 (the
// window folds its header bar, whatever has the focus) pass as ever.
//
// A focused control that becomes hidden gives the focus to its page.
#include <QObject>

class QWidget;

namespace hvn {

class KeySight : public QObject {
public:
    // Watches the application's key, focus and hide events for the widgets below window, so a control
    // made later is held too; owned by window.
    explicit KeySight(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *Window;
};

} // namespace hvn
