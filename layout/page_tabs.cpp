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

} // namespace

PageTabs::PageTabs(QWidget *parent) : QTabWidget(parent) {
    setTabBar(new PageTabBar(this));
}

void PageTabs::keyPressEvent(QKeyEvent *event) {
    const bool ctrlTab = (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
                         event->modifiers() & Qt::ControlModifier;
    if (!ctrlTab || count() < 2) {
        QTabWidget::keyPressEvent(event);
        return;
    }
    const bool back = event->key() == Qt::Key_Backtab || event->modifiers() & Qt::ShiftModifier;
    const int next = nextShownTab(tabBar(), back ? -1 : 1, true);
    if (next >= 0)
        setCurrentIndex(next);
    if (!QApplication::focusWidget())
        tabBar()->setFocus();
}

} // namespace hvn
