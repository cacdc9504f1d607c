#include "panels/key_sight.h"

#include "panels/focus_follow.h"
#include "panels/group_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <optional>
#include <vector>

namespace hvn {

namespace {

enum class Sight { Whole, Part, None };

const char *const FoldedProperty = "hvnFoldedBar";

bool inFoldedBar(const QWidget *w) {
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (p->property(FoldedProperty).toBool())
            return true;
    return false;
}

// A scroll area around a control: the content that scrolls, the window it shows through, and its bars.
struct Area {
    QWidget *Content;
    QWidget *View;
    QScrollBar *Vertical;
    QScrollBar *Horizontal;
};

// The scroll areas around w, innermost first: a panel's scrolling body, the page or the top strip.
std::vector<Area> areasAround(QWidget *w) {
    std::vector<Area> areas;
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (auto *panel = qobject_cast<GroupPanel *>(p)) {
            QWidget *body = panel->scrollingBody();
            if (body && body->isAncestorOf(w))
                areas.push_back({body, body->parentWidget(), panel->scrollBar(), nullptr});
        } else if (auto *area = qobject_cast<QScrollArea *>(p);
                   area && area->widget() && area->widget()->isAncestorOf(w)) {
            areas.push_back(
                {area->widget(), area->viewport(), area->verticalScrollBar(), area->horizontalScrollBar()});
        }
    }
    return areas;
}

// Some of w shows on the window.
bool showsAnything(const QWidget *w) {
    QRect r = w->rect();
    for (; !r.isEmpty() && !w->isWindow(); w = w->parentWidget())
        r = r.translated(w->pos()) & w->parentWidget()->rect();
    return !r.isEmpty();
}

// The span [start, start + length) shows in a window of the given size: whole, or from its start where it
// is longer, as the focus follower shows it.
bool spanShown(int start, int length, int window) {
    return start >= 0 && (length <= window ? start + length <= window : start < window);
}

Sight sightOf(QWidget *control) {
    if (!control->isVisible() || inFoldedBar(control) || !showsAnything(control))
        return Sight::None;
    for (const Area &a : areasAround(control)) {
        const QRect r = uncoveredIn(control, a.Content).translated(a.Content->pos());
        if (!spanShown(r.left(), r.width(), a.View->width()) ||
            !spanShown(r.top(), r.height(), a.View->height()))
            return Sight::Part;
    }
    return Sight::Whole;
}

// Keys that never act on the focused control's value: the focus walk, the page keys, the modifiers and
// F11, which the window takes to fold its header bar.
bool passes(const QKeyEvent &key) {
    switch (key.key()) {
    case Qt::Key_F11:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return key.modifiers() & Qt::ControlModifier;
    default:
        return false;
    }
}

struct ScrollStep {
    bool Vertical;
    QAbstractSlider::SliderAction Action;
};

// What a plain key does to a scroll area that has the focus; Home and End go to its top and its bottom.
std::optional<ScrollStep> scrollStepOf(const QKeyEvent &key) {
    if (key.modifiers() & ~Qt::KeypadModifier)
        return std::nullopt;
    switch (key.key()) {
    case Qt::Key_PageUp:
        return ScrollStep{true, QAbstractSlider::SliderPageStepSub};
    case Qt::Key_PageDown:
        return ScrollStep{true, QAbstractSlider::SliderPageStepAdd};
    case Qt::Key_Up:
        return ScrollStep{true, QAbstractSlider::SliderSingleStepSub};
    case Qt::Key_Down:
        return ScrollStep{true, QAbstractSlider::SliderSingleStepAdd};
    case Qt::Key_Home:
        return ScrollStep{true, QAbstractSlider::SliderToMinimum};
    case Qt::Key_End:
        return ScrollStep{true, QAbstractSlider::SliderToMaximum};
    case Qt::Key_Left:
        return ScrollStep{false, QAbstractSlider::SliderSingleStepSub};
    case Qt::Key_Right:
        return ScrollStep{false, QAbstractSlider::SliderSingleStepAdd};
    default:
        return std::nullopt;
    }
}

// Scrolls the nearest area around the control that shows on the window and can still move that way.
void scrollAround(QWidget *control, const ScrollStep &step) {
    const bool back = step.Action == QAbstractSlider::SliderPageStepSub ||
                      step.Action == QAbstractSlider::SliderSingleStepSub ||
                      step.Action == QAbstractSlider::SliderToMinimum;
    for (const Area &a : areasAround(control)) {
        QScrollBar *bar = step.Vertical ? a.Vertical : a.Horizontal;
        if (!bar || (back ? bar->value() <= bar->minimum() : bar->value() >= bar->maximum()) ||
            !showsAnything(a.View))
            continue;
        bar->triggerAction(step.Action);
        return;
    }
}

// What is typed into: an edit, or a combo box whose text is typed into.
bool isEdit(const QWidget *w) {
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w);
}

