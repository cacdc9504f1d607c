// A key never acts on a control the user cannot see whole. Each value control and button of a page
// (combo boxes, one-row lists, edits, radios, check boxes, buttons), focused as the user focuses it, then
// taken wholly out of view by the wheel or by a drag of a scroll bar (its panel's body first, then the
// page), takes the keys that would choose, press or type: nothing is posted, sent or shown, its value and
// the focus stay, and PageUp and PageDown scroll what lies around it where that can still move. An edit (an
// editable combo box too) left partly in view is shown whole by the digit typed into it, and Return then
// does what it does with the edit in view; any other control left partly in view (a combo box that cannot
// be typed into, a button) takes no key. A control whose edge lies on its view's edge is whole and takes
// its keys. A Tab walk afterwards still reaches every shown control; F11 folds the header bar from any
// focus, and what stands in a folded bar is out of view. In design mode, where every panel stands on its
// page and writes; events go to the window as the window system delivers them.
#include "tests/mainwindow/control_sight.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <vector>

namespace hvn {
namespace {

using namespace test;

enum class Way { Wheel, Drag };

struct Key {
    const char *Name;
    Qt::Key Code;
    int Scrolls; // 1 or -1 for a key that scrolls a page down or up, else 0
};

const Key Keys[] = {{"PageDown", Qt::Key_PageDown, 1}, {"PageUp", Qt::Key_PageUp, -1},
                    {"Down", Qt::Key_Down, 0},         {"Up", Qt::Key_Up, 0},
                    {"End", Qt::Key_End, 0},           {"Home", Qt::Key_Home, 0},
                    {"Space", Qt::Key_Space, 0},       {"5", Qt::Key_5, 0},
                    {"Return", Qt::Key_Return, 0}};

// The window in design mode with the helpers that give a control the focus and cut it by a view's edge.
class SightKeys : public test::DesignModeWindow {
protected:
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->windowHandle(), k, modifiers);
    }

    QPoint inWindow(const QWidget *w, QPoint at) const { return w->mapTo(form.get(), at); }

    void showPage(const char *caption) {
        test::showPage(*form, caption);
        sideEffects(chain.log().entries().size());
    }

    // The focus as the user gives it, through the window, with the control in the middle of the page (and
    // body) first: a click, which opens a combo's list, closed by Escape; a button, radio or check box
    // pressed and released off it, which focuses it without pressing it.
    QString focusByClick(QWidget *control) {
        centre(control);
        const QPoint middle = control->rect().center();
        if (qobject_cast<QAbstractButton *>(control)) {
            QTest::mousePress(control, Qt::LeftButton, {}, middle);
            const QPoint off(-20, control->height() / 2);
            QTest::mouseMove(control, off);
            QTest::mouseRelease(control, Qt::LeftButton, {}, off);
        } else if (auto *list = qobject_cast<QAbstractItemView *>(control)) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        } else {
            QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, inWindow(control, middle));
            QApplication::processEvents();
            if (QApplication::activePopupWidget())
                key(Qt::Key_Escape);
            if (QApplication::activePopupWidget())
                return QStringLiteral("Escape left the list open");
        }
        sideEffects(chain.log().entries().size());
        return control->hasFocus() ? QString() : QStringLiteral("took no focus");
    }

    // The control cut by an edge of the nearest area around it that can cut it (top or bottom, else left or
    // right); false when none can.
    static bool cutByAnEdge(QWidget *control) {
        for (const Area &a : areasAround(control))
            for (QScrollBar *bar : {a.Vertical, a.Horizontal}) {
                if (!bar || bar->maximum() == bar->minimum())
                    continue;
                const bool vertical = bar->orientation() == Qt::Vertical;
                const int length = vertical ? control->height() : control->width();
                const int view = vertical ? a.View->height() : a.View->width();
                for (const bool start : {true, false}) {
                    const QPoint pos = control->mapTo(a.View, QPoint(0, 0));
                    const int want = start ? -length / 2 : view - length / 2;
                    bar->setValue(bar->value() + (vertical ? pos.y() : pos.x()) - want);
                    if (!outOfView(control) && !wholeInView(control))
                        return true;
                }
            }
        return false;
    }

    // The text typed into an edit or an editable combo box.
    static QString typed(const QWidget *control) {
        if (const auto *combo = qobject_cast<const QComboBox *>(control))
            return combo->currentText();
        return static_cast<const QLineEdit *>(control)->text();
    }

    static void clearTyped(QWidget *control) {
        if (auto *combo = qobject_cast<QComboBox *>(control))
            combo->clearEditText();
        else
            static_cast<QLineEdit *>(control)->clear();
    }

    // A digit and Return into an edit or an editable combo box from empty: with it in view, then with it
    // cut by an edge, where the digit shows it whole, gives the text it gave in view (a combo may complete
    // it) and Return does as it did.
    void typeIntoCut(QWidget *control) {
        const QString name = nameOf(control);
        if (!focusByClick(control).isEmpty())
            return;
        clearTyped(control);
        key(Qt::Key_5);
        const QString text = typed(control);
        key(Qt::Key_Return);
        const QString whole = sideEffects(0 + chain.log().entries().size());
        if (!cutByAnEdge(control))
            return;
        ++CutEdits;
        clearTyped(control);
        const std::size_t frames = chain.log().entries().size();
        key(Qt::Key_5);
        QStringList wrong;
        if (typed(control) != text || text.isEmpty())
            wrong << QStringLiteral("the digit gave \"%1\" where in view it gave \"%2\"")
                         .arg(typed(control), text);
        if (!wholeInView(control))
            wrong << QStringLiteral("the digit left it cut");
        key(Qt::Key_Return);
        if (const QString w = sideEffects(frames); w != whole)
            wrong << QStringLiteral("Return %1 where in view it %2").arg(w, whole);
        if (!wholeInView(control))
            wrong << QStringLiteral("Return left it cut");
        if (!wrong.isEmpty())
            Wrong << name + QStringLiteral(", cut: ") + wrong.join(QStringLiteral(", "));
    }

    // The control taken out of view by the bars of the areas around it, innermost first, each moved to the
    // end that takes the control farther away; true when it is.
    static bool scrollOutOfView(const QWidget *control) {
        for (const Area &a : areasAround(control))
            for (QScrollBar *bar : {a.Vertical, a.Horizontal}) {
                if (outOfView(control))
                    return true;
                if (!bar)
                    continue;
                const bool vertical = bar->orientation() == Qt::Vertical;
                const QPoint pos = control->mapTo(a.View, QPoint(0, 0));
                const int view = vertical ? a.View->height() : a.View->width();
                const int inContent = bar->value() + (vertical ? pos.y() : pos.x());
                bar->setValue(2 * inContent < bar->maximum() + view ? bar->maximum() : bar->minimum());
            }
        return outOfView(control);
    }

    // The control whole in every view around it, with its top or left (start), else its bottom or right
    // edge on the very edge of the nearest view that scrolls that way; false where that cannot be.
    static bool layOnEdge(QWidget *control, bool vertical, bool start) {
        centre(control);
        for (const Area &a : areasAround(control)) {
            QScrollBar *bar = vertical ? a.Vertical : a.Horizontal;
            if (!bar || bar->maximum() == bar->minimum())
                continue;
            const int length = vertical ? control->height() : control->width();
            const int view = vertical ? a.View->height() : a.View->width();
            const auto pos = [&] {
                const QPoint p = control->mapTo(a.View, QPoint(0, 0));
                return vertical ? p.y() : p.x();
            };
            bar->setValue(bar->value() + pos() - (start ? 0 : view - length));
            return pos() == (start ? 0 : view - length) && wholeInView(control);
        }
        return false;
    }

    int CutEdits = 0;
    int CutOthers = 0;
};

