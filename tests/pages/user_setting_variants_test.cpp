// The layout variants of the user-setting panel: title, trip-time caption, rows and their tops, rows out
// of sight, the frequency lists; the external trip inputs; Japanese captions in the Japanese face.
#include "pages/family2/user_setting_rows.h"
#include "tests/pages/user_setting_fixture.h"

#include <QFontMetrics>
#include <QGroupBox>

namespace hvn {
namespace {

// Snapshot of what a variant leaves on the panel, built by shapeOf and compared across variants
// and repeats.
struct Shape {
    QString Title, Caption;
    std::vector<std::pair<QString, int>> Tops; // caption label tops by row
    QStringList First, Last;                   // first and last items of the four frequency combos
    std::vector<QStringList> Items;            // every item of the four frequency combos
};

// Besides collecting the shape, checks rules every variant must keep: a row's caption and value
// share one top, its control sits 2 pixels higher, and its three widgets are hidden exactly when
// the top is past 920 or the row is ActiveIslanding.
Shape shapeOf(const Family2aTest &t) {
    Shape s{t.text("Label_JapanUserSet"), t.text("Label_JapFST_Name"), {}, {}, {}, {}};
    for (const UserSettingRow &r : UserSettingRows()) {
        const int top = t.widget(r.Label + "_Name")->y();
        EXPECT_EQ(t.widget(r.Label)->y(), top) << r.Name.toStdString();
        EXPECT_EQ(t.widget(r.Control)->y(), top - 2) << r.Name.toStdString();
        for (const QString &w : {r.Label + "_Name", r.Label, r.Control})
            EXPECT_EQ(t.widget(w)->isHidden(), top > 920 || r.Name == "ActiveIslanding") << w.toStdString();
        s.Tops.emplace_back(r.Name, top);
    }
    for (const QString &row : FrequencyRowNames()) {
        QComboBox *c = t.combo("Combo_Jap" + row);
        s.First << c->itemText(0);
        s.Last << c->itemText(c->count() - 1);
        QStringList items;
        for (int k = 0; k < c->count(); ++k)
            items << c->itemText(k);
        s.Items.push_back(items);
        // After a variant refills a list, no item is current, so the combo shows no choice until a
        // read sets one.
        EXPECT_EQ(c->currentIndex(), -1);
    }
    return s;
}

// Linear search by row name; -1 marks a row absent from the shape, which matches no real top and
// so fails any comparison.
int topOf(const Shape &s, const QString &row) {
    for (const auto &[name, top] : s.Tops)
        if (name == row)
            return top;
    return -1;
}

// Each case gives the rows expected at the top in order, rows moved out of sight with their exact
// tops, and the first and last items of the four frequency lists.
TEST_F(Family2aTest, EachVariantSetsTitleCaptionRowsAndLists) {
    const struct {
        std::int32_t Mode;
        const char *Title, *Caption;
        std::vector<const char *> Order;
        std::vector<std::pair<const char *, int>> Away;
        QStringList First, Last;
    } cases[] = {
        {0,
         "Japan User Setting(N)",
         "OFR 整定時間",
         {"OVR", "UVR", "VST", "OFR60", "UFR60", "FST", "UFRDelayTime", "RT"},
         {{"IslandPass", 1680}, {"SupLevel", 1710}, {"InOutDoor", 1740}},
         {"60.5", "57", "50.5", "47.0"},
         {"62.0", "59.5", "52", "49.5"}},
        {1,
         "Japan User Setting(O)",
         "OFR・UFR 整定時間",
         {"OVR", "UVR", "VST", "OFR60", "UFR60", "FST", "RT", "SuppVolt"},
         {{"RPRStandbyTime", 1590}, {"FreqFBGain", 1860}, {"UFRDelayTime", 2230}},
         {"60.5", "57", "50.5", "47.0"},
         {"62.0", "59.5", "52", "49.5"}},
        {2,
         "Japan User Setting(AC Coupling)",
         "OFR 整定時間",
         {"OVR", "UVR", "VST", "OFR60", "UFR60", "FST", "UFRDelayTime", "RT", "OFR50"},
         {{"SuppVolt", 1260}, {"IDsetting", 1560}, {"InOutDoor", 1740}},
         {"60.5", "57", "50.5", "47.0"},
         {"62.0", "59.5", "52", "49.5"}},
        {3,
         "Japan User Setting(E)",
         "OFR整定時間",
         {"OVR", "UVR", "VST", "OFR50", "OFR60", "UFR50", "UFR60", "FST", "UFRDelayTime", "IslandPass"},
         {{"GroundFault", 1500}},
         {"60.6", "58.2", "50.5", "48.5"},
         {"61.8", "58.1", "51.5", "48.4"}},
        {10,
         "Japan User Setting(A)",
         "OFR・UFR 整定時間",
         {"OVR", "UVR", "VST", "OFR60", "UFR60", "FST", "RT"},
         {},
         {"60.5", "57", "50.5", "47.0"},
         {"62.0", "59.5", "52", "49.5"}},
    };
    // The write count is taken once, so the final check proves no variant change sends anything on
    // the serial link.
    const std::size_t before = link.Serial->Writes.size();
    for (const auto &c : cases) {
        page->ApplyJapanUserSetVariant(c.Mode);
        const Shape s = shapeOf(*this);
        EXPECT_EQ(s.Title, QString::fromUtf8(c.Title));
        EXPECT_EQ(s.Caption, QString::fromUtf8(c.Caption)) << c.Mode;
        for (std::size_t k = 0; k < c.Order.size(); ++k)
            EXPECT_EQ(topOf(s, c.Order[k]), 50 + 30 * static_cast<int>(k)) << c.Mode << " " << c.Order[k];
        for (const auto &[row, top] : c.Away) {
            EXPECT_EQ(topOf(s, row), top) << c.Mode << " " << row;
            // Every row moved away lies below 920, so shapeOf has also checked that it is hidden.
            EXPECT_GT(top, 920);
        }
        EXPECT_EQ(s.First, c.First) << c.Mode;
        EXPECT_EQ(s.Last, c.Last) << c.Mode;
        const UserSetVariant &v = *FindUserSetVariant(c.Mode);
        // The two-line caption of the voltage rise suppression row pushes the rows below it down.
        const int pushed = v.Visible.contains(QStringLiteral("QU_PU")) ? 18 : 0;
        // With nine visible rows and QU_PU among them, the last one would stand at 50 + 30 × 8 +
        // 18 = 308.
        EXPECT_EQ(topOf(s, v.Visible.back()), 50 + 30 * (static_cast<int>(v.Visible.size()) - 1) + pushed);
        // Rows below the panel's height stand in the body the panel scrolls (its reach is tested on the
        // page, where the panel is shown).
        const QWidget *lastRow = widget(FindUserSettingRow(v.Visible.back())->Control);
        // qobject_cast gives null when the parent is not a ScrollBody, so this fails if the last
        // visible row sits straight on the panel.
        EXPECT_NE(qobject_cast<const ScrollBody *>(lastRow->parentWidget()), nullptr);
        EXPECT_GE(widget("Label_JapActiveIslanding_Name")->x(), 410) << "out of sight in every variant";
        page->ApplyJapanUserSetVariant(c.Mode); // twice is once
        const Shape again = shapeOf(*this);
        // Matching tops and first items after a second apply show that reapplying the same mode
        // moves nothing.
        EXPECT_EQ(again.Tops, s.Tops);
        EXPECT_EQ(again.First, s.First);
        // Refilling combos must not count as a user choice, so no command is pending.
        EXPECT_EQ(bus.PendingCommand.Command, 0);
    }
    EXPECT_EQ(link.Serial->Writes.size(), before);
}

TEST_F(Family2aTest, VariantOrderSwitches) {
    // Mode 3 lays out its own lists first; mode 0 must then replace them.
    page->ApplyJapanUserSetVariant(3);
    page->ApplyJapanUserSetVariant(0);
    choose("Combo_JapUFR60", combo("Combo_JapUFR60")->findText("58.2"));
    // The posted word comes from the list of the variant applied last, mode 0, not from the mode-3
    // list shown before it.
    EXPECT_EQ(bus.PendingCommand.Value, 12);
    page->ApplyJapanUserSetVariant(1);
    page->ApplyJapanUserSetVariant(10);
    // The later switches must reposition rows too: mode 10 puts the delay-time caption 18 pixels
    // lower, under the two-line caption above it.
    EXPECT_EQ(widget("Label_JapUFRDelayTime_Name")->y(), 830 + 18); // below the two-line caption
}

// The poll item decodes a mode of no variant with the normal rules, so the panel must offer the normal
// lists whatever variant stood before.
TEST_F(Family2aTest, AModeOfNoVariantShowsTheNormalVariantWhateverCameBefore) {
    // The mode-0 shape is the reference every unknown mode must reproduce in title, caption, row
    // tops and full combo items.
    page->ApplyJapanUserSetVariant(0);
    const Shape normal = shapeOf(*this);
    for (std::int32_t known : {0, 1, 2, 3, 10}) {
        // Negative, just-above-known and far-off modes are each tried after every known variant,
        // so a leftover from any of them would show.
        for (std::int32_t unknown : {4, -1, 5, 99}) {
            // SCOPED_TRACE adds the mode pair to every failure message inside this loop body.
            SCOPED_TRACE(testing::Message() << "mode " << unknown << " after " << known);
            page->ApplyJapanUserSetVariant(known);
            page->ApplyJapanUserSetVariant(unknown);
            const Shape s = shapeOf(*this);
            EXPECT_EQ(s.Title, normal.Title);
            EXPECT_EQ(s.Caption, normal.Caption);
            EXPECT_EQ(s.Tops, normal.Tops);
            EXPECT_EQ(s.Items, normal.Items);
        }
    }
    // None of these variant changes leaves a command pending.
    EXPECT_EQ(bus.PendingCommand.Command, 0);
}

TEST_F(Family2aTest, TripInputsShowFlagsTimesAndLocksWithoutPosting) {
    // Six words from 52672 feed the flag radios, the reconnect time and the two countdowns: the
    // second word gives 300 sec, the third 0 sec and the sixth 12 sec.
    holdings(52672, {0x0005, 300, 0, 0x0002, 60, 12});
    const struct {
        int Locks;
        const char *Input1, *Input2;
    } locks[] = {
        {0x0008, "ロック", "ノーマル"}, {0x0018, "ロック", "ロック"}, {0xFFE7, "ノーマル", "ノーマル"}};
    for (const auto &l : locks) {
        // Only the lock word changes between polls; the words from 52672 stay the same.
        holdings(25411, {l.Locks});
        ASSERT_EQ(poll(PollSlot::RPR_OVGR), 0);
        EXPECT_EQ(text("Label_RPR1Status"), QString::fromUtf8(l.Input1)) << l.Locks;
        EXPECT_EQ(text("Label_RPR2Status"), QString::fromUtf8(l.Input2)) << l.Locks;
    }
    for (const char *r : {"Radio_RPR1Enabled", "Radio_RPR1NormalClose", "Radio_RPR1ReconnectManual",
                          "Radio_RPR2Disabled", "Radio_RPR2NormalOpen", "Radio_RPR2ReconnectAuto"})
        EXPECT_TRUE(checked(QLatin1String(r))) << r;
    for (const char *r : {"Radio_RPR1Disabled", "Radio_RPR1NormalOpen", "Radio_RPR1ReconnectAuto"})
        EXPECT_FALSE(checked(QLatin1String(r))) << r;
    EXPECT_EQ(text("Label_RPR1ReconnectTime"), QStringLiteral("300 sec"));
    EXPECT_EQ(text("Label_RPR1CountdownTime"), QStringLiteral("0 sec"));
    EXPECT_EQ(text("Label_RPR2CountdownTime"), QStringLiteral("12 sec"));
    EXPECT_EQ(bus.PendingCommand.Command, 0) << "a read posts nothing";
    EXPECT_TRUE(writes().empty());
    // A click on the checked radio posts nothing; one that checks the other radio posts its word.
    root.findChild<QAbstractButton *>("Radio_RPR1Enabled")->click();
    EXPECT_EQ(bus.PendingCommand.Command, 0);
    root.findChild<QAbstractButton *>("Radio_RPR1NormalOpen")->click();
    EXPECT_EQ(bus.PendingCommand.Address, 52672);
    // The posted value is 0x8002, yet the device word becomes 0x0007: the earlier 0x0005 with bit
    // 1 added, the other flags kept.
    EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), 0x8002);
    // runQueued delivers the pending command to the simulated chain.
    runQueued();
    EXPECT_EQ(chain.holding(1, 52672), 0x0007);
}

