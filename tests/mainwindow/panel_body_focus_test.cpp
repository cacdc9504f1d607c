// A panel whose body scrolls inside it shows the control that has the keyboard focus, and the wheel over a
// combo box in the body scrolls the body before the page. The panels are found by what they are (a group
// panel with its scroll bar shown), in design mode, where every panel stands on its page at its expanded
// height.
#include "layout/page_layouts.h"
#include "mainwindow/form_main.h"
#include "pages/family2/user_setting_rows.h"
#include "panels/group_panel.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "tests/mainwindow/design_mode_window.h"
#include "tests/support/bundled_config.h"
#include "tests/support/config_root.h"
#include "tests/support/sim_serial_link.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

QScrollArea *pageAround(QWidget *w) {
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p); area && area->viewport()->isAncestorOf(w))
            return area;
    return nullptr;
}

ScrollBody *bodyOf(GroupPanel *panel) {
    return panel->findChild<ScrollBody *>();
}

QRect rectIn(const QWidget *w, const QWidget *in) {
    return {w->mapTo(in, QPoint(0, 0)), w->size()};
}

// The window the body shows through, below the title strip, in panel coordinates.
QRect shownPart(GroupPanel *panel) {
    return rectIn(bodyOf(panel)->parentWidget(), panel);
}

bool takesTab(const QWidget *w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
}

QString where(const QWidget *w, GroupPanel *panel) {
    const QRect r = rectIn(w, panel);
    return QStringLiteral("%1 at %2..%3 (shown %4..%5, body at %6)")
        .arg(w->objectName())
        .arg(r.top())
        .arg(r.bottom())
        .arg(shownPart(panel).top())
        .arg(shownPart(panel).bottom())
        .arg(panel->scrollBar()->value());
}

class PanelBody : public test::DesignModeWindow {
protected:
    // Runs check on every shown panel of every page whose body scrolls, and on the Japanese user-setting
    // panel in each variant that needs its bar. Returns the names of the panels checked.
    QStringList forEachScrollingPanel(const std::function<void(GroupPanel *, const QString &)> &check) {
        QStringList seen;
        QTabWidget *pages = form->PageControl;
        for (int k = 0; k < pages->count(); ++k) {
            if (!pages->isTabVisible(k))
                continue;
            pages->setCurrentIndex(k);
            QApplication::processEvents();
            for (GroupPanel *panel : pages->widget(k)->findChildren<GroupPanel *>()) {
                if (!panel->isVisible() || !panel->scrollBar() || panel->scrollBar()->isHidden())
                    continue;
                EXPECT_EQ(panel->height(), panel->tag()) << panel->objectName().toStdString();
                seen << panel->objectName();
                check(panel, panel->objectName());
            }
            auto *userSet = pages->widget(k)->findChild<GroupPanel *>(QStringLiteral("Group_JapUserSet"));
            if (!userSet || !userSet->isVisible())
                continue;
            for (const UserSetVariant &v : UserSetVariants()) {
                PageLayoutsOf(*form)->ApplyJapanUserSetVariant(v.Mode);
                QApplication::processEvents();
                if (userSet->scrollBar() && !userSet->scrollBar()->isHidden()) {
                    seen << QStringLiteral("%1 (variant %2)").arg(userSet->objectName()).arg(v.Mode);
                    check(userSet, seen.back());
                }
            }
        }
        return seen;
    }

    // The focused control, wholly in the panel's shown part and in the page's view.
    void checkFocused(GroupPanel *panel, const QString &name, const char *key) {
        QWidget *w = QApplication::focusWidget();
        if (!panel->scrollBar()->isHidden() && !shownPart(panel).contains(rectIn(w, panel)))
            Wrong << QStringLiteral("%1, %2: %3 not shown in the panel").arg(name, key, where(w, panel));
        QWidget *view = pageAround(panel)->viewport();
        if (!view->rect().contains(rectIn(w, view)))
            Wrong << QStringLiteral("%1, %2: %3 out of the page's view").arg(name, key, where(w, panel));
    }

