// The keys that move between pages never choose a value: from the value controls of each family's Config and
// Ctrl pages (combo boxes, one-row lists, each at its last item, where a step back has somewhere to go) and
// from an edit, a button and a radio, Ctrl+PageUp and Ctrl+PageDown do nothing at all, and Ctrl+Tab and
// Ctrl+Shift+Tab show the next and the previous shown page. Typed in a dialog over the window, they leave
// the window's page alone. The keys come through the window as the keyboard gives them, after the control
// took the focus as the user gives it; in design mode, where every panel stands on its page and writes.
#include "mainwindow/form_main.h"
#include "tests/mainwindow/control_sight.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace hvn {
namespace {

using namespace test;

struct PageKey {
    const char *Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Step; // the shown tab it lands on, counted from the one it was pressed on
};

class PageKeys : public test::DesignModeWindow, public ::testing::WithParamInterface<const char *> {
protected:
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(form->windowHandle(), k, modifiers);
    }

    // The focus as the user gives it: a combo box by a click, which opens its list, and Escape, which
    // closes it; an edit and a list by a click; a button or a radio, which a click would press, as Tab gives
    // it.
    QString focusAsUser(QWidget *control) {
        if (auto *combo = qobject_cast<QComboBox *>(control)) {
            QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
            QApplication::processEvents();
            // An empty list does not open, nor does a click into an editable combo's text.
            if (QApplication::activePopupWidget())
                key(Qt::Key_Escape, Qt::NoModifier);
            else if (combo->count() > 0 && !combo->isEditable())
                return QStringLiteral("the click opened no list");
            if (QApplication::activePopupWidget())
                return QStringLiteral("Escape left the list open");
        } else if (auto *list = qobject_cast<QAbstractItemView *>(control)) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        } else if (qobject_cast<QLineEdit *>(control)) {
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        } else {
            control->setFocus(Qt::TabFocusReason);
        }
        return control->hasFocus() ? QString() : QStringLiteral("took no focus");
    }

    // The tabs shown, in their order.
    std::vector<int> shownTabs() const {
        std::vector<int> shown;
        for (int i = 0; i < form->PageControl->count(); ++i)
            if (form->PageControl->isTabVisible(i))
                shown.push_back(i);
        return shown;
    }

    void showPage(int tab) {
        form->PageControl->setCurrentIndex(tab);
        QApplication::processEvents();
    }

    // A combo box or a list at its last item, where a step back has somewhere to go.
    static void toLastItem(QWidget *control) {
        if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->count() > 0) {
            combo->setCurrentIndex(combo->count() - 1);
        } else if (auto *list = qobject_cast<QAbstractItemView *>(control); list && list->model()) {
            const QModelIndex last =
                list->model()->index(list->model()->rowCount(list->rootIndex()) - 1, 0, list->rootIndex());
            list->setCurrentIndex(last);
            list->scrollTo(last, QAbstractItemView::PositionAtTop);
        }
    }

    // Each key from the control, focused anew before each, on the page at position p of the shown tabs.
    // What went wrong goes to Wrong.
    void keysFrom(QWidget *control, std::size_t p, const std::vector<PageKey> &keys) {
        const std::vector<int> tabs = shownTabs();
        const std::size_t n = tabs.size();
        for (const PageKey &k : keys) {
            const int lands = tabs[static_cast<std::size_t>(static_cast<int>(p + n) + k.Step) % n];
            const QString at = QStringLiteral("%1, %2").arg(control->objectName(), QLatin1String(k.Name));
            showPage(tabs[p]);
            toLastItem(control);
            form->Bus.PendingCommand.clear();
            shown.Messages.clear();
            const QString value = shownValue(control);
            const std::size_t frames = chain.log().entries().size();
            if (const QString w = focusAsUser(control); !w.isEmpty()) {
                Wrong << at + QStringLiteral(": ") + w;
                return;
            }
            key(k.Key, k.Modifiers);
            QStringList wrong;
            if (shownValue(control) != value)
                wrong << QStringLiteral("shows %1 instead of %2").arg(shownValue(control), value);
            if (const QString w = sideEffects(frames); !w.isEmpty())
                wrong << w;
            if (form->PageControl->currentIndex() != lands)
                wrong << QStringLiteral("shows page %1 instead of %2")
                             .arg(form->PageControl->tabText(form->PageControl->currentIndex()),
                                  form->PageControl->tabText(lands));
            else if (k.Step == 0 && !control->hasFocus())
                wrong << QStringLiteral("the focus left the control");
            if (!wrong.isEmpty())
                Wrong << at + QStringLiteral(": ") + wrong.join(QStringLiteral(", "));
        }
    }

    // The keys from each control of the page that each picks, and from the first edit, button, radio and
    // one-row list of the page.
    void keysFromEachOf(bool (*each)(const QWidget *), const std::vector<PageKey> &keys) {
        const std::vector<int> tabs = shownTabs();
        std::size_t p = 0;
        while (p < tabs.size() && form->PageControl->tabText(tabs[p]) != QLatin1String(GetParam()))
            ++p;
        ASSERT_LT(p, tabs.size());
        showPage(tabs[p]);
        QWidget *page = form->PageControl->widget(tabs[p]);
        std::vector<QWidget *> controls;
        for (QWidget *w : page->findChildren<QWidget *>())
            if (takesKeys(w) && each(w))
                controls.push_back(w);
        const std::size_t picked = controls.size();
        for (QWidget *w : {firstOf<QLineEdit>(page), firstOf<QPushButton>(page), firstOf<QRadioButton>(page),
                           firstOf<QAbstractItemView>(page, isOneRowList)})
            if (w && std::find(controls.begin(), controls.end(), w) == controls.end())
                controls.push_back(w);
        for (QWidget *control : controls)
            keysFrom(control, p, keys);
        EXPECT_GE(picked, 3);
        EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
    }

    // The first shown control of the kind on the page, not part of a combo box.
    template <class W> static QWidget *firstOf(QWidget *page, bool (*also)(const QWidget *) = nullptr) {
        for (W *w : page->findChildren<W *>())
            if (takesKeys(w) && !qobject_cast<QComboBox *>(w->parentWidget()) && (!also || also(w)))
                return w;
        return nullptr;
    }
};

