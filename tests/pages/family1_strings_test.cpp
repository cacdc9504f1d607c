// The PV string panels: the string number list and drawing, the wiring switches and the display labels.
#include "panels/picture_button.h"
#include "tests/pages/family1_fixture.h"

#include <QImage>

namespace hvn {
namespace {

// The three string groups are shown first, so that shown() on their children reflects the page's
// own hide and show calls.
class Strings : public ConfigPageTest {
public:
    void SetUp() override {
        ConfigPageTest::SetUp();
        for (const char *name : {"Group_StringNumSet", "Group_PVArrayWiring", "Group_PVArrayDisplay"})
            widget(QLatin1String(name))->show();
    }
    // Puts the string count at input 40986 and the strings per group at holding 822, polls, then
    // redraws the picture.
    void readStrings(int count, int perGroup) {
        inputs(40986, {count});
        holdings(822, {perGroup});
        ASSERT_EQ(poll(PollSlot::StringNumSet), 0);
        page->DrawStringNumSet();
    }
    // Black pixels of the joins: the vertical line at x 40 between string k and k + 1.
    bool joined(int k) const {
        const QImage img = page->stringPicture().toImage();
        return qGray(img.pixel(40, 20 * k + 20)) < 128;
    }
    // Each string has a 20-pixel row. A dark pixel at x 25 in the middle of row k means string k's
    // line was drawn.
    bool line(int k) const {
        const QImage img = page->stringPicture().toImage();
        return qGray(img.pixel(25, 20 * k + 10)) < 128;
    }
    QStringList items() const {
        QStringList l;
        auto *combo = root.findChild<QComboBox *>(QStringLiteral("Combo_StringNumSet"));
        for (int i = 0; i < combo->count(); ++i)
            l << combo->itemText(i);
        return l;
    }
    bool shown(const QString &name) const { return !widget(name)->isHidden(); }
};

TEST_F(Strings, GroupCountListAndDrawing) {
    // 12 strings of 4 per group show as 3 groups. The list offers each divisor of 12 as a group
    // count.
    readStrings(12, 4);
    EXPECT_EQ(text(QStringLiteral("Label_StringNumSet")), QStringLiteral("3"));
    EXPECT_EQ(items(), (QStringList{"1", "2", "3", "4", "6", "12"}));
    for (int k = 0; k < 12; ++k) {
        EXPECT_TRUE(line(k)) << k;
        // Joins run only inside a group. With groups of 4 there is none below k 3, 7 and 11, and k
        // 11 is the last string.
        EXPECT_EQ(joined(k), (k + 1) % 4 != 0 && k < 11) << k;
    }
    readStrings(12, 0); // read as 1: no joins
    EXPECT_EQ(text(QStringLiteral("Label_StringNumSet")), QStringLiteral("12"));
    for (int k = 0; k < 12; ++k)
        EXPECT_FALSE(joined(k)) << k;
    readStrings(12, 5); // two groups of six
    EXPECT_TRUE(joined(4));
    EXPECT_FALSE(joined(5));

    auto *combo = root.findChild<QComboBox *>(QStringLiteral("Combo_StringNumSet"));
    // Choosing 3 groups queues 12 / 3 = 4 for holding 822 and paints the label red.
    emit combo->activated(items().indexOf(QStringLiteral("3")));
    EXPECT_EQ(bus.PendingCommand.Address, 822);
    EXPECT_EQ(bus.PendingCommand.Value, 4);
    EXPECT_EQ(colour(QStringLiteral("Label_StringNumSet")), ValueColour::Red);
}

// A count of zero empties the list and hides the DC labels, but leaves the previous picture
// unchanged.
TEST_F(Strings, FallingToZeroEmptiesTheListAndKeepsTheDrawing) {
    readStrings(6, 3);
    const QImage before = page->stringPicture().toImage();
    EXPECT_FALSE(shown(QStringLiteral("Label_StringNumDC7")));
    readStrings(0, 3);
    EXPECT_TRUE(items().isEmpty());
    EXPECT_FALSE(shown(QStringLiteral("Label_StringNumDC1")));
    EXPECT_EQ(page->stringPicture().toImage(), before);
}

// The picture has only twelve rows, but strings 12 and 13 share a group, so the join below row 11
// is still drawn.
TEST_F(Strings, MoreThanTwelveStringsDrawTheFirstTwelveWithTheJoinRunningOn) {
    readStrings(16, 8); // two groups of eight: string 12 joins string 13
    EXPECT_TRUE(line(11));
    EXPECT_TRUE(joined(11));
    EXPECT_TRUE(shown(QStringLiteral("Label_StringNumDC12")));
}

// Row sizes come from the low byte of 48931 (4), its high byte (6) and the next word (4). So
// switches 1 to 14 are shown, switch 5 opens row 2, and the three rows show only Label_WiringDC1
// to DC3.
TEST_F(Strings, WiringRowsWidthsAndDisplayFlags) {
    holdings(25338, {0x1203});
    holdings(48931, {4 | (6 << 8), 4, 0, 0, 0, 0, 0, 0});
    holdings(48944, {0x0003, 0, 0, 0});
    inputs(53305, {0x0002, 0, 0, 0});
    ASSERT_EQ(poll(PollSlot::PVArrayWiring), 0);
    page->LayoutPVArrayWiring();
    EXPECT_EQ(widget(QStringLiteral("Group_PVArrayWiring"))->width(), 340);
    EXPECT_EQ(widget(QStringLiteral("Group_PVArrayDisplay"))->width(), 350);
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(shown(QStringLiteral("Image_StringSwitch%1").arg(i + 1))) << i;
    EXPECT_FALSE(shown(QStringLiteral("Image_StringSwitch15")));
    EXPECT_EQ(widget(QStringLiteral("Image_StringSwitch5"))->pos(), QPoint(50, 75)); // row 2, first string
    EXPECT_EQ(text(QStringLiteral("Label_PvString1")), QStringLiteral("DC1_2"));
    EXPECT_EQ(flag(QStringLiteral("Label_PvString1")), FlagColour::Set);
    EXPECT_EQ(flag(QStringLiteral("Label_PvString0")), FlagColour::Silver);
    EXPECT_TRUE(shown(QStringLiteral("Label_WiringDC3")));
    EXPECT_FALSE(shown(QStringLiteral("Label_WiringDC4")));
}

// Under 0x4000, a count of 12 fills switches 1 to 9 and 13 to 15 and leaves 10 to 12 hidden. The
// position labels count in threes, from "1~3" to "16~18", and the group widens to 490.
TEST_F(Strings, WideLayoutOfModelType4000) {
    holdings(25338, {0x4000});
    holdings(48931, {12, 0, 0, 0, 0, 0, 0, 0});
    holdings(48944, {0, 0, 0, 0});
    inputs(53305, {0, 0, 0, 0});
    ASSERT_EQ(poll(PollSlot::PVArrayWiring), 0);
    page->LayoutPVArrayWiring();
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(shown(QStringLiteral("Image_StringSwitch%1").arg(i + 1))) << i;
    for (int i = 9; i < 12; ++i)
        EXPECT_FALSE(shown(QStringLiteral("Image_StringSwitch%1").arg(i + 1))) << i;
    for (int i = 12; i < 15; ++i)
        EXPECT_TRUE(shown(QStringLiteral("Image_StringSwitch%1").arg(i + 1))) << i;
    EXPECT_FALSE(shown(QStringLiteral("Image_StringSwitch16")));
    EXPECT_EQ(widget(QStringLiteral("Image_StringSwitch13"))->pos(), QPoint(260, 50));
    EXPECT_EQ(text(QStringLiteral("Label_PvArrayWiringPos1")), QStringLiteral("1~3"));
    EXPECT_EQ(text(QStringLiteral("Label_PvArrayWiringPos6")), QStringLiteral("16~18"));
    EXPECT_FALSE(shown(QStringLiteral("Label_WiringDC1")));
    EXPECT_EQ(widget(QStringLiteral("Group_PVArrayWiring"))->width(), 490);
    EXPECT_FALSE(shown(QStringLiteral("Label_PvString0")));
}

// With nothing mapped the poll still returns 0, and every switch picture and DC label stays
// hidden.
TEST_F(Strings, UnusableCountsLeaveEveryRowEmpty) {
    ASSERT_EQ(poll(PollSlot::PVArrayWiring), 0); // nothing mapped
    page->LayoutPVArrayWiring();
    for (int i = 0; i < SwitchPictures; ++i)
        EXPECT_FALSE(shown(QStringLiteral("Image_StringSwitch%1").arg(i + 1))) << i;
    EXPECT_FALSE(shown(QStringLiteral("Label_WiringDC1")));
}

} // namespace
} // namespace hvn
