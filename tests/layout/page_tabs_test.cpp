// The keys and the wheel that step through the pages reach only the tabs shown: a page whose tab is hidden
// (another family's pages, the Upgrade and Auto ID pages) opens only through the control that shows it.
#include "layout_window.h"

#include "panels/picture_button.h"
#include "tests/support/user_click.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <vector>

using namespace hvn;
using namespace hvn::test;

namespace {

enum class Step { CtrlTab, CtrlShiftTab, Left, Right, Home, End, WheelDown, WheelUp };

const char *stepName(Step s) {
    static const char *const names[] = {"Ctrl+Tab", "Ctrl+Shift+Tab", "Left",    "Right", "Home",
                                        "End",      "wheel down",     "wheel up"};
    return names[static_cast<int>(s)];
}

// Where a step from the shown tab at position p lands: Ctrl+Tab wraps, the tab bar's own keys and the
// wheel stop at the ends.
int expectedPosition(Step s, int p, int n) {
    switch (s) {
    case Step::CtrlTab:
        return (p + 1) % n;
    case Step::CtrlShiftTab:
        return (p + n - 1) % n;
    case Step::Right:
    case Step::WheelDown:
        return std::min(p + 1, n - 1);
    case Step::Left:
    case Step::WheelUp:
        return std::max(p - 1, 0);
    case Step::Home:
    case Step::End:
        return p;
    }
    return p;
}

class PageTabs : public LayoutWindow {
protected:
    void startShown(const QByteArray &profile = DefaultProfile) {
        writeFile("profile/PreviousSet.VIZ", profile);
        start();
        Form->resize(900, 600);
        Form->show();
        Form->activateWindow();
        QApplication::processEvents();
    }

    std::vector<int> shownTabs() const {
        std::vector<int> shown;
        for (int i = 0; i < Form->PageControl->count(); ++i)
            if (Form->PageControl->isTabVisible(i))
                shown.push_back(i);
        return shown;
    }

    // A control of the page: an edit where the page has one, else whatever on it takes the focus.
    QWidget *controlOf(QWidget *page) const {
        QWidget *any = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
                continue;
            if (qobject_cast<QLineEdit *>(w))
                return w;
            if (!any)
                any = w;
        }
        return any;
    }