class PageKeysInADialog : public test::DesignModeWindow {};

bool isCombo(const QWidget *w) {
    return qobject_cast<const QComboBox *>(w);
}

// A control whose value a key could step: a combo box or a one-row list.
bool isValueControl(const QWidget *w) {
    return isCombo(w) || isOneRowList(w);
}

TEST_P(PageKeys, CtrlPageUpAndDownDoNothingFromAnyControl) {
    keysFromEachOf(isValueControl, {{"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier, 0},
                                    {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier, 0}});
}

// Each combo box, which keeps Ctrl+Tab as an item search; the other kinds of control once a page.
TEST_P(PageKeys, CtrlTabAndCtrlShiftTabShowTheNextAndThePreviousPageFromAnyControl) {
    keysFromEachOf(isCombo,
                   {{"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
                    {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1}});
}

// Each family's Config and Ctrl pages that hold controls, by caption.
TEST_F(PageKeysInADialog, CtrlTabAndCtrlShiftTabInADialogLeaveTheWindowsPageAlone) {
    QTabWidget *pages = form->PageControl;
    pages->setCurrentIndex(2);
    QApplication::processEvents();
    QDialog dialog(form.get());
    auto *edit = new QLineEdit(&dialog);
    auto *combo = new QComboBox(&dialog);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    combo->move(0, 40);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    for (QWidget *focused : {static_cast<QWidget *>(edit), static_cast<QWidget *>(combo)})
        for (const bool back : {false, true}) {
            SCOPED_TRACE(std::string(focused->metaObject()->className()) +
                         (back ? ", Ctrl+Shift+Tab" : ", Ctrl+Tab"));
            pages->setCurrentIndex(2);
            focused->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(focused->hasFocus());
            QTest::keyClick(dialog.windowHandle(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                            back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
            EXPECT_EQ(pages->currentIndex(), 2);
        }
}

INSTANTIATE_TEST_SUITE_P(FamilyPages, PageKeys,
                         ::testing::Values("Config9826", "Ctrl9826", "Config9743", "Ctrl9743", "Config9918"),
                         [](const ::testing::TestParamInfo<const char *> &page) {
                             return std::string(page.param);
                         });

} // namespace
} // namespace hvn
