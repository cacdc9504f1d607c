// A click on a control the view shows in part acts as the same click on the whole control: nothing
// scrolls while the button is down, so what was pressed stays under the pointer and a combo box's list
// opens where it was pressed and stays open, nothing scrolling while it is; once the click (and the list
// it opened) has ended, the control shows whole. Every combo box, one-row list, edit, radio, check box and
// button of a page, cut by each edge of each view around it to a strip, is pressed on that strip and
// released after a hand's tremor, through the window as the window system delivers it; the same gesture
// at the same point of the control wholly in view is the measure. In design mode, where every panel
// stands on its page and writes.
#include "tests/mainwindow/control_sight.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <tuple>
#include <vector>

namespace hvn {
namespace {

using namespace test;

enum class Cut { ThreePixels, Half };

// The pointer kept still (0 and 1 px, where a combo's list stays open) or moved 10 px before the release.
enum class Tremor { Still, TenPixels };

using Param = std::tuple<const char *, QSize, Cut, Tremor>;

// The value a gesture may change, kept so that each gesture starts from the same one.
struct Kept {
    QWidget *Control;
    int Index = -1;
    QString Text;
    std::vector<std::pair<QAbstractButton *, bool>> Checked;

    explicit Kept(QWidget *control) : Control(control) {
        if (auto *combo = qobject_cast<QComboBox *>(control)) {
            Index = combo->currentIndex();
            Text = combo->currentText(); // an editable one's text need be no item
        } else if (auto *list = qobject_cast<QAbstractItemView *>(control))
            Index = list->currentIndex().row();
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            Text = edit->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            for (QAbstractButton *b : button->group() ? button->group()->buttons()
                                                      : button->parentWidget()->findChildren<QAbstractButton *>(
                                                            QString(), Qt::FindDirectChildrenOnly))
                Checked.emplace_back(b, b->isChecked());
    }

    void restore() const {
        const QSignalBlocker block(Control);
        if (auto *combo = qobject_cast<QComboBox *>(Control)) {
            combo->setCurrentIndex(Index);
            if (combo->isEditable())
                combo->setEditText(Text);
        } else if (auto *list = qobject_cast<QAbstractItemView *>(Control)) {
            const QSignalBlocker blockSelection(list->selectionModel());
            list->setCurrentIndex(list->model()->index(Index, 0));
        } else if (auto *edit = qobject_cast<QLineEdit *>(Control)) {
            edit->setText(Text);
        } else {
            // A radio unchecks only with its exclusivity off (none of a pair is checked before a read).
            for (const auto &[b, checked] : Checked) {
                const QSignalBlocker blockButton(b);
                const bool autoExclusive = b->autoExclusive();
                const bool exclusive = b->group() && b->group()->exclusive();
                b->setAutoExclusive(false);
                if (b->group())
                    b->group()->setExclusive(false);
                b->setChecked(checked);
                b->setAutoExclusive(autoExclusive);
                if (b->group())
                    b->group()->setExclusive(exclusive);
            }
        }
    }
};

class ClickEdge : public BundledModeWindow, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        // The gestures' timing is the events' own; a slow machine must not turn a tremor into a pause.
        DoubleClickInterval = QApplication::doubleClickInterval();
        QApplication::setDoubleClickInterval(10000);
        openInMode("Moonlarks", std::get<1>(GetParam()));
        // Amid the screen, so that a list opening at any edge of the window opens where the control is.
        form->move(1200, 900);
    }

    void TearDown() override { QApplication::setDoubleClickInterval(DoubleClickInterval); }

    // The controls of the page, or of the top strip.
    std::vector<QWidget *> controls() {
        const QLatin1String page(std::get<0>(GetParam()));
        const bool strip = page == QLatin1String("TopStrip");
        showPage(*form, strip ? "Main" : std::get<0>(GetParam()));
        QWidget *in = strip ? form->findChild<QWidget *>(QStringLiteral("Panel_TopStrip"))
                            : form->PageControl->currentWidget();
        std::vector<QWidget *> found;
        for (QWidget *w : in->findChildren<QWidget *>())
            // The port's own buttons open and close the line the test runs on.
            if (isCase(w) && w != static_cast<QWidget *>(form->OpenPort) &&
                w != static_cast<QWidget *>(form->ClosePortButton))
                found.push_back(w);
        sideEffects(chain.log().entries().size());
        return found;
    }

