// A control that takes the keyboard focus by a key or a click shows whole in every scroll area around it,
// the page's and a scrolling panel body's, wherever the focus came from: Shift+Tab from the top strip, Tab
// from the left panel, Tab and Shift+Tab through the page, the page shown again by Ctrl+Tab and back. The
// next key then acts on a control in sight. The window's activation, a closed dialog and a closed context
// menu scroll nothing.
// Keys, clicks and the wheel go to the window as the window system delivers them; the pages are each
// family's in the bundled "Standard" mode.
#include "link/command_codes.h"
#include "mainwindow/form_main.h"
#include "panels/group_panel.h"
#include "tests/mainwindow/design_mode_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace hvn {
namespace {

constexpr const char *FamilyCodes[] = {"9826", "9743", "9918"};
const QSize WindowSizes[] = {{1366, 768}, {800, 600}};

bool takesTab(const QWidget *w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
}

QRect rectIn(const QWidget *w, const QWidget *in) {
    return {w->mapTo(in, QPoint(0, 0)), w->size()};
}

// The span [start, start + length) shows in a window of the given size: whole, or from its start when
// it is longer.
bool spanShown(int start, int length, int window) {
    return start >= 0 && (length <= window ? start + length <= window : start < window);
}

// The scroll areas around w that do not show it whole, described; empty when all do. A page shows its
// content through its viewport, a panel's scrolling body through the window below the title strip.
QString unseen(const QWidget *w) {
    QStringList out;
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        const QWidget *window = nullptr;
        QString name;
        if (qobject_cast<const ScrollBody *>(p)) {
            window = p->parentWidget();
            name = QStringLiteral("the body of ") + window->parentWidget()->objectName();
        } else if (const auto *area = qobject_cast<const QScrollArea *>(p);
                   area && area->widget() && area->widget()->isAncestorOf(w)) {
            window = area->viewport();
            name = area->objectName();
        }
        if (!window)
            continue;
        const QRect r = rectIn(w, window);
        if (!spanShown(r.left(), r.width(), window->width()) ||
            !spanShown(r.top(), r.height(), window->height()))
            out << QStringLiteral("%1 at %2,%3 (%4x%5) of %6x%7")
                       .arg(name)
                       .arg(r.left())
                       .arg(r.top())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(window->width())
                       .arg(window->height());
    }
    return out.join(QStringLiteral(", "));
}

