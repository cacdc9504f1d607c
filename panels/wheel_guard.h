#pragma once
// The mouse wheel never changes a value control of the window (combo box, spin box, slider, a list one row
// high): such a control may post a write on each change, and scrolling a page past it would write whatever
// the wheel chose. The wheel scrolls the page under the control instead, as it does everywhere else on the
// page. Nor does the wheel give such a control the keyboard focus, or the next key would choose for it: it
// takes the focus by a click or Tab only.
#include <QObject>

class QWidget;

namespace hvn {

class WheelGuard : public QObject {
public:
    // Watches the application's wheel and show events for the controls below window, so a control made
    // later is held too; owned by window.
    explicit WheelGuard(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *Window;
};

} // namespace hvn