    // Press at a point of the control, move by the given pixels and release 50 to 150 ms later, each
    // event with its own time; what it did: posted, sent, shown, the value it left, a list left open
    // (closed by Escape afterwards).
    QString gesture(QWidget *control, QPoint at, int move) {
        const Kept kept(control);
        const std::size_t frames = chain.log().entries().size();
        QWindow *window = form->windowHandle();
        const QPoint press = control->mapTo(form.get(), at);
        const QPoint release = press + QPoint(0, move);
        const std::vector<int> pressedAt = barValues(control);
        // Far from the last gesture in time, so no two make a double click.
        QTest::mousePress(window, Qt::LeftButton, {}, press, 20000);
        if (move != 0)
            QTest::mouseMove(window, release, 30);
        QTest::mouseRelease(window, Qt::LeftButton, {}, release, 50 + 10 * move);
        QApplication::processEvents();
        QStringList did;
        if (const QString value = test::shownValue(control); value != shownValue(kept))
            did << QStringLiteral("left it %1").arg(value);
        if (QApplication::activePopupWidget()) {
            // The list stands where the control was pressed: nothing under it moved while it is open.
            if (barValues(control) != pressedAt)
                did << QStringLiteral("scrolled with its list open");
            did << QStringLiteral("left a list open");
            QTest::keyClick(window, Qt::Key_Escape);
            QApplication::processEvents();
        }
        if (const QString w = sideEffects(frames); !w.isEmpty())
            did << w;
        kept.restore();
        return did.join(QStringLiteral(", "));
    }

    static QString shownValue(const Kept &kept) {
        QWidget *c = kept.Control;
        if (auto *combo = qobject_cast<QComboBox *>(c); combo && combo->isEditable())
            return QStringLiteral("\"%1\"").arg(kept.Text);
        if (qobject_cast<QComboBox *>(c))
            return QStringLiteral("%1 \"%2\"").arg(kept.Index).arg(kept.Text);
        if (qobject_cast<QLineEdit *>(c))
            return QStringLiteral("\"%1\"").arg(kept.Text);
        if (qobject_cast<QAbstractItemView *>(c))
            return test::shownValue(c); // a list's value is the row it shows, which a click does not move
        for (const auto &[b, checked] : kept.Checked)
            if (b == c)
                return checked ? QStringLiteral("checked") : QStringLiteral("not checked");
        return {};
    }

    // The control scrolled by one bar of a view around it so that only a strip of the given length shows
    // at one edge (start: top or left); false when that edge cannot cut it so, or the strip is covered.
    bool cutTo(QWidget *control, const Area &area, QScrollBar *bar, bool start, int strip) {
        centre(control);
        const bool vertical = bar->orientation() == Qt::Vertical;
        const int length = vertical ? control->height() : control->width();
        const int view = vertical ? area.View->height() : area.View->width();
        const QPoint pos = control->mapTo(area.View, QPoint(0, 0));
        const int want = start ? strip - length : view - strip;
        bar->setValue(bar->value() + (vertical ? pos.y() : pos.x()) - want);
        const QRect seen = seenPart(control);
        if ((vertical ? seen.height() : seen.width()) != strip)
            return false;
        QWidget *under = form->childAt(seen.center());
        return under == control || control->isAncestorOf(under);
    }

    std::vector<QString> Wrong;
    QStringList Uncut;
    QStringList Skipped;
    int DoubleClickInterval = 400;
};

