// Tab and Shift+Tab walk a page's controls in the same order, one the reverse of the other, so the keyboard
// reaches every control both ways. The keys go to the window as the keyboard gives them, in design mode,
// where every panel stands on its page.
#include "mainwindow/form_main.h"
#include "tests/mainwindow/design_mode_window.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>

namespace hvn {
namespace {

bool takesTab(const QWidget *w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
}

// The control's own name: a part Qt made inside a control (a spin box's edit) goes by the control's.
QString nameOf(const QWidget *w) {
    for (; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName();
    return QStringLiteral("<unnamed>");
}

class TabWalk : public test::DesignModeWindow {
protected:
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->windowHandle(), k, modifiers);
    }

    // The controls of the page the focus passes while the key is pressed, from where it stands until it
    // leaves the page.
    QStringList walk(QWidget *page, Qt::Key k, Qt::KeyboardModifiers modifiers) {
        QStringList passed;
        for (int step = 0; step < 2000 && page->isAncestorOf(QApplication::focusWidget()); ++step) {
            passed << nameOf(QApplication::focusWidget());
            key(k, modifiers);
        }
        return passed;
    }
};

TEST_F(TabWalk, ShiftTabReachesWhatTabReachesOnEveryFamilyPage) {
    QTabWidget *pages = form->PageControl;
    for (const char *caption :
         {"Config9826", "Ctrl9826", "Config9743", "Ctrl9743", "Config9918", "Ctrl9918"}) {
        SCOPED_TRACE(caption);
        int k = 0;
        while (k < pages->count() && pages->tabText(k) != QLatin1String(caption))
            ++k;
        ASSERT_LT(k, pages->count());
        pages->setCurrentIndex(k);
        QApplication::processEvents();
        QWidget *page = pages->widget(k);
        QWidget *first = page->nextInFocusChain();
        while (first != page && !(page->isAncestorOf(first) && takesTab(first)))
            first = first->nextInFocusChain();
        ASSERT_NE(first, page);
        first->setFocus(Qt::TabFocusReason);
        const QStringList forward = walk(page, Qt::Key_Tab, Qt::NoModifier);
        // Back from outside the page, where Tab left it.
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QStringList backward = walk(page, Qt::Key_Backtab, Qt::ShiftModifier);
        std::reverse(backward.begin(), backward.end());
        QStringList unreached;
        for (const QWidget *w : page->findChildren<QWidget *>())
            if (takesTab(w) && !forward.contains(nameOf(w)))
                unreached << nameOf(w);
        EXPECT_TRUE(unreached.isEmpty()) << "not reached by Tab: " << unreached.join(", ").toStdString();
        QStringList missed;
        for (const QString &name : forward)
            if (!backward.contains(name))
                missed << name;
        EXPECT_TRUE(missed.isEmpty())
            << missed.size() << " skipped by Shift+Tab: " << missed.join(", ").toStdString();
        EXPECT_EQ(backward.join(", ").toStdString(), forward.join(", ").toStdString());
    }
}

} // namespace
} // namespace hvn
