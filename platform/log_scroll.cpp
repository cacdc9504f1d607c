/*
 * Marks a log box with a dynamic property while its queued scroll to the bottom is pending, so
 * further requests before window events run add no second scroll.
 */
#include "platform/log_scroll.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QTextEdit>
#include <QVariant>

namespace hvn {

namespace {
const char *const ScrollPending = "hvnScrollPending";
} // namespace

void ScrollToBottomSoon(QTextEdit *box) {
    if (box->property(ScrollPending).toBool())
        return;
    box->setProperty(ScrollPending, true);
    QMetaObject::invokeMethod(
        box,
        [box] {
            // Cleared before scrolling, so a line added after this runs queues a fresh scroll.
            box->setProperty(ScrollPending, false);
            QScrollBar *bar = box->verticalScrollBar();
            bar->setValue(bar->maximum());
        },
        Qt::QueuedConnection);
}

} // namespace hvn
