// The mouse wheel over the window's value controls (combo boxes, spin boxes, sliders, lists one row high)
// on every page of the design mode, where every panel writes, delivered as the window system delivers it:
// nothing is posted or sent, the control keeps what it shows and never takes the keyboard focus, and the
// page under it scrolls. The controls are found by what they are, so one added later is held to it too.
#include "mainwindow/form_main.h"
#include "pages/family3/time_picker.h"
#include "panels/group_panel.h"
#include "panels/reactive_sign.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "tests/mainwindow/design_mode_window.h"
#include "tests/support/bundled_config.h"
#include "tests/support/config_root.h"
#include "tests/support/sim_serial_link.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

using test::isOneRowList;

bool isValueControl(const QWidget *w) {
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           (qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w)) ||
           isOneRowList(w);
}

// What the control shows.
QString shownValue(const QWidget *w) {
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return QStringLiteral("%1 \"%2\"").arg(combo->currentIndex()).arg(combo->currentText());
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return spin->text();
    if (const auto *list = qobject_cast<const QAbstractItemView *>(w))
        return QStringLiteral("\"%1\" at the top").arg(list->indexAt(QPoint(1, 1)).data().toString());
    return QString::number(qobject_cast<const QAbstractSlider *>(w)->value());
}

// The bars that scroll what lies around the control: the page's and a panel body's.
QList<QScrollBar *> barsAround(QWidget *w) {
    QList<QScrollBar *> bars;
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p); area && area->viewport()->isAncestorOf(w))
            bars << area->verticalScrollBar();
        else if (auto *panel = qobject_cast<GroupPanel *>(p); panel && panel->scrollBar())
            bars << panel->scrollBar();
    }
    return bars;
}

// Some of w shows on the window.
bool shownInPart(const QWidget *w) {
    QRect r = w->rect();
    for (; !r.isEmpty() && !w->isWindow(); w = w->parentWidget())
        r = r.translated(w->pos()) & w->parentWidget()->rect();
    return !r.isEmpty();
}

// Scrolls the page, and the panel body around the control, so the control stands in the middle of each.
void centre(QWidget *control) {
    for (QWidget *p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p); area && area->viewport()->isAncestorOf(control)) {
            area->ensureWidgetVisible(control, 50, area->viewport()->height() / 2);
        } else if (auto *panel = qobject_cast<GroupPanel *>(p); panel && panel->scrollBar()) {
            QWidget *view = panel->scrollBody()->parentWidget();
            const int y = control->mapTo(view, control->rect().center()).y();
            panel->scrollBar()->setValue(panel->scrollBar()->value() + y - view->height() / 2);
        }
    }
}