TEST_F(Family2aTest, ReleaseReachesTheDeviceAndTheNextReadShowsNormal) {
    // 0x0018 locks both inputs before the release.
    holdings(25411, {0x0018});
    ASSERT_EQ(poll(PollSlot::RPR_OVGR), 0);
    EXPECT_EQ(text("Label_RPR2Status"), QString::fromUtf8("ロック"));
    // Both clicks post the same address and value, so repeating the release leaves the pending
    // command unchanged.
    for (int click = 0; click < 2; ++click) {
        root.findChild<QAbstractButton *>("Btn_RPR2TrigUnlock")->click();
        EXPECT_EQ(bus.PendingCommand.Address, 25411);
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), 0x8010);
        // Clicking only posts; the status label keeps the blue it got from the read.
        EXPECT_EQ(colour("Label_RPR2Status"), ValueColour::Blue) << "no label turns red";
    }
    runQueued();
    // The device word loses bit 0x0010 and becomes 0x0008, so only input 2 is released.
    EXPECT_EQ(chain.holding(1, 25411), 0x0008);
    ASSERT_EQ(poll(PollSlot::RPR_OVGR), 0);
    EXPECT_EQ(text("Label_RPR2Status"), QString::fromUtf8("ノーマル"));
    EXPECT_EQ(text("Label_RPR1Status"), QString::fromUtf8("ロック"));
}