    // Tab from the body's first control until the focus leaves the body, then Shift+Tab back through it;
    // each key goes to the focused control as the window system sends it.
    void tabThrough(GroupPanel *panel, const QString &name) {
        ScrollBody *body = bodyOf(panel);
        panel->scrollBar()->setValue(0);
        QWidget *first = panel->nextInFocusChain();
        while (first != panel && !(body->isAncestorOf(first) && takesTab(first)))
            first = first->nextInFocusChain();
        // A body of labels only (the error list) has nothing to reach.
        if (first == panel)
            return;
        pageAround(panel)->ensureWidgetVisible(first);
        first->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(first->hasFocus()) << name.toStdString();
        QStringList forward;
        for (int step = 0; step < 100 && body->isAncestorOf(QApplication::focusWidget()); ++step) {
            forward << QApplication::focusWidget()->objectName();
            checkFocused(panel, name, "Tab");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QStringList backward;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        for (int step = 0; step < 100 && body->isAncestorOf(QApplication::focusWidget()); ++step) {
            backward.prepend(QApplication::focusWidget()->objectName());
            checkFocused(panel, name, "Shift+Tab");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        }
        EXPECT_GE(forward.size(), 2) << name.toStdString();
        EXPECT_EQ(backward, forward) << name.toStdString();
    }

    // From the body's last control, with the body scrolled to its end, Shift+Tab back through the body; each
    // key goes to the window as the window system sends it.
    void shiftTabFromTheEnd(GroupPanel *panel, const QString &name) {
        ScrollBody *body = bodyOf(panel);
        QWidget *last = nullptr;
        for (QWidget *w = panel->nextInFocusChain(); w != panel; w = w->nextInFocusChain())
            if (body->isAncestorOf(w) && takesTab(w))
                last = w;
        if (!last)
            return;
        panel->scrollBar()->setValue(panel->scrollBar()->maximum());
        QScrollArea *page = pageAround(panel);
        const QRect r = rectIn(last, page->widget());
        page->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 1, r.height() / 2 + 1);
        last->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(last->hasFocus()) << name.toStdString();
        checkFocused(panel, name, "the last control");
        QStringList reached;
        for (int step = 0; step < 100 && body->isAncestorOf(QApplication::focusWidget()); ++step) {
            reached << QApplication::focusWidget()->objectName();
            QTest::keyClick(form->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
            if (body->isAncestorOf(QApplication::focusWidget()))
                checkFocused(panel, name, "Shift+Tab");
        }
        EXPECT_GE(reached.size(), 2) << name.toStdString();
    }

    // One notch of the wheel over the control, delivered to the window at the control's middle.
    void notch(QWidget *control, int delta) {
        const QPointF global = control->mapToGlobal(QPointF(control->rect().center()));
        const QPointF at = form->mapFromGlobal(global);
        QWidget *under = form->childAt(at.toPoint());
        ASSERT_TRUE(under == control || control->isAncestorOf(under)) << control->objectName().toStdString();
        QWheelEvent wheel(at, global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(form->windowHandle(), &wheel);
    }

    // A combo box of the body that stands wholly in the panel's shown part, brought into the page's
    // view; nullptr when the body shows none.
    QComboBox *shownCombo(GroupPanel *panel) {
        for (QComboBox *combo : bodyOf(panel)->findChildren<QComboBox *>())
            if (combo->isVisible() && shownPart(panel).contains(rectIn(combo, panel))) {
                pageAround(panel)->ensureWidgetVisible(combo, 50,
                                                       pageAround(panel)->viewport()->height() / 2);
                return combo;
            }
        return nullptr;
    }

    // Notches one way over combo boxes of the body: each scrolls the body, not the page, until the body
    // stands at that end; the notch after that scrolls the page where it can. Returns the notches given.
    int wheelThrough(GroupPanel *panel, const QString &name, bool down) {
        QScrollBar *body = panel->scrollBar();
        QScrollBar *page = pageAround(panel)->verticalScrollBar();
        body->setValue(down ? body->minimum() : body->maximum());
        const int end = down ? body->maximum() : body->minimum();
        const QString way = down ? QStringLiteral("down") : QStringLiteral("up");
        for (int k = 0; k < 20; ++k) {
            QComboBox *combo = shownCombo(panel);
            if (!combo)
                return k;
            const QString value = combo->currentText();
            const int bodyAt = body->value();
            const int pageAt = page->value();
            const bool pageCan = down ? pageAt < page->maximum() : pageAt > page->minimum();
            notch(combo, down ? -120 : 120);
            const QString at =
                QStringLiteral("%1, notch %2 %3 over %4").arg(name, way).arg(k + 1).arg(combo->objectName());
            if (combo->currentText() != value)
                Wrong << at + QStringLiteral(": the combo shows %1").arg(combo->currentText());
            if (bodyAt != end) {
                if (body->value() == bodyAt)
                    Wrong << at + QStringLiteral(": the body did not scroll from %1").arg(bodyAt);
                if (page->value() != pageAt)
                    Wrong << at + QStringLiteral(": the page scrolled with the body at %1").arg(bodyAt);
                if (body->value() == bodyAt || page->value() != pageAt)
                    return k + 1;
                continue;
            }
            if (body->value() != bodyAt)
                Wrong << at + QStringLiteral(": the body moved from its end");
            if (pageCan && page->value() == pageAt)
                Wrong << at + QStringLiteral(": the page did not scroll with the body at its end");
            return k + 1;
        }
        Wrong << name + QStringLiteral(": the body never reached its end ") + way;
        return 0;
    }
};

TEST_F(PanelBody, TabAndShiftTabShowEachControlOfAScrollingBody) {
    const QStringList seen =
        forEachScrollingPanel([this](GroupPanel *panel, const QString &name) { tabThrough(panel, name); });
    for (const char *panel : {"Group_PFCtrl", "Group_Factory", "Group_ErrorEvent"})
        EXPECT_TRUE(seen.contains(QLatin1String(panel)))
            << panel << " does not scroll: " << seen.join(", ").toStdString();
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
}

TEST_F(PanelBody, ShiftTabFromTheEndScrollsTheBodyBackUpToEachControl) {
    const QStringList seen = forEachScrollingPanel(
        [this](GroupPanel *panel, const QString &name) { shiftTabFromTheEnd(panel, name); });
    EXPECT_TRUE(seen.contains(QLatin1String("Group_Factory"))) << seen.join(", ").toStdString();
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
}

TEST_F(PanelBody, AClickOnAControlShownInPartScrollsItWholeIntoView) {
    int clicked = 0;
    forEachScrollingPanel([&](GroupPanel *panel, const QString &name) {
        panel->scrollBar()->setValue(0);
        for (QWidget *w : bodyOf(panel)->findChildren<QWidget *>()) {
            const QRect r = rectIn(w, panel);
            const QRect seen = r & shownPart(panel);
            if (!(w->focusPolicy() & Qt::ClickFocus) || !w->isVisible() || seen.height() < 4 || seen == r)
                continue;
            pageAround(panel)->ensureWidgetVisible(panel, 0, 0);
            QTest::mouseClick(w, Qt::LeftButton, {}, seen.center() - r.topLeft());
            // The clicked control shows once the click has ended and the loop has run on.
            QApplication::processEvents();
            ++clicked;
            ASSERT_TRUE(w->hasFocus()) << name.toStdString() << " " << w->objectName().toStdString();
            checkFocused(panel, name, "click");
            panel->scrollBar()->setValue(0);
        }
    });
    EXPECT_GE(clicked, 1);
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
}

TEST_F(PanelBody, TheWheelOverAComboScrollsTheBodyBeforeThePage) {
    int panelsWithCombos = 0;
    forEachScrollingPanel([&](GroupPanel *panel, const QString &name) {
        if (!bodyOf(panel)->findChild<QComboBox *>())
            return;
        ++panelsWithCombos;
        for (const bool down : {true, false})
            EXPECT_GE(wheelThrough(panel, name, down), 2) << name.toStdString() << (down ? " down" : " up");
    });
    EXPECT_GE(panelsWithCombos, 2);
    EXPECT_EQ(form->Bus.PendingCommand.Command, 0);
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
}

} // namespace
} // namespace hvn
