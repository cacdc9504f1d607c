#include "panels/wheel_guard.h"

#include "panels/group_panel.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace hvn {

namespace {

// A list one row high shows one item, and that item is its value: scrolling it chooses another.
bool isOneRowList(const QWidget *w) {
    const auto *view = qobject_cast<const QAbstractItemView *>(w);
    if (!view || !view->model() || view->model()->rowCount(view->rootIndex()) < 2)
        return false;
    const int row = view->sizeHintForRow(0);
    return row > 0 && view->viewport()->height() < 2 * row;
}

bool stepsByWheel(const QWidget *w) {
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           (qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w)) ||
           isOneRowList(w);
}

// The value control the wheel reached: the widget itself or the one it is a part of (a spin box's edit).
QWidget *valueControlOf(QWidget *w) {
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (stepsByWheel(w))
            return w;
    return nullptr;
}

// The wheel as the nearest scrolling thing around the control would have had it without the control: the
// body of a panel that scrolls, then the page; true when one scrolled.
bool scrollPageUnder(QWidget *control, const QWheelEvent &wheel) {
    for (QWidget *p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        auto *panel = qobject_cast<GroupPanel *>(p);
        auto *area = qobject_cast<QAbstractScrollArea *>(p);
        const bool scrolls = panel ? panel->scrollBar() && !panel->scrollBar()->isHidden()
                                   : area && area->viewport()->isAncestorOf(control);
        if (!scrolls)
            continue;
        QWidget *view = panel ? p : area->viewport();
        QWheelEvent moved(view->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(),
                          wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(),
                          wheel.phase(), wheel.inverted(), wheel.source(), wheel.pointingDevice());
        QCoreApplication::sendEvent(view, &moved);
        // A body at its end leaves the wheel to the page.
        if (moved.isAccepted() || area)
            return moved.isAccepted();
    }
    return false;
}

} // namespace

WheelGuard::WheelGuard(QWidget *window) : QObject(window), Window(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event) {
    if (!watched->isWidgetType())
        return false;
    if (event->type() == QEvent::Show) {
        // Qt gives a WheelFocus widget the focus from a wheel of the window system before any filter sees
        // the wheel, so the policy itself must lose it; only a shown control can be under the pointer.
        auto *w = static_cast<QWidget *>(watched);
        if (w->focusPolicy() == Qt::WheelFocus && stepsByWheel(w) && Window->isAncestorOf(w))
            w->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    QWidget *control = valueControlOf(static_cast<QWidget *>(watched));
    if (!control || !Window->isAncestorOf(control))
        return false;
    // Not taken by the control; an area that could not scroll leaves the wheel to the widgets around it.
    event->setAccepted(scrollPageUnder(control, *static_cast<QWheelEvent *>(event)));
    return true;
}

} // namespace hvn