class MouseWheel : public test::DesignModeWindow {
protected:
    // One notch of the wheel at a point of the window, as the window system delivers it: spontaneous, to
    // the window, which hands it to the widget under the pointer (Qt moves the focus only for such a wheel).
    void wheelAt(const QPointF &global, int delta) {
        QWindow *window = form->windowHandle();
        QWheelEvent wheel(window->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::instance()->notify(window, &wheel);
    }

    // A key as the keyboard gives it: to the window, which hands it to the widget with the focus.
    void key(Qt::Key k) { QTest::keyClick(form->windowHandle(), k); }

    // A digit and Return typed into the edit from empty, in view: what the edit itself does with them.
    QString typeInto(QLineEdit *edit) {
        const std::size_t frames = chain.log().entries().size();
        centre(edit);
        focusEdit(edit);
        key(Qt::Key_5);
        key(Qt::Key_Return);
        return sideEffects(frames);
    }

    void focusEdit(QLineEdit *edit) {
        edit->clear();
        edit->setFocus(Qt::OtherFocusReason);
    }

    // One notch over the control, centred in the page (and panel body); down, or up where everything
    // around it stands at its end. The result names what went wrong, if anything.
    QString notchOver(QWidget *control) {
        centre(control);
        const QList<QScrollBar *> bars = barsAround(control);
        bool canGoDown = false, canScroll = false;
        QList<int> before;
        for (const QScrollBar *bar : bars) {
            canGoDown = canGoDown || bar->value() < bar->maximum();
            canScroll = canScroll || bar->maximum() > 0;
            before << bar->value();
        }
        QStringList wrong;
        const QPointF global = control->mapToGlobal(QPointF(control->rect().center()));
        QWidget *under = form->childAt(form->mapFromGlobal(global).toPoint());
        if (under != control && !control->isAncestorOf(under))
            wrong << QStringLiteral("not under the pointer");
        wheelAt(global, canGoDown ? -120 : 120);
        bool scrolled = false;
        for (int k = 0; k < bars.size(); ++k)
            scrolled = scrolled || bars[k]->value() != before[k];
        if (canScroll && !scrolled)
            wrong << QStringLiteral("nothing around it scrolled");
        return wrong.join(QStringLiteral(", "));
    }

    // With the focus in an edit of the page: a notch over the control, then PageDown, a digit and Return.
    // The keys stay with the edit and do there only what they do without the notch.
    void wheelThenKeys(QWidget *control, QLineEdit *edit, const QString &typed) {
        const QString name = control->objectName() + QStringLiteral(" (edit ") + edit->objectName() + ')';
        const QString value = shownValue(control);
        const std::size_t frames = chain.log().entries().size();
        focusEdit(edit);
        QStringList wrong;
        if (const QString w = notchOver(control); !w.isEmpty())
            wrong << w;
        if (QWidget *f = QApplication::focusWidget(); f != edit)
            wrong << QStringLiteral("the notch gave the focus to %1").arg(f ? f->objectName() : "nothing");
        if (const QString w = sideEffects(frames); !w.isEmpty())
            wrong << QStringLiteral("the notch ") + w;
        key(Qt::Key_PageDown);
        // An edit the page scrolled wholly out of view takes no key; shown at all, it takes the keys.
        const QString expected = shownInPart(edit) ? typed : QString();
        key(Qt::Key_5);
        key(Qt::Key_Return);
        if (shownValue(control) != value)
            wrong << QStringLiteral("shows %1 instead of %2").arg(shownValue(control), value);
        if (QApplication::focusWidget() != edit)
            wrong << QStringLiteral("the keys left the edit");
        if (const QString w = sideEffects(frames); w != expected)
            wrong << QStringLiteral("the keys %1 where the edit alone %2")
                         .arg(w.isEmpty() ? QStringLiteral("did nothing") : w,
                              expected.isEmpty() ? QStringLiteral("does nothing") : expected);
        if (!wrong.isEmpty())
            Wrong << name + ": " + wrong.join(QStringLiteral(", "));
    }

    // A notch down and a notch up over the control while it has the focus.
    void wheelOverFocused(QWidget *control) {
        const QString name = control->objectName() + QStringLiteral(" (focused)");
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(control->hasFocus()) << name.toStdString();
        const QString value = shownValue(control);
        const std::size_t frames = chain.log().entries().size();
        for (int k = 0; k < 2; ++k)
            if (const QString w = notchOver(control); !w.isEmpty())
                Wrong << name + ": " + w;
        if (shownValue(control) != value)
            Wrong << name + QStringLiteral(": shows %1 instead of %2").arg(shownValue(control), value);
        if (const QString w = sideEffects(frames); !w.isEmpty())
            Wrong << name + ": " + w;
        control->clearFocus();
    }

    // Shows the page that shows the control (the layout places a panel when its page is shown), with the
    // control in view.
    void showControl(QWidget *control) {
        QTabWidget *pages = form->PageControl;
        for (int k = 0; k < pages->count() && !control->isVisible(); ++k) {
            if (!pages->isTabVisible(k))
                continue;
            pages->setCurrentIndex(k);
            QApplication::processEvents();
        }
        ASSERT_TRUE(control->isVisible()) << qPrintable(control->objectName());
        centre(control);
    }

    // A left click at a point of the widget, as the mouse gives it.
    void click(QWidget *w, const QPoint &at) {
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(form.get(), at));
    }

    // A panel no page of this mode shows, as another layout might place it: the wheel reaches the
    // control directly, and only a shown control can hold the focus.
    void wheelOverHidden(QWidget *control) {
        const QString value = shownValue(control);
        const std::size_t frames = chain.log().entries().size();
        for (const int delta : {-120, 120}) {
            const QPointF at(control->rect().center());
            QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(control, &wheel);
        }
        if (shownValue(control) != value)
            Wrong << control->objectName() +
                         QStringLiteral(": shows %1 instead of %2").arg(shownValue(control), value);
        if (const QString w = sideEffects(frames); !w.isEmpty())
            Wrong << control->objectName() + ": " + w;
    }
};

// An edit of the page that takes typing: not part of a value control.
QLineEdit *editOf(QWidget *page) {
    for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
        bool part = false;
        for (QWidget *p = edit->parentWidget(); p && p != page; p = p->parentWidget())
            part = part || isValueControl(p);
        if (!part && edit->isVisible() && edit->isEnabled() && !edit->isReadOnly())
            return edit;
    }
    return nullptr;
}

