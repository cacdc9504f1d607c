// The mouse wheel over the window's value controls (combo boxes, spin boxes, sliders) on every page of the
// design mode, where every panel writes: nothing is posted or sent, the control keeps what it shows, and
// the page under it scrolls, or first the panel body the control scrolls in. The controls are found by type,
// so one added later is held to it too.
#include "mainwindow/form_main.h"
#include "panels/group_panel.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "tests/support/bundled_config.h"
#include "tests/support/config_root.h"
#include "tests/support/sim_serial_link.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

bool isValueControl(const QWidget *w) {
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           (qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w));
}

// What the control shows.
QString shownValue(const QWidget *w) {
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return QStringLiteral("%1 \"%2\"").arg(combo->currentIndex()).arg(combo->currentText());
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return spin->text();
    return QString::number(qobject_cast<const QAbstractSlider *>(w)->value());
}

// The bar of the panel body the control scrolls in, which takes the wheel before the page.
QScrollBar *bodyBarAround(QWidget *w) {
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto *panel = qobject_cast<GroupPanel *>(p); panel && panel->scrollBar())
            return panel->scrollBar()->isHidden() ? nullptr : panel->scrollBar();
    return nullptr;
}

QAbstractScrollArea *scrollAreaAround(QWidget *w) {
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p); area && area->viewport()->isAncestorOf(w))
            return area;
    return nullptr;
}

class MouseWheel : public ::testing::Test {
protected:
    void SetUp() override {
        test::placeBundledConfiguration(root.path());
        chain.addDevice(sim::SimDevice(1, 3));
        form = std::make_unique<TForm_Main>(root.path());
        // Small enough that every page scrolls.
        form->resize(900, 500);
        form->show();
        form->FormShow();
        form->Bus.Port.Backend = link.Serial;
        ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("sim")), 0);
        form->Bus.SetBaudCode(3);
        form->DeviceList.Count = 1;
        form->DeviceList.Ids[0] = 1;
        form->DeviceList.BaudCodes[0] = 3;
        form->ExeSelectInv(0);
        const int design = form->Combo_SelectMode->findText(QStringLiteral("Moonlarks"));
        ASSERT_GE(design, 0);
        form->Combo_SelectMode->setCurrentIndex(design);
        emit form->Combo_SelectMode->activated(design);
        ASSERT_EQ(form->DesignModeActive, 1);
        form->activateWindow();
        QApplication::processEvents();
    }

    // One notch of the wheel over the control, delivered as the window delivers it to the widget under
    // the pointer; a control not shown gets it itself. The result names what went wrong, if anything.
    QString notch(QWidget *control, int delta) {
        const QString value = shownValue(control);
        const std::size_t frames = chain.log().entries().size();
        const QPoint local = control->rect().center();
        const QPointF global = control->mapToGlobal(QPointF(local));
        QStringList wrong;
        if (control->isVisible()) {
            const QPointF at = form->mapFromGlobal(global);
            QWidget *under = form->childAt(at.toPoint());
            if (under != control && !control->isAncestorOf(under))
                wrong << QStringLiteral("not under the pointer");
            QWheelEvent wheel(at, global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(form->windowHandle(), &wheel);
        } else {
            QWheelEvent wheel(QPointF(local), global, QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(control, &wheel);
        }
        if (shownValue(control) != value)
            wrong << QStringLiteral("shows %1 instead of %2").arg(shownValue(control), value);
        if (form->Bus.PendingCommand.Command != 0)
            wrong << QStringLiteral("posted command %1 to %2 := %3")
                         .arg(form->Bus.PendingCommand.Command)
                         .arg(form->Bus.PendingCommand.Address)
                         .arg(form->Bus.PendingCommand.Value);
        if (chain.log().entries().size() != frames)
            wrong << QStringLiteral("sent a request");
        if (!shown.Messages.isEmpty())
            wrong << QStringLiteral("showed \"%1\"").arg(shown.Messages.join(QStringLiteral("\", \"")));
        form->Bus.PendingCommand.clear();
        shown.Messages.clear();
        return wrong.join(QStringLiteral(", "));
    }

    // A notch down and a notch up over the control (the other way where the page stands at its end); on
    // a page that can scroll, each scrolls it.
    void wheelOver(QWidget *control, bool focused) {
        const QString name = control->objectName() + (focused ? " (focused)" : "");
        if (focused) {
            control->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(control->hasFocus()) << name.toStdString();
        }
        auto *page = control->isVisible() ? qobject_cast<QScrollArea *>(scrollAreaAround(control)) : nullptr;
        QScrollBar *bar = page ? page->verticalScrollBar() : nullptr;
        const bool scrolls = bar && bar->maximum() > 0;
        QScrollBar *body = page ? bodyBarAround(control) : nullptr;
        for (const bool down : {true, false}) {
            // The control in the middle of the view, so a notch leaves it under the pointer.
            if (page)
                page->ensureWidgetVisible(control, 50, page->viewport()->height() / 2);
            const int top = scrolls ? bar->value() : 0;
            const bool atEnd = scrolls && top == (down ? bar->maximum() : bar->minimum());
            const int bodyTop = body ? body->value() : 0;
            const QString wrong = notch(control, down != atEnd ? -120 : 120);
            if (!wrong.isEmpty())
                Wrong << name + ": " + wrong;
            if (scrolls && bar->value() == top && (!body || body->value() == bodyTop))
                Wrong << name + ": neither the page nor the panel body around the control scrolled";
        }
        control->clearFocus();
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    sim::SimChain chain;
    test::SimSerialLink link{chain};
    test::TempConfigRoot root;
    std::unique_ptr<TForm_Main> form;
    QStringList Wrong;
};

TEST_F(MouseWheel, NoValueControlOfAnyPageTakesTheWheel) {
    QSet<QWidget *> reached;
    int scrolledPages = 0;
    QTabWidget *pages = form->PageControl;
    for (int k = 0; k < pages->count(); ++k) {
        if (!pages->isTabVisible(k))
            continue;
        pages->setCurrentIndex(k);
        QApplication::processEvents();
        for (QWidget *w : form->findChildren<QWidget *>()) {
            if (!isValueControl(w) || !w->isVisible() || reached.contains(w))
                continue;
            reached.insert(w);
            for (const bool focused : {false, true})
                wheelOver(w, focused);
        }
        const auto *page = pages->widget(k)->findChild<QAbstractScrollArea *>();
        if (page && page->verticalScrollBar()->maximum() > 0)
            ++scrolledPages;
    }
    // The panels no page of this mode shows, as another layout might place them: the wheel reaches them
    // directly, and only a shown control can hold the focus.
    for (QWidget *w : form->findChildren<QWidget *>())
        if (isValueControl(w) && !reached.contains(w) && form->isAncestorOf(w))
            wheelOver(w, false);
    EXPECT_GE(scrolledPages, 7);
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
}

} // namespace
} // namespace hvn