class KeysOutOfSight : public SightKeys, public ::testing::WithParamInterface<std::tuple<const char *, Way>> {
protected:
    // One notch of the wheel over the part of the bar the window shows, as the window system delivers it.
    void notch(QScrollBar *bar, int step) {
        const QPointF global = form->mapToGlobal(QPointF(seenPart(bar).center()));
        QWindow *window = form->windowHandle();
        QWheelEvent wheel(window->mapFromGlobal(global), global, QPoint(), QPoint(0, -120 * step),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::instance()->notify(window, &wheel);
    }

    static QRect handleOf(QScrollBar *bar) {
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.subControls = QStyle::SC_All;
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        if (bar->orientation() == Qt::Horizontal)
            opt.state |= QStyle::State_Horizontal;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    }

    // The bar's handle pressed, moved a few pixels at a time toward one end, and released once the control
    // is out of view or the bar stands at that end.
    void drag(QScrollBar *bar, int step, const QWidget *control) {
        QWindow *window = form->windowHandle();
        QPoint at = inWindow(bar, handleOf(bar).center());
        if (!seenPart(bar).contains(at))
            return;
        const QPoint move = bar->orientation() == Qt::Vertical ? QPoint(0, 12 * step) : QPoint(12 * step, 0);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        for (int k = 0; k < 200 && !outOfView(control) && bar->value() != (step > 0 ? bar->maximum() : 0);
             ++k) {
            at += move;
            QTest::mouseMove(window, at);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    }

    // The control taken wholly out of view the way of the test: the body around it first, then the
    // page, each down and up, then sideways; true when it is.
    bool scrollAway(const QWidget *control) {
        const Way way = std::get<1>(GetParam());
        for (const Area &a : areasAround(control))
            for (QScrollBar *bar : {a.Vertical, a.Horizontal})
                for (const int step : {1, -1}) {
                    if (outOfView(control))
                        return true;
                    if (!bar || bar->maximum() == bar->minimum() || seenPart(bar).isEmpty())
                        continue;
                    if (way == Way::Drag) {
                        drag(bar, step, control);
                        continue;
                    }
                    for (int k = 0; k < 100 && !outOfView(control) &&
                                    bar->value() != (step > 0 ? bar->maximum() : bar->minimum());
                         ++k)
                        notch(bar, step);
                }
        return outOfView(control);
    }

    struct Bars {
        std::vector<QScrollBar *> Shown; // the bars of the areas around that show
        std::vector<int> At;
    };

    // Those of the scroll areas around the control that show; only the page's where a press on a bar gave
    // the page the focus, which then takes the keys itself.
    static Bars barsAround(const QWidget *control, const QWidget *focused) {
        Bars bars;
        for (const Area &a : areasAround(control))
            if (!seenPart(a.View).isEmpty() && a.Vertical &&
                (focused == control || a.View->parentWidget() == focused)) {
                bars.Shown.push_back(a.Vertical);
                bars.At.push_back(a.Vertical->value());
            }
        return bars;
    }

    // Each key with the control out of view; what went wrong goes to Wrong.
    void keysOutOfView(QWidget *control) {
        const QString name = nameOf(control);
        if (const QString w = focusByClick(control); !w.isEmpty()) {
            Wrong << name + ": " + w;
            return;
        }
        for (const Key &k : Keys) {
            const QString at = name + ", " + QLatin1String(k.Name);
            if (!scrollAway(control)) {
                Stuck << name;
                return;
            }
            // A press on a scroll bar gives the page around it the focus, as Qt does.
            QWidget *focused = QApplication::focusWidget();
            const Bars before = barsAround(control, focused);
            QStringList wrong = keyChanges(control, focused, k.Code);
            bool could = false, moved = false;
            for (std::size_t b = 0; b < before.Shown.size(); ++b) {
                const QScrollBar *bar = before.Shown[b];
                could =
                    could || (k.Scrolls > 0 ? before.At[b] < bar->maximum() : before.At[b] > bar->minimum());
                moved = moved || bar->value() != before.At[b];
            }
            if (k.Scrolls != 0 && could && !moved)
                wrong << QStringLiteral("nothing around it scrolled");
            if (!wrong.isEmpty())
                Wrong << at + ": " + wrong.join(QStringLiteral(", "));
        }
    }

    // Presses the key: what it changed of the control's value, the frames and posts, and the focus, which
    // stays on focused.
    QStringList keyChanges(QWidget *control, QWidget *focused, Qt::Key code) {
        const QString value = shownValue(control);
        const std::size_t frames = chain.log().entries().size();
        key(code);
        QStringList wrong;
        if (shownValue(control) != value)
            wrong << QStringLiteral("shows %1 instead of %2").arg(shownValue(control), value);
        if (const QString w = sideEffects(frames); !w.isEmpty())
            wrong << w;
        if (QApplication::focusWidget() != focused)
            wrong << QStringLiteral("the focus went to ") + nameOf(QApplication::focusWidget());
        return wrong;
    }

    // Each key with a control that is no edit cut by an edge of a view around it (cut again before each
    // key, since a key may scroll): a combo box that cannot be typed into chooses no item, a button is not
    // pressed, nothing is posted or sent and the focus stays.
    void keysOnCut(QWidget *control) {
        const QString name = nameOf(control);
        if (!focusByClick(control).isEmpty())
            return;
        for (const Key &k : Keys) {
            if (!cutByAnEdge(control))
                return;
            if (const QStringList wrong = keyChanges(control, control, k.Code); !wrong.isEmpty())
                Wrong << name + QStringLiteral(", cut, ") + QLatin1String(k.Name) + ": " +
                             wrong.join(QStringLiteral(", "));
        }
        ++CutOthers;
    }

    // Tab from the page's first control until the focus leaves the page: every shown control is reached.
    void tabWalkReachesEveryControl(QWidget *page) {
        QWidget *first = page->nextInFocusChain();
        while (first != page && !(page->isAncestorOf(first) && takesKeys(first)))
            first = first->nextInFocusChain();
        ASSERT_NE(first, page);
        first->setFocus(Qt::TabFocusReason);
        QSet<const QWidget *> reached;
        for (int step = 0; step < 3000 && page->isAncestorOf(QApplication::focusWidget()); ++step) {
            reached.insert(QApplication::focusWidget());
            key(Qt::Key_Tab);
        }
        QStringList unreached;
        for (const QWidget *w : page->findChildren<QWidget *>())
            if (takesKeys(w) && !reached.contains(w) && !w->focusProxy())
                unreached << nameOf(w);
        EXPECT_TRUE(unreached.isEmpty()) << "not reached by Tab: " << unreached.join(", ").toStdString();
    }

    QStringList Stuck;
};

TEST_P(KeysOutOfSight, NoKeyActsOnAControlOutOfViewAndACutEditIsShownByTheFirstKey) {
    showPage(std::get<0>(GetParam()));
    ASSERT_FALSE(HasFatalFailure());
    QWidget *page = form->PageControl->currentWidget();
    std::vector<QWidget *> controls;
    for (QWidget *w : page->findChildren<QWidget *>())
        if (isCase(w))
            controls.push_back(w);
    for (QWidget *control : controls)
        keysOutOfView(control);
    if (std::get<1>(GetParam()) == Way::Wheel)
        for (QWidget *control : controls) {
            if (auto *combo = qobject_cast<QComboBox *>(control);
                isEdit(control) || (combo && combo->isEditable()))
                typeIntoCut(control);
            else
                keysOnCut(control);
        }
    tabWalkReachesEveryControl(page);
    EXPECT_GE(controls.size(), 3u);
    if (std::get<1>(GetParam()) == Way::Wheel) {
        EXPECT_GT(CutOthers, 0) << "no control but an edit was cut by an edge";
    }
    EXPECT_LT(Stuck.size(), static_cast<int>(controls.size()) / 2)
        << "never out of view: " << Stuck.join(", ").toStdString();
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, KeysOutOfSight,
                         ::testing::Combine(::testing::Values("Main", "Config9826", "Ctrl9826", "Config9743",
                                                              "Ctrl9743", "Config9918", "Auto ID"),
                                            ::testing::Values(Way::Wheel, Way::Drag)),
                         [](const ::testing::TestParamInfo<std::tuple<const char *, Way>> &info) {
                             std::string page = std::get<0>(info.param);
                             page.erase(std::remove(page.begin(), page.end(), ' '), page.end());
                             return page +
                                    (std::get<1>(info.param) == Way::Wheel ? "_Wheel" : "_ScrollBarDrag");
                         });

// F11 folds the header bar and F11 again unfolds it, as a click on its fold label does, whatever has the
// focus: a control in view, one out of view (which keeps every other key), the device tree, the page. The
// focused control keeps its value and the focus, and nothing is posted or sent.
TEST_F(SightKeys, F11FoldsAndUnfoldsTheHeaderBarWhateverHasTheFocus) {
    showPage("Config9826");
    QWidget *page = form->PageControl->currentWidget();
    QWidget *combo = nullptr;
    QWidget *edit = nullptr;
    QWidget *button = nullptr;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        auto *box = qobject_cast<QComboBox *>(w);
        if (!combo && isCase(w) && box && !box->isEditable())
            combo = w;
        if (!edit && isCase(w) && isEdit(w))
            edit = w;
        if (!button && isCase(w) && qobject_cast<QAbstractButton *>(w))
            button = w;
    }
    ASSERT_TRUE(combo && edit && button);
    auto *area = page->findChild<QScrollArea *>();
    const struct {
        const char *Name;
        QWidget *Focused;
        bool OutOfView;
    } cases[] = {{"a combo box in view", combo, false},      {"a combo box out of view", combo, true},
                 {"an edit out of view", edit, true},        {"a button out of view", button, true},
                 {"the device tree", form->TreeView, false}, {"the page", area, false}};
    for (const auto &c : cases)
        for (const bool fold : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (fold ? ", folding" : ", unfolding"));
            if (page->isAncestorOf(c.Focused)) {
                ASSERT_EQ(focusByClick(c.Focused).toStdString(), "");
            } else {
                c.Focused->setFocus(Qt::OtherFocusReason);
            }
            if (c.OutOfView) {
                ASSERT_TRUE(scrollOutOfView(c.Focused));
            }
            const QString value = shownValue(c.Focused);
            const std::size_t frames = chain.log().entries().size();
            key(Qt::Key_F11);
            EXPECT_EQ(form->Label_TopRetract->text().toStdString(), fold ? "+" : "_");
            EXPECT_EQ(form->Group_Top->height(), fold ? 14 : 75);
            EXPECT_EQ(QApplication::focusWidget(), c.Focused)
                << nameOf(QApplication::focusWidget()).toStdString();
            EXPECT_EQ(shownValue(c.Focused).toStdString(), value.toStdString());
            EXPECT_EQ(sideEffects(frames).toStdString(), "");
            // The fold shows the window on the whole screen and the unfold maximised, where the page
            // scrolls no more; back at the test's size, with the bar as F11 left it.
            form->showNormal();
            form->resize(900, 500);
            QApplication::processEvents();
        }
}