TEST_F(MouseWheel, NoValueControlOfAnyPageTakesTheWheelOrTheFocus) {
    QSet<QWidget *> reached;
    int scrolledPages = 0, lists = 0;
    QLineEdit *edit = nullptr;
    QString typed;
    const auto wheelOver = [&](QWidget *parent) {
        for (QWidget *w : parent->findChildren<QWidget *>()) {
            if (!isValueControl(w) || !w->isVisible() || reached.contains(w))
                continue;
            reached.insert(w);
            lists += isOneRowList(w);
            wheelThenKeys(w, edit, typed);
            wheelOverFocused(w);
        }
    };
    QTabWidget *pages = form->PageControl;
    int firstWithEdit = -1;
    for (int k = 0; k < pages->count(); ++k) {
        if (!pages->isTabVisible(k))
            continue;
        pages->setCurrentIndex(k);
        QApplication::processEvents();
        const auto *page = pages->widget(k)->findChild<QAbstractScrollArea *>();
        if (page && page->verticalScrollBar()->maximum() > 0)
            ++scrolledPages;
        edit = editOf(pages->widget(k));
        if (!edit) {
            for (const QWidget *w : pages->widget(k)->findChildren<QWidget *>())
                ASSERT_FALSE(isValueControl(w) && w->isVisible())
                    << "no edit beside " << qPrintable(w->objectName());
            continue;
        }
        typed = typeInto(edit);
        firstWithEdit = firstWithEdit < 0 ? k : firstWithEdit;
        wheelOver(pages->widget(k));
    }
    // Last, those beside the pages: the mode selector among them would end the design mode.
    pages->setCurrentIndex(firstWithEdit);
    edit = editOf(pages->widget(firstWithEdit));
    typed = typeInto(edit);
    wheelOver(form.get());
    for (QWidget *w : form->findChildren<QWidget *>())
        if (isValueControl(w) && !reached.contains(w) && form->isAncestorOf(w))
            wheelOverHidden(w);
    EXPECT_GE(scrolledPages, 7);
    EXPECT_GE(lists, 50);
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
}

TEST_F(MouseWheel, AComboReachedByTabOrAClickStillTakesItsKeys) {
    const struct {
        const char *Name;
        int Register;
    } combos[] = {{"Combo_Country", 797}, {"Combo_Baudrate", 33821}};
    markConnected();
    for (const auto &c : combos)
        for (const bool byTab : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (byTab ? " by Tab" : " by a click"));
            auto *combo = form->findChild<QComboBox *>(c.Name);
            ASSERT_TRUE(combo);
            showControl(combo);
            form->setFocus(Qt::OtherFocusReason);
            if (byTab) {
                // Tab from the control before it in the chain.
                QWidget *before = combo->previousInFocusChain();
                while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() ||
                       !before->isEnabled())
                    before = before->previousInFocusChain();
                before->setFocus(Qt::TabFocusReason);
                key(Qt::Key_Tab);
            } else {
                click(combo, combo->rect().center());
                ASSERT_TRUE(QApplication::activePopupWidget());
                key(Qt::Key_Escape);
            }
            EXPECT_TRUE(combo->hasFocus());
            const int index = combo->currentIndex();
            form->Bus.PendingCommand.clear();
            key(Qt::Key_Down);
            EXPECT_EQ(combo->currentIndex(), index + 1);
            EXPECT_NE(form->Bus.PendingCommand.Command, 0);
            EXPECT_EQ(form->Bus.PendingCommand.Address, c.Register);
            form->Bus.PendingCommand.clear();
        }
}

TEST_F(MouseWheel, SelectorsAndTimeListsAreSetByAClickAndTheArrowKeys) {
    auto *selector = form->findChild<IndCapSelector *>();
    auto *hours = form->findChild<SpinnerList *>();
    ASSERT_TRUE(selector && hours);
    const struct {
        QAbstractItemView *List;
        std::function<int()> Top;
        std::function<void()> Reset;
    } lists[] = {
        {selector, [selector] { return selector->topIndex(); }, [selector] { selector->setTopIndex(0); }},
        {hours, [hours] { return hours->shown(); }, [hours] { hours->showItem(0); }}};
    for (const auto &l : lists) {
        SCOPED_TRACE(l.List->objectName().toStdString());
        showControl(l.List);
        l.Reset();
        // The lower end of its bar steps it on.
        QScrollBar *bar = l.List->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        click(bar, QPoint(bar->width() / 2, bar->height() - 2));
        EXPECT_EQ(l.Top(), 1);
        // A click on its item gives it the keys.
        l.Reset();
        click(l.List->viewport(), QPoint(2, 2));
        EXPECT_TRUE(l.List->hasFocus());
        key(Qt::Key_Down);
        EXPECT_EQ(l.Top(), 1);
        key(Qt::Key_Up);
        EXPECT_EQ(l.Top(), 0);
    }
}

} // namespace
} // namespace hvn
