/*
 * Connects a click handler that sleeps the given milliseconds on the app clock; non-button
 * controls are left alone.
 */
#include "panels/click_hold.h"

#include "platform/clock.h"

#include <QAbstractButton>

namespace hvn {

void HoldAfterClick(QWidget *control, int ms) {
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        QObject::connect(button, &QAbstractButton::clicked, button, [ms] { appClock().sleepMs(ms); });
}

} // namespace hvn