// An edge of a combo box laid exactly on the edge of the nearest view around it that scrolls that way (a
// panel's body, else the page) leaves it whole: after Tab onto it, Down (Up at its last item) chooses an
// item and nothing scrolls. Each combo box of a page, each edge.
TEST_F(SightKeys, AComboWhoseEdgeLiesOnItsViewsEdgeTakesTheKeys) {
    const struct {
        const char *Name;
        bool Vertical;
        bool Start; // the view's top or left edge, else its bottom or right one
    } edges[] = {
        {"top", true, true}, {"left", false, true}, {"bottom", true, false}, {"right", false, false}};
    markConnected();
    int laid[4] = {};
    for (const char *caption : {"Config9826", "Ctrl9743"}) {
        showPage(caption);
        ASSERT_FALSE(HasFatalFailure());
        for (QComboBox *combo : form->PageControl->currentWidget()->findChildren<QComboBox *>()) {
            if (!isCase(combo) || combo->isEditable() || combo->count() < 2)
                continue;
            QWidget *before = combo->previousInFocusChain();
            while (!takesKeys(before) || before == combo)
                before = before->previousInFocusChain();
            for (std::size_t e = 0; e < std::size(edges); ++e) {
                const auto &edge = edges[e];
                const QString at = QStringLiteral("%1, %2 on the %3 edge")
                                       .arg(QLatin1String(caption), nameOf(combo), QLatin1String(edge.Name));
                before->setFocus(Qt::TabFocusReason);
                if (!layOnEdge(combo, edge.Vertical, edge.Start))
                    continue;
                ++laid[e];
                sideEffects(chain.log().entries().size());
                const std::vector<int> bars = barValues(combo);
                const int index = combo->currentIndex();
                key(Qt::Key_Tab);
                QStringList wrong;
                if (QApplication::focusWidget() != combo)
                    wrong << QStringLiteral("Tab went to ") + nameOf(QApplication::focusWidget());
                key(index + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
                if (combo->currentIndex() == index)
                    wrong << QStringLiteral("the key chose nothing");
                if (barValues(combo) != bars)
                    wrong << QStringLiteral("a view around it scrolled");
                if (!wrong.isEmpty())
                    Wrong << at + ": " + wrong.join(QStringLiteral(", "));
                const QSignalBlocker block(combo);
                combo->setCurrentIndex(index);
                sideEffects(chain.log().entries().size());
            }
        }
    }
    for (std::size_t e = 0; e < std::size(edges); ++e)
        EXPECT_GT(laid[e], 0) << "no combo box laid on the " << edges[e].Name << " edge";
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.size() << " wrong:\n" << Wrong.join('\n').toStdString();
}

// The port box, which the top strip of a window 800 x 600 wide can show in part, is an edit: the first
// digit typed shows it whole and is taken.
TEST_F(SightKeys, ThePortBoxShownInPartTakesTheFirstKeyTypedAndShowsWhole) {
    form->ListSerialPorts = [] {
        return QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1")};
    };
    form->resize(800, 600);
    QApplication::processEvents();
    QComboBox *box = form->Combo_COM;
    ASSERT_TRUE(takesKeys(box));
    typeIntoCut(box);
    EXPECT_EQ(CutEdits, 1);
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.join('\n').toStdString();
}

// A control of a folded bar (the header bar folded by F11, the left panel by its fold label) is out of
// view: keys and the tree's Return act on nothing, the Tab walk passes it, and only F11 unfolds the header.
// Each row runs with the bars open, where the same keys act, and folded.
class FoldedBars : public SightKeys {
public:
    struct Row {
        const char *Name;
        void (*Run)(FoldedBars &);
    };

    static const Row Rows[];

protected:
    virtual bool folded() const = 0;

    void clickAt(QWidget *w, QPoint at) {
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, inWindow(w, at));
        QApplication::processEvents();
    }

    // The item chosen from the box's own list with the mouse: a click opens the list, the pointer moves onto
    // the item and clicks it. Qt's list takes a release within a double click's time of its opening for
    // the end of the opening click; a user's choice comes later, as the interval of 0 lets it here.
    void chooseWithTheMouse(QComboBox *box, int index) {
        const int interval = QApplication::doubleClickInterval();
        QApplication::setDoubleClickInterval(0);
        const auto restore = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
        clickAt(box, box->rect().center());
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(list->isVisible());
        const QPoint at = list->visualRect(box->model()->index(index, 0)).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_EQ(box->currentIndex(), index);
    }

    // The header bar folded by F11 where the row runs folded; the focus stays where it was.
    void foldHeader() {
        if (!folded())
            return;
        QWidget *focused = QApplication::focusWidget();
        key(Qt::Key_F11);
        ASSERT_EQ(form->Group_Top->height(), 14);
        ASSERT_EQ(QApplication::focusWidget(), focused);
    }

    // The left panel folded by a click on its fold label where the row runs folded.
    void foldLeftPanel() {
        if (!folded())
            return;
        QWidget *focused = QApplication::focusWidget();
        clickAt(form->Label_LeftDownRetract, form->Label_LeftDownRetract->rect().center());
        ASSERT_EQ(form->Panel_LeftDown->width(), 5);
        ASSERT_EQ(QApplication::focusWidget(), focused);
    }

    bool inABar(const QWidget *w) const {
        return w && (form->Group_Top->isAncestorOf(w) || form->Panel_LeftDown->isAncestorOf(w));
    }

    // Every file of the configuration root with its bytes.
    std::map<QString, QByteArray> files() const {
        std::map<QString, QByteArray> all;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            all[f.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        }
        return all;
    }

    static QStringList changedFiles(const std::map<QString, QByteArray> &before,
                                    const std::map<QString, QByteArray> &after) {
        QStringList changed;
        for (const auto &[name, bytes] : after)
            if (auto it = before.find(name); it == before.end() || it->second != bytes)
                changed << name;
        return changed;
    }

    // The mode box focused by a mouse choice of its mode, then Down, Up, PageDown and End: no mode is
    // chosen and no file written with the header folded.
    static void modeBoxKeys(FoldedBars &t) {
        QComboBox *box = t.form->Combo_SelectMode;
        t.chooseWithTheMouse(box, box->currentIndex());
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(box->hasFocus());
        t.sideEffects(t.chain.log().entries().size());
        const auto before = t.files();
        ASSERT_FALSE(before.empty());
        t.foldHeader();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const std::size_t frames = t.chain.log().entries().size();
        int chosen = 0;
        for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End}) {
            const QString mode = box->currentText();
            const int design = t.form->DesignModeActive;
            t.key(k);
            if (box->currentText() != mode || t.form->DesignModeActive != design)
                ++chosen;
        }
        if (t.folded()) {
            EXPECT_EQ(chosen, 0) << "now in " << box->currentText().toStdString();
            EXPECT_EQ(t.form->DesignModeActive, 1);
            EXPECT_EQ(changedFiles(before, t.files()).join(", ").toStdString(), "");
            EXPECT_EQ(t.sideEffects(frames).toStdString(), "");
            EXPECT_EQ(t.form->Group_Top->height(), 14);
        } else {
            EXPECT_GT(chosen, 0);
        }
    }

    // The port box focused by a click, then a letter and Return: the text stays, and so does the fold.
    static void portBoxLetterAndReturn(FoldedBars &t) {
        t.form->ListSerialPorts = [] {
            return QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1")};
        };
        QComboBox *box = t.form->Combo_COM;
        t.clickAt(box->lineEdit(), box->lineEdit()->rect().center());
        ASSERT_TRUE(box->hasFocus());
        const QString text = box->currentText();
        t.sideEffects(t.chain.log().entries().size());
        t.foldHeader();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const std::size_t frames = t.chain.log().entries().size();
        t.key(Qt::Key_A);
        const QString typed = box->currentText();
        t.key(Qt::Key_Return);
        if (t.folded()) {
            EXPECT_EQ(typed.toStdString(), text.toStdString());
            EXPECT_EQ(box->currentText().toStdString(), text.toStdString());
            EXPECT_EQ(t.sideEffects(frames).toStdString(), "");
            EXPECT_EQ(t.form->Group_Top->height(), 14);
            EXPECT_EQ(t.form->Label_TopRetract->text().toStdString(), "+");
        } else {
            EXPECT_NE(typed.toStdString(), text.toStdString());
        }
    }

    // Two devices in the tree, the first chosen; a click puts the keyboard cursor on the second, then
    // Return: the chosen device stays with the left panel folded.
    static void treeReturn(FoldedBars &t) {
        QTreeWidgetItem *root = t.form->IdTreeRoot;
        ASSERT_NE(root, nullptr);
        while (root->childCount() > 0)
            delete root->takeChild(0);
        t.form->DeviceList.Count = 2;
        t.form->DeviceList.Ids[1] = 2;
        t.form->DeviceList.BaudCodes[1] = 3;
        t.form->BuildIdTree();
        ASSERT_EQ(t.form->commandTarget(), 1);
        QTreeWidget *tree = t.form->TreeView;
        QTreeWidgetItem *second = root->child(1);
        t.clickAt(tree->viewport(), tree->visualItemRect(second).center());
        ASSERT_TRUE(tree->hasFocus());
        ASSERT_EQ(tree->currentItem(), second);
        ASSERT_EQ(t.form->commandTarget(), 1);
        t.foldLeftPanel();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const std::size_t frames = t.chain.log().entries().size();
        t.key(Qt::Key_Return);
        EXPECT_EQ(t.form->commandTarget(), t.folded() ? 1 : 2);
        if (t.folded()) {
            EXPECT_EQ(t.sideEffects(frames).toStdString(), "");
        }
    }

    // The end of the ID range focused by a click, then Tab and Space: with the left panel folded the focus
    // leaves the panel and no scan goes out.
    static void endIdTabSpace(FoldedBars &t) {
        t.form->KeepPortOpen = 1;
        t.form->Edit_StartID->setText(QStringLiteral("1"));
        t.form->Edit_EndID->setText(QStringLiteral("2"));
        QLineEdit *edit = t.form->Edit_EndID;
        t.clickAt(edit, edit->rect().center());
        ASSERT_TRUE(edit->hasFocus());
        t.foldLeftPanel();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        t.sideEffects(t.chain.log().entries().size());
        const std::size_t frames = t.chain.log().entries().size();
        t.key(Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        t.key(Qt::Key_Space);
        if (t.folded()) {
            EXPECT_FALSE(t.inABar(next)) << "Tab stopped on " << nameOf(next).toStdString();
            EXPECT_EQ(t.chain.log().entries().size(), frames) << "a scan went out";
        } else {
            EXPECT_EQ(next, static_cast<QWidget *>(t.form->Btn_ScanID)) << nameOf(next).toStdString();
            EXPECT_GT(t.chain.log().entries().size(), frames) << "no scan went out";
        }
    }

    // The controls of either bar on which a walk with the key round the whole window, from the page's tab
    // bar back to it, stops.
    QStringList stopsInBars(Qt::Key k) {
        QWidget *start = form->PageControl->tabBar();
        start->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(start->hasFocus());
        QStringList inBars;
        int steps = 0;
        do {
            key(k);
            if (inABar(QApplication::focusWidget()))
                inBars << nameOf(QApplication::focusWidget());
        } while (QApplication::focusWidget() != start && ++steps < 3000);
        EXPECT_LT(steps, 3000) << "the walk never came round";
        return inBars;
    }

    // Tab, and Shift+Tab, round the whole window from the page's tab bar with both bars folded: no stop on
    // a control of either bar.
    static void tabWalk(FoldedBars &t) {
        t.foldHeader();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        t.foldLeftPanel();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        for (const Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab}) {
            SCOPED_TRACE(k == Qt::Key_Tab ? "Tab" : "Shift+Tab");
            const QStringList inBars = t.stopsInBars(k);
            if (t.folded())
                EXPECT_EQ(inBars.join(", ").toStdString(), "");
            else
                EXPECT_TRUE(inBars.contains(QStringLiteral("Combo_SelectMode")) &&
                            inBars.contains(QStringLiteral("Edit_EndID")))
                    << inBars.join(", ").toStdString();
        }
    }

    // F11 from the mode box of the header: it unfolds a folded bar, and folds an open one.
    static void f11FromTheHeader(FoldedBars &t) {
        QComboBox *box = t.form->Combo_SelectMode;
        t.chooseWithTheMouse(box, box->currentIndex());
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        t.foldHeader();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        t.key(Qt::Key_F11);
        EXPECT_EQ(t.form->Group_Top->height(), t.folded() ? 75 : 14);
        EXPECT_EQ(t.form->Label_TopRetract->text().toStdString(), t.folded() ? "_" : "+");
        EXPECT_EQ(QApplication::focusWidget(), box) << nameOf(QApplication::focusWidget()).toStdString();
    }
};