QString nameOf(const QWidget *w) {
    if (!w)
        return QStringLiteral("nothing");
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The bar of the panel body around w; nullptr outside any body.
QScrollBar *bodyBar(const QWidget *w) {
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (const auto *panel = qobject_cast<const GroupPanel *>(p); panel && panel->scrollBar())
            return panel->scrollBar();
    return nullptr;
}

QScrollArea *pageScroll(QWidget *page) {
    return page->findChild<QScrollArea *>();
}

class PageFocus : public test::BundledModeWindow {
protected:
    void SetUp() override { openInMode("Standard", WindowSizes[0]); }

    // The window at the size, with the family's code entered (the mode chosen again clears the last one),
    // showing the tab.
    void showFamilyTab(QSize size, const char *code, int tab) {
        if (form->size() != size) {
            form->resize(size);
            QApplication::processEvents();
        }
        if (form->EnteredFamilyCode != QLatin1String(code)) {
            const int mode = form->Combo_SelectMode->currentIndex();
            emit form->Combo_SelectMode->activated(mode);
            shown.Inputs.push_back(QString::fromLatin1(code));
            form->PageControl->setCurrentIndex(1);
        }
        form->PageControl->setCurrentIndex(tab);
        QApplication::processEvents();
        ASSERT_EQ(form->EnteredFamilyCode, QLatin1String(code));
        ASSERT_EQ(form->PageControl->currentIndex(), tab);
        form->Bus.PendingCommand.clear();
        shown.Messages.clear();
    }

    QWidget *page() const { return form->PageControl->currentWidget(); }
    bool inPage(const QWidget *w) const { return w && page()->isAncestorOf(w); }

    QString where() const {
        return QStringLiteral("%1x%2, family %3, %4")
            .arg(form->width())
            .arg(form->height())
            .arg(form->EnteredFamilyCode, form->PageControl->tabText(form->PageControl->currentIndex()));
    }

    // A key as the keyboard gives it: to the window, which hands it to the widget with the focus.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(form->windowHandle(), k, m);
    }
    void shiftTab() { key(Qt::Key_Backtab, Qt::ShiftModifier); }

    // A left click at the middle of the part of w its page shows, through the window.
    void click(QWidget *w) {
        const QRect seen = rectIn(w, pageScroll(page())->viewport()) & pageScroll(page())->viewport()->rect();
        const QPoint at = pageScroll(page())->viewport()->mapTo(form.get(), seen.center());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The focus where it stands now is seen whole; else the step and what hides it go to Wrong.
    void checkShown(const QString &step) {
        QWidget *f = QApplication::focusWidget();
        if (!f || !f->isVisible())
            Wrong << QStringLiteral("%1, %2: the focus is on %3, not shown").arg(where(), step, nameOf(f));
        else if (const QString hidden = unseen(f); !hidden.isEmpty())
            Wrong << QStringLiteral("%1, %2: %3 not whole in %4").arg(where(), step, nameOf(f), hidden);
    }

    // The first control of the top strip that takes Tab, focused as a program would focus it.
    void focusTopStrip() {
        auto *strip = child<QScrollArea>("Scroll_Top");
        QWidget *w = form->nextInFocusChain();
        while (w != form.get() && !((w == strip || strip->isAncestorOf(w)) && takesTab(w)))
            w = w->nextInFocusChain();
        w->setFocus(Qt::OtherFocusReason);
    }

    // Shift+Tab from the top strip into the page, then on through the page until the focus leaves it.
    void shiftTabFromTopStrip() {
        focusTopStrip();
        shiftTab();
        if (!inPage(QApplication::focusWidget())) {
            Wrong << where() + QStringLiteral(": Shift+Tab from the top strip went to ") +
                         nameOf(QApplication::focusWidget());
            return;
        }
        checkShown(QStringLiteral("Shift+Tab from the top strip"));
        for (int step = 0; step < 1000 && inPage(QApplication::focusWidget()); ++step) {
            shiftTab();
            if (inPage(QApplication::focusWidget()))
                checkShown(QStringLiteral("Shift+Tab in the page"));
        }
    }

    // Tab from the left panel's last control into the page until the focus is on target, or, with none,
    // on through the page; returns the controls the focus reached in the page.
    std::vector<QWidget *> tabFromLeftPanel(const QWidget *target = nullptr) {
        std::vector<QWidget *> reached;
        form->TreeView->setFocus(Qt::OtherFocusReason);
        for (int step = 0; step < 5 && !inPage(QApplication::focusWidget()); ++step)
            key(Qt::Key_Tab);
        if (!inPage(QApplication::focusWidget())) {
            Wrong << where() + QStringLiteral(": Tab from the left panel went to ") +
                         nameOf(QApplication::focusWidget());
            return reached;
        }
        checkShown(QStringLiteral("Tab from the left panel"));
        for (int step = 0; step < 1000 && inPage(QApplication::focusWidget()); ++step) {
            reached.push_back(QApplication::focusWidget());
            if (reached.back() == target)
                break;
            key(Qt::Key_Tab);
            if (inPage(QApplication::focusWidget()))
                checkShown(QStringLiteral("Tab in the page"));
        }
        return reached;
    }

    // Scrolls the page so that w stands whole in it, nearest its bottom right.
    void bringIntoView(QWidget *w) {
        QScrollArea *area = pageScroll(page());
        const QRect r = rectIn(w, area->widget());
        area->horizontalScrollBar()->setValue(r.right() + 1 - area->viewport()->width());
        area->verticalScrollBar()->setValue(r.bottom() + 1 - area->viewport()->height());
    }

    // Ctrl+Tab with the focus on the control. A combo box keeps the page keys to itself
    // (not this test's matter), so the page passed through shows with no focus of its own.
    void pageThere(QWidget *control) {
        for (int k = 0; k < form->PageControl->count(); ++k)
            if (QWidget *f = form->PageControl->widget(k)->focusWidget(); f && f != control)
                f->clearFocus();
        key(Qt::Key_Tab, Qt::ControlModifier);
    }

    // Tab to the control, Ctrl+Tab and Ctrl+Shift+Tab: the page comes back with the focus on it.
    void roundTrip(QWidget *control) {
        const int tab = form->PageControl->currentIndex();
        tabFromLeftPanel(control);
        if (QApplication::focusWidget() != control) {
            Wrong << where() + QStringLiteral(": Tab never reached ") + nameOf(control);
            return;
        }
        pageThere(control);
        const bool left = form->PageControl->currentIndex() != tab;
        key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        if (!left || form->PageControl->currentIndex() != tab || QApplication::focusWidget() != control) {
            Wrong << where() + QStringLiteral(": Ctrl+Tab and back from %1 left the focus on %2")
                                   .arg(nameOf(control), nameOf(QApplication::focusWidget()));
            return;
        }
        checkShown(QStringLiteral("Ctrl+Tab and back"));
    }

    // What the last keys posted: "command c to a", or empty; cleared.
    QString takePosted() {
        const PendingCommandRecord &c = form->Bus.PendingCommand;
        const QString what =
            c.Command == 0 ? QString() : QStringLiteral("command %1 to %2").arg(c.Command).arg(c.Address);
        form->Bus.PendingCommand.clear();
        return what;
    }

    // Notches of the wheel over the bar, through the window, up and then down, until the control is out of
    // the page's view; true when it is.
    bool wheelAway(QScrollBar *bar, const QWidget *control) {
        QWidget *view = pageScroll(page())->viewport();
        const auto away = [&] { return !rectIn(control, view).intersects(view->rect()); };
        for (const int delta : {120, -120})
            for (int k = 0;
                 k < 40 && !away() && bar->value() != (delta > 0 ? bar->minimum() : bar->maximum()); ++k) {
                const QPointF global = bar->mapToGlobal(QPointF(bar->rect().center()));
                QWindow *window = form->windowHandle();
                QWheelEvent wheel(window->mapFromGlobal(global), global, QPoint(), QPoint(0, delta),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QSpontaneKeyEvent::setSpontaneous(&wheel);
                QApplication::instance()->notify(window, &wheel);
            }
        return away();
    }

    QStringList Wrong;
};

// One test per window size, so each stays short under the sanitizers on a busy machine.
class PageFocusAtSize : public PageFocus, public ::testing::WithParamInterface<QSize> {};

TEST_P(PageFocusAtSize, EveryWayIntoAPageShowsTheFocusedControlWhole) {
    const QSize size = GetParam();
    int stops = 0;
    for (const char *code : FamilyCodes)
        for (int tab = 0; tab < 3; ++tab) {
            showFamilyTab(size, code, tab);
            ASSERT_FALSE(HasFatalFailure());
            shiftTabFromTopStrip();
            const std::vector<QWidget *> reached = tabFromLeftPanel();
            stops += static_cast<int>(reached.size());
            // The page round trip from the edit farthest into the page, where the page change scrolls
            // back from furthest. A page of values only (the third family's Ctrl page) has none.
            const auto reach = [this](QWidget *w) {
                const QRect r = rectIn(w, pageScroll(page())->widget());
                return r.right() + r.bottom();
            };
            QWidget *farthest = nullptr;
            for (QWidget *w : reached)
                if (qobject_cast<QLineEdit *>(w) && (!farthest || reach(w) > reach(farthest)))
                    farthest = w;
            if (farthest)
                roundTrip(farthest);
        }
    EXPECT_GE(stops, 500);
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, PageFocusAtSize, ::testing::ValuesIn(WindowSizes),
                         [](const ::testing::TestParamInfo<QSize> &info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

TEST_F(PageFocus, TheKeyAfterTheFocusCameInActsOnAControlInSight) {
    enum class Entry { ShiftTabFromTopStrip, RoundTripFromRightEnd };
    const QString energyRead = QStringLiteral("command %1 ").arg(PendingCommandCode::EnergyCloneRead);
    const struct {
        const char *Code;
        int Tab;
        Entry How;
        const char *Focused;
        std::vector<Qt::Key> Keys;
        QString Posted;
    } cases[] = {
        {"9826", 1, Entry::ShiftTabFromTopStrip, "Combo_JapanPowerRating", {Qt::Key_Down}, "to 33597"},
        {"9826", 2, Entry::ShiftTabFromTopStrip, "Combo_Japan_RemoteCtrlMode", {Qt::Key_Down}, "to 25409"},
        {"9826", 0, Entry::ShiftTabFromTopStrip, "Edit_DcInjTime", {Qt::Key_5, Qt::Key_Return}, "to 33577"},
        {"9743", 1, Entry::ShiftTabFromTopStrip, "Btn_ReadEnergy", {Qt::Key_Space}, energyRead},
        {"9826", 1, Entry::RoundTripFromRightEnd, "Edit_UHighOff2", {Qt::Key_5, Qt::Key_Return}, "to 33564"},
    };
    for (const QSize size : WindowSizes)
        for (const auto &c : cases) {
            markConnected(false);
            showFamilyTab(size, c.Code, c.Tab);
            ASSERT_FALSE(HasFatalFailure());
            markConnected();
            const std::string at = where().toStdString() + ", " + c.Focused;
            if (c.How == Entry::ShiftTabFromTopStrip) {
                focusTopStrip();
                shiftTab();
            } else {
                auto *edit = child<QLineEdit>(c.Focused);
                QScrollArea *area = pageScroll(page());
                area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
                bringIntoView(edit);
                click(edit);
                pageThere(edit);
                key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            }
            QWidget *f = QApplication::focusWidget();
            EXPECT_EQ(nameOf(f).toStdString(), c.Focused) << at;
            if (!f)
                continue;
            EXPECT_EQ(unseen(f).toStdString(), "") << at;
            if (auto *edit = qobject_cast<QLineEdit *>(f))
                edit->clear();
            for (const Qt::Key k : c.Keys)
                key(k);
            const QString posted = takePosted();
            EXPECT_TRUE(posted.contains(c.Posted)) << at << ": posted \"" << posted.toStdString() << '"';
        }
}

TEST_F(PageFocus, ActivationAClosedDialogAndAClosedContextMenuLeaveAScrolledPageWhereItWas) {
    const auto inBody = [](const QLineEdit *e) {
        for (const QWidget *p = e->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<const ScrollBody *>(p))
                return p->parentWidget()->parentWidget()->objectName() == QLatin1String("Group_PFCtrl");
        return false;
    };
    const auto outsideBodies = [](const QLineEdit *e) {
        for (const QWidget *p = e->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<const ScrollBody *>(p))
                return false;
        return true;
    };
    const struct {
        const char *Name;
        std::function<bool(const QLineEdit *)> Edit;
    } edits[] = {{"an edit in the P-F Control body", inBody}, {"an edit outside any body", outsideBodies}};
    const struct {
        const char *Name;
        std::function<void()> Run;
    } events[] = {
        {"the window deactivated and activated",
         [this] {
             QWidget other;
             other.show();
             other.windowHandle()->requestActivate();
             QApplication::processEvents();
             form->windowHandle()->requestActivate();
             QApplication::processEvents();
         }},
        {"a dialog closed",
         [this] {
             QDialog dialog(form.get());
             dialog.open();
             QApplication::processEvents();
             dialog.reject();
             QApplication::processEvents();
             // The window system hands the activation back to the window.
             form->windowHandle()->requestActivate();
             QApplication::processEvents();
         }},
        {"a context menu closed",
         [this] {
             QMenu menu(form.get());
             menu.addAction(QStringLiteral("Copy"));
             menu.popup(form->mapToGlobal(QPoint(form->width() / 2, form->height() / 2)));
             QApplication::processEvents();
             ASSERT_EQ(QApplication::activePopupWidget(), &menu);
             QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
             QApplication::processEvents();
             ASSERT_FALSE(menu.isVisible());
         }},
    };
    for (const auto &e : edits)
        for (const auto &ev : events) {
            SCOPED_TRACE(std::string(e.Name) + ", " + ev.Name);
            showFamilyTab(QSize(800, 600), "9826", 2);
            ASSERT_FALSE(HasFatalFailure());
            QLineEdit *edit = nullptr;
            for (QLineEdit *candidate : page()->findChildren<QLineEdit *>())
                if (!edit && takesTab(candidate) && e.Edit(candidate))
                    edit = candidate;
            ASSERT_TRUE(edit);
            QScrollArea *area = pageScroll(page());
            area->horizontalScrollBar()->setValue(0);
            area->verticalScrollBar()->setValue(0);
            bringIntoView(edit);
            click(edit);
            ASSERT_EQ(QApplication::focusWidget(), edit) << nameOf(QApplication::focusWidget()).toStdString();
            ASSERT_EQ(unseen(edit).toStdString(), "");
            // The page scrolled on until the edit is out of its view.
            QScrollBar *bar = area->verticalScrollBar();
            ASSERT_TRUE(wheelAway(bar, edit));
            const int pageAt = bar->value();
            const int bodyAt = bodyBar(edit) ? bodyBar(edit)->value() : 0;
            ev.Run();
            EXPECT_EQ(QApplication::focusWidget(), edit) << nameOf(QApplication::focusWidget()).toStdString();
            EXPECT_EQ(bar->value(), pageAt);
            EXPECT_EQ(bodyBar(edit) ? bodyBar(edit)->value() : 0, bodyAt);
        }
}

} // namespace
} // namespace hvn
