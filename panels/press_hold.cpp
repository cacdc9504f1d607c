/*
 * Makes a control hold the GUI thread for a fixed time at each mouse press: an event filter owned
 * by the control sleeps through the application clock.
 */
#include "panels/press_hold.h"

#include "platform/clock.h"

#include <QEvent>
#include <QWidget>

namespace hvn {

namespace {

class PressHold : public QObject {
public:
    PressHold(QWidget *control, int ms) : QObject(control), Ms(ms) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress)
            appClock().sleepMs(Ms);
        // False passes the press on, so the control still handles it after the wait.
        return false;
    }

private:
    int Ms;
};

} // namespace

void HoldAfterPress(QWidget *control, int ms) {
    control->installEventFilter(new PressHold(control, ms));
}

} // namespace hvn