const FoldedBars::Row FoldedBars::Rows[] = {
    {"ModeBoxDownUpPageDownEnd", &FoldedBars::modeBoxKeys},
    {"PortBoxLetterAndReturn", &FoldedBars::portBoxLetterAndReturn},
    {"TreeReturnOnAnotherNode", &FoldedBars::treeReturn},
    {"EndIdTabThenSpace", &FoldedBars::endIdTabSpace},
    {"TabWalkRoundTheWindow", &FoldedBars::tabWalk},
    {"F11FromTheModeBox", &FoldedBars::f11FromTheHeader},
};

class KeysOnFoldedBars : public FoldedBars,
                         public ::testing::WithParamInterface<std::tuple<FoldedBars::Row, bool>> {
protected:
    bool folded() const override { return std::get<1>(GetParam()); }
};

TEST_P(KeysOnFoldedBars, ActOnNothingInAFoldedBar) {
    std::get<0>(GetParam()).Run(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, KeysOnFoldedBars,
                         ::testing::Combine(::testing::ValuesIn(FoldedBars::Rows), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FoldedBars::Row, bool>> &info) {
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) ? "_Folded" : "_Open");
                         });

// A bar folded and unfolded again is in view: the mode box and the port box take their keys, and the Tab
// walk stops on the controls of both bars, also after a walk that passed them while folded. The header is
// folded and unfolded by F11 or by its fold label, the left panel by its fold label.
class UnfoldedBars : public FoldedBars, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    bool folded() const override { return true; }
    bool byF11() const { return std::get<0>(GetParam()); }
    bool walkWhileFolded() const { return std::get<1>(GetParam()); }

    // A click on the fold label where it shows in the window (the open header shows its lower part only).
    void clickFoldLabel(QWidget *label) {
        QRect shown = label->rect();
        for (const QWidget *w = label; !w->isWindow(); w = w->parentWidget())
            shown = shown.translated(w->pos()) & w->parentWidget()->rect();
        ASSERT_FALSE(shown.isEmpty());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, shown.center());
        QApplication::processEvents();
    }

    void foldOrUnfoldBoth() {
        if (byF11())
            key(Qt::Key_F11);
        else
            clickFoldLabel(form->Label_TopRetract);
        ASSERT_FALSE(HasFatalFailure());
        clickFoldLabel(form->Label_LeftDownRetract);
    }
};