// The page w stands on, shown: the nearest scroll area whose content holds it.
QScrollArea *shownPageOf(QWidget *w) {
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p);
            area && area->isVisible() && area->widget() && area->widget()->isAncestorOf(w))
            return area;
    return nullptr;
}

// The focus still on a hidden control goes to its page, or, where no page of it shows, nowhere.
void leaveIfHidden(QWidget *control) {
    if (!control || control != QApplication::focusWidget() || control->isVisible())
        return;
    if (QScrollArea *page = shownPageOf(control))
        page->setFocus(Qt::OtherFocusReason);
    else
        control->clearFocus();
}

} // namespace

void SetFolded(QWidget *bar, bool folded) {
    bar->setProperty(FoldedProperty, folded);
}

FoldedBarsPassed::FoldedBarsPassed(QWidget *window) {
    // All policies are read before any is changed: a focus proxy takes its widget's policy.
    for (QWidget *bar : window->findChildren<QWidget *>())
        if (bar->property(FoldedProperty).toBool())
            for (QWidget *w : bar->findChildren<QWidget *>())
                if (w->focusPolicy() & Qt::TabFocus)
                    Held.emplace_back(w, w->focusPolicy());
    for (const auto &[w, policy] : Held)
        w->setFocusPolicy(static_cast<Qt::FocusPolicy>(policy & ~Qt::TabFocus));
}

FoldedBarsPassed::~FoldedBarsPassed() {
    for (auto it = Held.rbegin(); it != Held.rend(); ++it)
        if (it->first)
            it->first->setFocusPolicy(it->second);
}

KeySight::KeySight(QWidget *window) : QObject(window), Window(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool KeySight::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::FocusIn &&
         type != QEvent::Hide) ||
        !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (type == QEvent::FocusIn) {
        // Qt gives the focus back to a page's last control before the page's layout is placed, which may
        // show it again or leave it hidden: looked at once the page stands. Keys wait meanwhile.
        if (!w->isVisible() && Window->isVisible() && Window->isAncestorOf(w))
            QMetaObject::invokeMethod(
                this, [control = QPointer<QWidget>(w)] { leaveIfHidden(control); }, Qt::QueuedConnection);
        return false;
    }
    if (type == QEvent::Hide) {
        // A control hidden on a page that stays gives the focus to the page before Qt hands it on to the
        // next control, wherever that stands; a page going (a tab change) keeps its focus for its return.
        QWidget *focused = QApplication::focusWidget();
        if (!event->spontaneous() && focused && (focused == w || w->isAncestorOf(focused)) &&
            Window->isAncestorOf(w)) {
            if (QScrollArea *page = shownPageOf(w))
                page->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (w != QApplication::focusWidget() || passes(*key) || !Window->isAncestorOf(w))
        return false;
    QWidget *control = controlOf(w);
    const Sight sight = sightOf(control);
    if (sight == Sight::Whole)
        return false;
    if (sight == Sight::Part && isEdit(control)) {
        if (type == QEvent::KeyPress)
            ShowFocusedControl(w);
        return false;
    }
    // Taken as the control's own key, so that no shortcut bound to it acts; the key then comes here.
    if (type == QEvent::ShortcutOverride) {
        key->accept();
        return true;
    }
    if (const std::optional<ScrollStep> step = scrollStepOf(*key); step && !inFoldedBar(control))
        scrollAround(control, *step);
    key->accept();
    return true;
}

} // namespace hvn
