/*
 * Scrolls the group-panel bodies and scroll areas around a focused control so that control shows,
 * driven by an application-wide filter on one window's widgets. Focus by key or shortcut scrolls
 * at once. A left-click press or focus only records the widget in Clicked, and a zero-delay timer
 * shows it once the buttons are up and no popup remains.
 */
#include "panels/focus_follow.h"

#include "panels/group_panel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace hvn {

namespace {

// Mouse focus reaches this check only when no button is still held down.
bool byKeyOrClick(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
}

void showInArea(QScrollArea *area, const QRect &r) {
    QScrollBar *h = area->horizontalScrollBar();
    QScrollBar *v = area->verticalScrollBar();
    h->setValue(ScrollValueShowing(h->value(), r.left(), r.width(), area->viewport()->width()));
    v->setValue(ScrollValueShowing(v->value(), r.top(), r.height(), area->viewport()->height()));
}

} // namespace

QWidget *controlOf(QWidget *focused) {
    QWidget *control = focused;
    // Each ancestor up to the window is tested, and the outermost whose focus-proxy chain ends at
    // focused wins, as a spin box does over its line edit.
    for (QWidget *p = focused->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        QWidget *target = p;
        while (target->focusProxy())
            target = target->focusProxy();
        if (target == focused)
            control = p;
    }
    return control;
}

QRect uncoveredIn(const QWidget *control, const QWidget *content) {
    QRect r = control->rect();
    // Content must be an ancestor of control. Each step moves into the parent's coordinates and
    // clips to that parent, except content itself, which scrolls.
    for (const QWidget *w = control; w != content; w = w->parentWidget()) {
        r.translate(w->pos());
        if (w->parentWidget() != content)
            r &= w->parentWidget()->rect();
    }
    return r;
}

FocusFollow::FocusFollow(QWidget *window) : QObject(window), Window(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool FocusFollow::eventFilter(QObject *watched, QEvent *event) {
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusIn: {
        if (!Window->isAncestorOf(widget))
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::MouseFocusReason && QApplication::mouseButtons() != Qt::NoButton) {
            // Another button's press opens a context menu at most, which shows nothing afterwards.
            if (QApplication::mouseButtons() == Qt::LeftButton)
                Clicked = widget;
        } else if (byKeyOrClick(reason)) {
            ShowFocusedControl(widget);
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        // A click on the control that has the focus already is shown once it ends, too.
        QWidget *focused = QApplication::focusWidget();
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton || !focused ||
            !Window->isAncestorOf(focused))
            break;
        QWidget *control = controlOf(focused);
        // A press on the focused control or any of its parts marks it; presses elsewhere are left
        // to FocusIn.
        if (control == widget || control->isAncestorOf(widget))
            Clicked = focused;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (Clicked && QApplication::mouseButtons() == Qt::NoButton)
            showClickedOnceEnded();
        break;
    case QEvent::Hide:
        if (Clicked && widget->windowType() == Qt::Popup)
            showClickedOnceEnded();
        break;
    default:
        break;
    }
    return false;
}

// After the event that may have ended the click has been handled: a list the press opened is still open
// then, and its closing ends the click.
void FocusFollow::showClickedOnceEnded() {
    QTimer::singleShot(0, this, [this] {
        // While a popup is open or a button is down nothing happens; a later release or popup hide
        // retries.
        if (!Clicked || QApplication::activePopupWidget() || QApplication::mouseButtons() != Qt::NoButton)
            return;
        QWidget *clicked = Clicked;
        Clicked = nullptr;
        // Clearing Clicked first means one click shows at most once, and a widget hidden meanwhile
        // is not scrolled to.
        if (clicked->isVisible())
            ShowFocusedControl(clicked);
    });
}

void ShowFocusedControl(QWidget *focused) {
    QWidget *control = controlOf(focused);
    for (QWidget *p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        auto *panel = qobject_cast<GroupPanel *>(p);
        auto *area = qobject_cast<QScrollArea *>(p);
        QWidget *content = panel ? panel->scrollingBody() : area ? area->widget() : nullptr;
        if (!content || !content->isAncestorOf(control))
            continue;
        // A control its panel covers wholly has nothing to show.
        const QRect r = uncoveredIn(control, content);
        // Returning here also stops the outer areas from scrolling.
        if (r.isEmpty())
            return;
        if (panel)
            panel->showInBody(r);
        else
            showInArea(area, r);
    }
}

int ScrollValueShowing(int value, int start, int length, int window) {
    // Example: value 0, span at 150 with length 80, window 200 gives min(max(0,30),150) = 30; a
    // span longer than the window yields its start.
    return std::min(std::max(value, start + length - window), start);
}

} // namespace hvn