TEST_P(UnfoldedBars, TakeKeysAndTabStopsAgain) {
    ASSERT_NO_FATAL_FAILURE(foldOrUnfoldBoth());
    ASSERT_EQ(form->Group_Top->height(), 14);
    ASSERT_EQ(form->Panel_LeftDown->width(), 5);
    if (walkWhileFolded()) {
        EXPECT_EQ(stopsInBars(Qt::Key_Tab).join(", ").toStdString(), "");
    }
    ASSERT_NO_FATAL_FAILURE(foldOrUnfoldBoth());
    ASSERT_EQ(form->Group_Top->height(), 75);
    ASSERT_NE(form->Panel_LeftDown->width(), 5);

    for (const Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(k == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        const QStringList inBars = stopsInBars(k);
        for (const char *name : {"Combo_SelectMode", "Combo_COM", "Edit_EndID"})
            EXPECT_TRUE(inBars.contains(QLatin1String(name)))
                << name << " not in " << inBars.join(", ").toStdString();
    }

    form->ListSerialPorts = [] { return QStringList{QStringLiteral("/dev/ttyS0")}; };
    QComboBox *port = form->Combo_COM;
    clickAt(port->lineEdit(), port->lineEdit()->rect().center());
    ASSERT_TRUE(port->hasFocus());
    const QString text = port->currentText();
    key(Qt::Key_A);
    EXPECT_NE(port->currentText().toStdString(), text.toStdString());

    QComboBox *mode = form->Combo_SelectMode;
    ASSERT_NO_FATAL_FAILURE(chooseWithTheMouse(mode, mode->currentIndex()));
    ASSERT_TRUE(mode->hasFocus());
    const QString chosen = mode->currentText();
    key(mode->currentIndex() + 1 < mode->count() ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_NE(mode->currentText().toStdString(), chosen.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Ways, UnfoldedBars, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>> &info) {
                             return std::string(std::get<0>(info.param) ? "F11" : "FoldLabel") +
                                    (std::get<1>(info.param) ? "_TabWalkWhileFolded" : "_NoWalk");
                         });

// The window in the bundled "Standard" mode, where the Config and Ctrl pages show the layout of the family
// whose access code was entered.
class FamilyChange : public test::BundledModeWindow {
protected:
    void SetUp() override { openInMode("Standard", QSize(1366, 768)); }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->windowHandle(), k, modifiers);
    }

    // The mode chosen again (which forgets the code), the code entered on opening the Config page, then
    // the tab shown.
    void enterFamily(const char *code, int tab) {
        emit form->Combo_SelectMode->activated(form->Combo_SelectMode->currentIndex());
        shown.Inputs.push_back(QString::fromLatin1(code));
        form->PageControl->setCurrentIndex(1);
        form->PageControl->setCurrentIndex(tab);
        QApplication::processEvents();
        ASSERT_EQ(form->EnteredFamilyCode, QLatin1String(code));
        form->Bus.PendingCommand.clear();
        shown.Messages.clear();
    }

    // The controls of the shown page that take keys, by the panel each stands in.
    QSet<QString> shownPanels() const {
        QSet<QString> panels;
        for (const GroupPanel *p : form->PageControl->currentWidget()->findChildren<GroupPanel *>())
            if (p->isVisible())
                panels << p->objectName();
        return panels;
    }

    static const GroupPanel *panelOf(const QWidget *w) {
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (const auto *panel = qobject_cast<const GroupPanel *>(p))
                return panel;
        return nullptr;
    }

    // Tab from the control before it in the focus chain.
    void tabTo(QWidget *control) {
        QWidget *before = control->previousInFocusChain();
        while (!takesKeys(before))
            before = before->previousInFocusChain();
        before->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
    }

    QString posted() {
        const PendingCommandRecord &c = form->Bus.PendingCommand;
        const QString what =
            c.Command == 0
                ? QString()
                : QStringLiteral("command %1 to %2 := %3").arg(c.Command).arg(c.Address).arg(c.Value);
        form->Bus.PendingCommand.clear();
        return what;
    }
};