    void focus(QWidget *w) {
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    // The step as the user gives it: Ctrl+Tab to the control that has the focus on the page, the tab bar's
    // keys to the focused tab bar, the wheel through the window to the tab bar under the pointer.
    QString take(Step s) {
        QTabWidget *pc = Form->PageControl;
        QTabBar *bar = pc->tabBar();
        switch (s) {
        case Step::CtrlTab:
        case Step::CtrlShiftTab: {
            QWidget *control = controlOf(pc->currentWidget());
            if (!control)
                return QStringLiteral("no control on the page");
            focus(control);
            if (QApplication::focusWidget() != control)
                return QStringLiteral("the control took no focus");
            if (s == Step::CtrlTab)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                                Qt::ControlModifier | Qt::ShiftModifier);
            return QString();
        }
        case Step::Left:
        case Step::Right:
        case Step::Home:
        case Step::End: {
            focus(bar);
            if (QApplication::focusWidget() != bar)
                return QStringLiteral("the tab bar took no focus");
            const Qt::Key key = s == Step::Left    ? Qt::Key_Left
                                : s == Step::Right ? Qt::Key_Right
                                : s == Step::Home  ? Qt::Key_Home
                                                   : Qt::Key_End;
            QTest::keyClick(QApplication::focusWidget(), key);
            return QString();
        }
        case Step::WheelDown:
        case Step::WheelUp: {
            const QPointF global = bar->mapToGlobal(QPointF(bar->tabRect(bar->currentIndex()).center()));
            const QPointF at = Form->mapFromGlobal(global);
            if (Form->childAt(at.toPoint()) != bar)
                return QStringLiteral("the tab bar is not under the pointer");
            QWheelEvent wheel(at, global, QPoint(), QPoint(0, s == Step::WheelDown ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(Form->windowHandle(), &wheel);
            return QString();
        }
        }
        return QString();
    }

    // From each shown tab, each step: it lands on the shown tab expected, asks and says nothing, and a
    // layout page reached went through the page change.
    void stepFromEachPage(const char *situation, bool layoutPages) {
        QTabWidget *pc = Form->PageControl;
        const std::vector<int> shown = shownTabs();
        ASSERT_FALSE(shown.empty()) << situation;
        const int n = static_cast<int>(shown.size());
        const int prompts = Dialogs.Prompts.size();
        for (int p = 0; p < n; ++p) {
            for (Step s : {Step::CtrlTab, Step::CtrlShiftTab, Step::Left, Step::Right, Step::Home, Step::End,
                           Step::WheelDown, Step::WheelUp}) {
                const std::string where = std::string(situation) + ", from " +
                                          pc->tabText(shown[p]).toStdString() + ", " + stepName(s);
                pc->setCurrentIndex(shown[static_cast<std::size_t>(p)]);
                const QString wrong = take(s);
                EXPECT_TRUE(wrong.isEmpty()) << where << ": " << wrong.toStdString();
                const int expected = shown[static_cast<std::size_t>(expectedPosition(s, p, n))];
                EXPECT_EQ(pc->currentIndex(), expected)
                    << where << ": shows " << pc->tabText(pc->currentIndex()).toStdString();
                if (layoutPages) {
                    EXPECT_EQ(Form->PageIndex, Layouts->shownPageIndex()) << where;
                }
            }
        }
        EXPECT_EQ(Dialogs.Prompts.size(), prompts) << situation;
        EXPECT_EQ(Dialogs.Messages, QStringList()) << situation;
    }

    void enterFamilyCode(const char *code) {
        Dialogs.Inputs.push_back(code);
        clickPage(1);
        clickPage(0);
        ASSERT_EQ(Form->EnteredFamilyCode, QString::fromLatin1(code));
    }

    // The window is on a line: the pictures that take it open their pages.
    void connect() {
        Form->ConnectionOpen = true;
        Form->ClosePortButton->setEnabled(true);
    }
};

} // namespace

TEST_F(PageTabs, KeysAndWheelReachOnlyTheTabsShown) {
    struct Case {
        const char *Name;
        const char *Profile;
        const char *Mode;
        const char *Code;    // entered before the steps, or none
        const char *Picture; // clicked before the steps, or none
        QStringList Shown;
    };
    const char *hideTabs = "[Search]\r\nStartID=1\r\nEndID=5\r\nHideTab=1\r\n[Language]\r\nSet=0\r\n"
                           "[AccessCode]\r\nFamily1=9826\r\nFamily2=9743\r\nFamily3=9918\r\n";
    const QStringList familyTabs = {"Main", "Config", "Ctrl"};
    const Case cases[] = {
        {"first family's code", DefaultProfile, "Normal", "9826", nullptr, familyTabs},
        {"second family's code", DefaultProfile, "Normal", "9743", nullptr, familyTabs},
        {"third family's code", DefaultProfile, "Normal", "9918", nullptr, familyTabs},
        {"profile hiding Config and Ctrl", hideTabs, "Normal", nullptr, nullptr, {"Main"}},
        {"design mode",
         DefaultProfile,
         "Moonlarks",
         nullptr,
         nullptr,
         {"Main", "Config9826", "Ctrl9826", "Config9743", "Ctrl9743", "Config9918", "Ctrl9918"}},
        {"Upgrade page", DefaultProfile, "Normal", "9826", "Image_Firmware", {"Upgrade"}},
        {"Auto ID page", DefaultProfile, "Normal", "9826", "Image_AutoID", {"Auto ID"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        startShown(c.Profile);
        chooseMode(c.Mode);
        if (c.Code)
            enterFamilyCode(c.Code);
        if (c.Picture) {
            connect();
            auto *picture = Form->findChild<PictureButton *>(QString::fromLatin1(c.Picture));
            ASSERT_NE(picture, nullptr);
            UserClick(picture);
        }
        ASSERT_EQ(shownTabCaptions(), c.Shown);
        stepFromEachPage(c.Name, !c.Picture);
    }
}

TEST_F(PageTabs, CtrlTabOntoAFamilyPageStillAsksForTheCode) {
    startShown();
    chooseMode("Normal");
    QTabWidget *pc = Form->PageControl;
    for (const char *answer : {"1234", "9743"}) {
        SCOPED_TRACE(answer);
        Dialogs.Messages.clear();
        const int prompts = Dialogs.Prompts.size();
        Dialogs.Inputs.push_back(answer);
        pc->tabBar()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(Dialogs.Prompts.size(), prompts + 1);
        const bool right = QByteArray(answer) == "9743";
        EXPECT_EQ(Dialogs.Messages, right ? QStringList() : QStringList({"Password Error"}));
        EXPECT_EQ(Layouts->shownPageIndex(), right ? 1 : 0);
        EXPECT_EQ(Form->PageIndex, right ? 1 : 0);
    }
}
