// The Ind/Cap convention: the three display forms under the sign options, and which typed values are
// negated.
#include "panels/reactive_sign.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace hvn {
namespace {

// One row of the display table; Word is held as int and narrowed to int16 by shown, so negative
// words such as -32768 fit.
struct DisplayCase {
    const char *Form; // "cos100", "cos1000", "percent", "curve"
    int Word;
    int Sign;
    const char *Text;
};

QString shown(const DisplayCase &c) {
    const auto v = static_cast<std::int16_t>(c.Word);
    const QString form = QString::fromLatin1(c.Form);
    if (form == QLatin1String("cos100"))
        return CosPhiSetPointText(v, 100, c.Sign);
    if (form == QLatin1String("cos1000"))
        return CosPhiSetPointText(v, 1000, c.Sign);
    if (form == QLatin1String("percent"))
        return ReactivePercentText(v, c.Sign);
    return CurvePointText(v, c.Sign);
}

TEST(ReactiveSign, EachFormShowsThePrefixTheOptionGives) {
    // Traced under option 0: cos100 with 95 gives Ind 0.95, and a negative word or option 1 turns
    // it into Cap. Option 1 applied to a negative word swaps it back to Ind. A zero word reads Cap
    // under option 0 and Ind under option 1 in the cos forms, but the curve form always shows Cap
    // 0. Full scale (±100 or ±1000) prints a bare 1. The curve form shows tenths, so 950 becomes
    // 95.0%, and -32768 keeps its minus sign.
    const DisplayCase cases[] = {
        {"cos100", 95, 0, "Ind 0.95"},
        {"cos100", 95, 1, "Cap 0.95"},
        {"cos100", -95, 0, "Cap 0.95"},
        {"cos100", -95, 1, "Ind 0.95"},
        {"cos100", 0, 0, "Cap 0.00"},
        {"cos100", 0, 1, "Ind 0.00"},
        {"cos100", 100, 0, "1"},
        {"cos100", -100, 1, "1"},
        {"cos1000", 950, 0, "Ind 0.950"},
        {"cos1000", 950, 1, "Cap 0.950"},
        {"cos1000", 1000, 0, "1"},
        {"cos1000", -1000, 0, "1"},
        {"cos1000", 100, 0, "Ind 0.100"},
        {"cos1000", -900, 0, "Cap 0.900"},
        {"cos1000", 0, 0, "Cap 0.000"},
        {"percent", 30, 0, "Ind 30%"},
        {"percent", 30, 1, "Cap 30%"},
        {"percent", -30, 0, "Cap 30%"},
        {"percent", 0, 0, "Cap 0%"},
        {"percent", -5, 1, "Ind 5%"},
        {"curve", 950, 0, "Ind  95.0%"},
        {"curve", 950, 1, "Cap  95.0%"},
        {"curve", -950, 0, "Cap  95.0%"},
        {"curve", 0, 0, "Cap 0"},
        {"curve", 0, 1, "Cap 0"},
        {"curve", 50, 1, "Cap  5.0%"},
        {"curve", -50, 1, "Ind  5.0%"},
        {"curve", -32768, 0, "Cap  -3276.8%"},
        // Any option value other than 0 reads as 1 for the prefixes.
        {"percent", 30, 2, "Cap 30%"},
        {"cos100", 90, -1, "Cap 0.90"},
        {"cos100", -90, 7, "Ind 0.90"},
        {"curve", -50, 2, "Ind  5.0%"},
    };
    // The failure message names the form, word and option, so a failing row can be found in the
    // table.
    for (const DisplayCase &c : cases)
        EXPECT_EQ(shown(c), QString::fromUtf8(c.Text)) << c.Form << " " << c.Word << " sign " << c.Sign;
}

// Traced through the table: a value is negated exactly when Top being 1 and the option being
// nonzero differ. For example Top 1 with option 7 is not negated, while Top 0 with option -1 is.
TEST(ReactiveSign, AnyOptionButZeroNegatesATypedValueAsOneDoes) {
    const struct {
        int Top, Sign;
        bool Negated;
    } cases[] = {{0, 0, false}, {1, 0, true},  {0, 1, true},   {1, 1, false}, {0, 2, true},
                 {1, 2, false}, {0, -1, true}, {1, -1, false}, {0, 7, true},  {1, 7, false}};
    for (const auto &c : cases)
        EXPECT_EQ(NegatesTyped(c.Top, c.Sign), c.Negated) << c.Top << " " << c.Sign;
}

TEST(ReactiveSign, TheSelectorsChoiceIsItsTopItemNotASelection) {
    IndCapSelector list;
    EXPECT_EQ(list.topIndex(), 0);
    // Setting the current row only moves the selection; topIndex reads the top item and stays 0.
    list.setCurrentRow(1); // a selection says nothing
    EXPECT_EQ(list.topIndex(), 0);
    list.setTopIndex(1);
    EXPECT_EQ(list.topIndex(), 1);
    // With only two items, an index of 5 is not taken and the top stays at 1.
    list.setTopIndex(5);
    EXPECT_EQ(list.topIndex(), 1);
}

// The list has to be shown and events processed before item rects are read, so the checks see real
// geometry. The viewport holds exactly one item, which is wide enough for "Cap".
TEST(ReactiveSign, TheSelectorShowsItsChoiceWholeAndScrollsByWheelAndArrowKeys) {
    IndCapSelector list;
    list.show();
    QApplication::processEvents();
    const QRect view = list.viewport()->rect();
    EXPECT_TRUE(view.contains(list.visualItemRect(list.item(0))));
    EXPECT_FALSE(view.intersects(list.visualItemRect(list.item(1))));
    EXPECT_GE(list.visualItemRect(list.item(0)).width(),
              list.fontMetrics().horizontalAdvance(QStringLiteral("Cap")));

    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.topIndex(), 1);
    EXPECT_TRUE(view.contains(list.visualItemRect(list.item(1))));
    EXPECT_FALSE(view.intersects(list.visualItemRect(list.item(0))));
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.topIndex(), 0);

    const QPointF at = view.center();
    // A vertical delta of -120 is one wheel step downward, which should move the top item to index
    // 1.
    QWheelEvent down(at, list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list.viewport(), &down);
    EXPECT_EQ(list.topIndex(), 1);
}

} // namespace
} // namespace hvn