TEST_F(FamilyChange, AControlTheNextFamilysLayoutHidesLosesTheFocusToItsPage) {
    // A control of a Ctrl panel the other family's Ctrl layout does not show: the arc-fault radio of the
    // first family's, and the first one the second family's layout alone shows.
    enterFamily("9826", 2);
    ASSERT_FALSE(HasFatalFailure());
    const QSet<QString> firstFamily = shownPanels();
    enterFamily("9743", 2);
    ASSERT_FALSE(HasFatalFailure());
    QString secondOnly;
    for (QWidget *w : form->PageControl->currentWidget()->findChildren<QWidget *>())
        if (secondOnly.isEmpty() && isCase(w) && !isEdit(w) && panelOf(w) &&
            !firstFamily.contains(panelOf(w)->objectName()))
            secondOnly = w->objectName();
    ASSERT_FALSE(secondOnly.isEmpty());
    const struct {
        const char *From;
        const char *To;
        QString Control;
    } changes[] = {{"9826", "9743", QStringLiteral("Radio_ARC_Enable")}, {"9743", "9826", secondOnly}};
    for (const auto &c : changes)
        for (const bool byTabClick : {false, true}) {
            const std::string at = std::string(c.From) + " to " + c.To + ", " + c.Control.toStdString() +
                                   (byTabClick ? ", the Ctrl tab clicked" : ", Ctrl+Tab");
            SCOPED_TRACE(at);
            enterFamily(c.From, 2);
            ASSERT_FALSE(HasFatalFailure());
            auto *control = form->findChild<QWidget *>(c.Control);
            ASSERT_TRUE(control && control->isVisible());
            tabTo(control);
            ASSERT_EQ(QApplication::focusWidget(), control);
            key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_EQ(form->PageControl->currentIndex(), 1);
            enterFamily(c.To, 1);
            ASSERT_FALSE(HasFatalFailure());
            if (byTabClick) {
                QTabBar *bar = form->PageControl->tabBar();
                QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                                  bar->mapTo(form.get(), bar->tabRect(2).center()));
            } else {
                key(Qt::Key_Tab, Qt::ControlModifier);
            }
            QApplication::processEvents();
            ASSERT_EQ(form->PageControl->currentIndex(), 2);
            QWidget *focused = QApplication::focusWidget();
            EXPECT_TRUE(focused && focused->isVisible())
                << "the focus is on " << nameOf(focused).toStdString();
            const std::size_t frames = chain.log().entries().size();
            for (const Qt::Key k : {Qt::Key_Space, Qt::Key_Down, Qt::Key_5}) {
                key(k);
                EXPECT_EQ(posted().toStdString(), "") << "after key " << k;
            }
            EXPECT_EQ(chain.log().entries().size(), frames);
            // Tab still walks every shown control of the page.
            QWidget *page = form->PageControl->currentWidget();
            QSet<const QWidget *> reached{QApplication::focusWidget()};
            for (int step = 0; step < 1000; ++step) {
                key(Qt::Key_Tab);
                if (page->isAncestorOf(QApplication::focusWidget()))
                    reached.insert(QApplication::focusWidget());
                else if (!reached.isEmpty())
                    break;
            }
            QStringList unreached;
            for (const QWidget *w : page->findChildren<QWidget *>())
                if (takesKeys(w) && !reached.contains(w) && !w->focusProxy())
                    unreached << nameOf(w);
            EXPECT_TRUE(unreached.isEmpty()) << "not reached by Tab: " << unreached.join(", ").toStdString();
        }
}