TEST_P(ClickEdge, AClickOnAControlShownInPartActsAsOnTheWholeControl) {
    const std::vector<QWidget *> found = controls();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(found.empty());
    const QString size =
        QStringLiteral("%1x%2").arg(std::get<1>(GetParam()).width()).arg(std::get<1>(GetParam()).height());
    int gestures = 0;
    for (QWidget *control : found) {
        bool cut = false;
        for (const Area &area : areasAround(control))
            for (QScrollBar *bar : {area.Vertical, area.Horizontal})
                for (const bool start : {true, false}) {
                    if (!bar || bar->maximum() == bar->minimum() || !control->isVisible() ||
                        !control->isEnabled())
                        continue;
                    const bool vertical = bar->orientation() == Qt::Vertical;
                    const int length = vertical ? control->height() : control->width();
                    const int strip = std::get<2>(GetParam()) == Cut::ThreePixels ? 3 : length / 2;
                    if (strip < 3 || !cutTo(control, area, bar, start, strip))
                        continue;
                    cut = true;
                    const QString where =
                        QStringLiteral("%1 %2 cut to %3 px by the %4 edge of %5")
                            .arg(size, nameOf(control))
                            .arg(strip)
                            .arg(QLatin1String(vertical ? (start ? "top" : "bottom") : (start ? "left" : "right")),
                                 nameOf(area.View->parentWidget()->objectName().isEmpty()
                                            ? area.View->parentWidget()->parentWidget()
                                            : area.View->parentWidget()));
                    const std::vector<int> moves = std::get<3>(GetParam()) == Tremor::Still
                                                       ? std::vector<int>{0, 1}
                                                       : std::vector<int>{10};
                    for (const int move : moves) {
                        if (!cutTo(control, area, bar, start, strip))
                            break;
                        const QPoint at = control->mapFrom(form.get(), seenPart(control).center());
                        // The clicks that keep still give the control the focus (which may act on its
                        // own, as a port list refreshed); the tremor finds it there.
                        const auto focusBefore = [&] {
                            if (move < 10)
                                form->PageControl->setFocus(Qt::OtherFocusReason);
                            else
                                control->setFocus(Qt::OtherFocusReason);
                        };
                        centre(control);
                        focusBefore();
                        const QString onWhole = gesture(control, at, move);
                        if (!control->isEnabled() || !control->isVisible()) {
                            Skipped << nameOf(control); // a button its own click disables or hides
                            break;
                        }
                        focusBefore();
                        cutTo(control, area, bar, start, strip);
                        const QString onCut = gesture(control, at, move);
                        ++gestures;
                        const QString at1 = where + QStringLiteral(", moved %1 px: ").arg(move);
                        if (onCut != onWhole)
                            Wrong.push_back(at1 + (onCut.isEmpty() ? QStringLiteral("did nothing") : onCut) +
                                            " where the whole control's click " +
                                            (onWhole.isEmpty() ? QStringLiteral("did nothing") : onWhole));
                        if (!wholeInView(control))
                            Wrong.push_back(at1 + "not shown whole after the click");
                        if (auto *combo = qobject_cast<QComboBox *>(control);
                            // An editable one opens its list from its arrow only.
                            combo && combo->count() > 0 && !combo->isEditable() && move < 10 &&
                            onCut != QLatin1String("left a list open"))
                            Wrong.push_back(at1 + "the list was not left open with nothing chosen: " + onCut);
                    }
                }
        if (!cut)
            Uncut << nameOf(control);
    }
    std::cout << "No edge cuts: " << Uncut.join(QStringLiteral(", ")).toStdString() << '\n'
              << "Disabled by their own click: " << Skipped.join(QStringLiteral(", ")).toStdString() << '\n'
              << gestures << " gestures on a cut control\n";
    // The top strip shows whole in a wide window.
    if (QLatin1String(std::get<0>(GetParam())) != QLatin1String("TopStrip")) {
        EXPECT_GT(gestures, 0);
    }
    QString all;
    for (const QString &w : Wrong)
        all += w + '\n';
    EXPECT_TRUE(Wrong.empty()) << Wrong.size() << " wrong:\n" << all.toStdString();
}

std::string paramName(const ::testing::TestParamInfo<Param> &info) {
    std::string page = std::get<0>(info.param);
    page.erase(std::remove(page.begin(), page.end(), ' '), page.end());
    const QSize size = std::get<1>(info.param);
    return page + "_" + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
           (std::get<2>(info.param) == Cut::ThreePixels ? "_3px" : "_half") +
           (std::get<3>(info.param) == Tremor::Still ? "_still" : "_10px");
}

INSTANTIATE_TEST_SUITE_P(PagesAndSizes, ClickEdge,
                         ::testing::Combine(::testing::Values("Main", "Config9826", "Ctrl9826", "Config9743",
                                                              "Ctrl9743", "Config9918", "Auto ID", "TopStrip"),
                                            ::testing::Values(QSize(1366, 768), QSize(800, 600)),
                                            ::testing::Values(Cut::ThreePixels, Cut::Half),
                                            ::testing::Values(Tremor::Still, Tremor::TenPixels)),
                         paramName);

} // namespace
} // namespace hvn
