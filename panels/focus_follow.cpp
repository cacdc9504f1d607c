#include "panels/focus_follow.h"

#include "panels/group_panel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace hvn {

namespace {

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
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
        return false;
    auto *focused = static_cast<QWidget *>(watched);
    if (byKeyOrClick(static_cast<QFocusEvent *>(event)->reason()) && Window->isAncestorOf(focused))
        ShowFocusedControl(focused);
    return false;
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
        if (r.isEmpty())
            return;
        if (panel)
            panel->showInBody(r);
        else
            showInArea(area, r);
    }
}

int ScrollValueShowing(int value, int start, int length, int window) {
    return std::min(std::max(value, start + length - window), start);
}

} // namespace hvn