TEST_F(FamilyChange, ThePageShownAgainShowsItsFocusedControlWholeAndItTakesTheKey) {
    const struct {
        const char *Control;
        const char *Register;
    } cases[] = {{"Combo_Country", "to 797 "}, {"Combo_Baudrate", "to 33821 "}};
    enterFamily("9826", 1);
    ASSERT_FALSE(HasFatalFailure());
    markConnected();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Control);
        auto *combo = form->findChild<QComboBox *>(QLatin1String(c.Control));
        ASSERT_TRUE(combo && combo->isVisible());
        auto *area =
            static_cast<QScrollArea *>(form->PageControl->currentWidget()->findChild<QScrollArea *>());
        area->ensureWidgetVisible(combo);
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                          combo->mapTo(form.get(), combo->rect().center()));
        QApplication::processEvents();
        if (QApplication::activePopupWidget())
            key(Qt::Key_Escape);
        ASSERT_TRUE(combo->hasFocus());
        // The page moved on past it, as far as it goes either way.
        QScrollBar *bar = area->verticalScrollBar();
        bar->setValue(combo->mapTo(area->widget(), QPoint(0, 0)).y() > bar->maximum() / 2 ? 0
                                                                                          : bar->maximum());
        ASSERT_TRUE(outOfView(combo) || bar->maximum() == 0);
        key(Qt::Key_Tab, Qt::ControlModifier);
        key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(form->PageControl->currentIndex(), 1);
        EXPECT_EQ(QApplication::focusWidget(), combo) << nameOf(QApplication::focusWidget()).toStdString();
        EXPECT_TRUE(wholeInView(combo));
        const int index = combo->currentIndex();
        key(combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_NE(combo->currentIndex(), index);
        EXPECT_TRUE(posted().contains(QLatin1String(c.Register)));
    }
}

} // namespace
} // namespace hvn
