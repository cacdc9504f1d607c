#include "layout/page_tabs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QStyle>
#include <QTabBar>
#include <QWheelEvent>

namespace hvn {

namespace {

bool shownTab(const QTabBar *bar, int i) {
    return bar->isTabVisible(i) && bar->isTabEnabled(i);
}

// The next shown tab from the current one in the direction of step; with wrap it goes round the ends. -1
// when there is none but the current.
int nextShownTab(const QTabBar *bar, int step, bool wrap) {
    const int n = bar->count();
    int i = bar->currentIndex();
    for (int pass = 1; pass < n; ++pass) {
        i += step;
        if (wrap)
            i = (i + n) % n;
        else if (i < 0 || i >= n)
            return -1;
        if (shownTab(bar, i))
            return i;
    }
    return -1;
}

class PageTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
            QTabBar::keyPressEvent(event);
            return;
        }
        const bool back = event->key() == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left);
        step(back ? -1 : 1);
    }

    // As Qt's: a notch (or notches' worth of a fine wheel) steps one tab, a notch up to the one before; a
    // wheel that gives pixels only scrolls the bar, which Qt does without touching the current tab.
    void wheelEvent(QWheelEvent *event) override {
        if (!style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, this) ||
            event->device()->capabilities().testFlag(QInputDevice::Capability::PixelScroll)) {
            QTabBar::wheelEvent(event);
            return;
        }
        Turned += event->angleDelta();
        const int x = Turned.x() / QWheelEvent::DefaultDeltasPerStep;
        const int y = Turned.y() / QWheelEvent::DefaultDeltasPerStep;
        const int offset = x > 0 || y > 0 ? -1 : x < 0 || y < 0 ? 1 : 0;
        if (offset != 0)
            Turned = QPoint();
        if (offset != 0 && step(offset)) {
            event->accept();
            return;
        }
        event->ignore();
    }

private:
    bool step(int offset) {
        const int next = nextShownTab(this, offset, false);
        if (next < 0)
            return false;
        setCurrentIndex(next);
        return true;
    }

    QPoint Turned;
};

enum class PageKey { None, Next, Previous, Idle };

PageKey pageKeyOf(const QKeyEvent &key) {
    if (!(key.modifiers() & Qt::ControlModifier))
        return PageKey::None;
    switch (key.key()) {
    case Qt::Key_Tab:
        return key.modifiers() & Qt::ShiftModifier ? PageKey::Previous : PageKey::Next;
    case Qt::Key_Backtab:
        return PageKey::Previous;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return PageKey::Idle;
    default:
        return PageKey::None;
    }
}

// Watches the application's key presses for the widgets of the tabs' window, so a control made later is
// held too and no control's own key handling comes first.
class PageKeys : public QObject {
public:
    explicit PageKeys(PageTabs *tabs) : QObject(tabs), Tabs(tabs) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            static_cast<QWidget *>(watched)->window() != Tabs->window())
            return false;
        const PageKey key = pageKeyOf(*static_cast<QKeyEvent *>(event));
        if (key == PageKey::None)
            return false;
        if (key != PageKey::Idle)
            Tabs->stepShown(key == PageKey::Previous);
        event->accept();
        return true;
    }

private:
    PageTabs *Tabs;
};

} // namespace

PageTabs::PageTabs(QWidget *parent) : QTabWidget(parent) {
    setTabBar(new PageTabBar(this));
    new PageKeys(this);
}

void PageTabs::stepShown(bool back) {
    const int next = nextShownTab(tabBar(), back ? -1 : 1, true);
    if (next >= 0)
        setCurrentIndex(next);
    if (!QApplication::focusWidget())
        tabBar()->setFocus();
}

} // namespace hvn