TEST_F(Family2aTest, EveryNameTheDescriptionsUseIsAControl) {
    // missingNames lists every name the panel descriptions use that has no matching control; an
    // empty list means all exist.
    EXPECT_EQ(page->missingNames(), QStringList());
}

TEST_F(Family2aTest, JapaneseCaptionsUseTheJapaneseFaceWithEveryGlyph) {
    int checkedTexts = 0;
    // Texts with no character at or above U+3000 are skipped; the rest must use the Japanese face
    // and have every non-space glyph in that font.
    const auto check = [&](QWidget *w, const QString &text) {
        bool japanese = false;
        for (const QChar c : text)
            japanese = japanese || c.unicode() >= 0x3000;
        if (!japanese)
            return;
        ++checkedTexts;
        EXPECT_TRUE(w->font().families().contains(JapaneseFace())) << text.toStdString();
        const QFontMetrics metrics(w->font());
        for (const QChar c : text)
            EXPECT_TRUE(c.isSpace() || metrics.inFont(c)) << text.toStdString() << " " << c.unicode();
    };
    // Variant 3 is applied first so its captions are among the texts checked.
    page->ApplyJapanUserSetVariant(3);
    for (QLabel *l : root.findChildren<QLabel *>())
        check(l, l->text());
    for (QAbstractButton *b : root.findChildren<QAbstractButton *>())
        check(b, b->text());
    for (QGroupBox *g : root.findChildren<QGroupBox *>())
        check(g, g->title());
    // More than 40 Japanese texts must have been checked, so the test fails if the search stops
    // finding captions instead of passing on nothing.
    EXPECT_GT(checkedTexts, 40);
}

} // namespace
} // namespace hvn
