// The combo lists and the decodings agree: an item writes the word that the same variant shows as that
// item's value. Items that write their own number and the typed entries' refusals.
#include "pages/family2/user_setting_rows.h"
#include "tests/pages/user_setting_fixture.h"

namespace hvn {
namespace {

// Formats an item's number with one decimal, so "50" becomes "50.0 Hz". Text that is not a number
// converts to 0 and gives "0.0 Hz".
QString hertzText(const QString &item) {
    return QString::number(item.toDouble(), 'f', 1) + " Hz";
}

// Every item of every frequency combo: choose it, store what it queued, read back, compare.
void checkFrequencyItems(Family2aTest &t, const QString &suffix, PollSlot slot, std::int32_t mode) {
    // Each row name must be in the row table, because the lookup is dereferenced unchecked. An
    // ASSERT failing here ends only this helper.
    for (const QString &row : FrequencyRowNames()) {
        const UserSettingRow &r = *FindUserSettingRow(row);
        QComboBox *c = t.combo(r.Control + suffix);
        ASSERT_NE(c, nullptr);
        ASSERT_GT(c->count(), 0);
        for (int k = 0; k < c->count(); ++k) {
            // Clearing first stops a command left by the previous item from passing the address
            // check.
            t.bus.PendingCommand.clear();
            t.choose(r.Control + suffix, k);
            ASSERT_EQ(t.bus.PendingCommand.Address, r.Register);
            t.runQueued();
            ASSERT_EQ(t.poll(slot, mode), 0);
            EXPECT_EQ(t.text(r.Label + suffix), hertzText(c->itemText(k)))
                << "mode " << mode << " " << (r.Control + suffix).toStdString() << " item " << k;
        }
    }
}

TEST_F(Family2aTest, EveryFrequencyItemReadsBackAsItsValueInEveryVariant) {
    // Each known mode is applied before its items are checked. The "_Old" controls are checked
    // once, through their own poll slot, with mode 0.
    for (std::int32_t mode : {0, 1, 2, 3, 10}) {
        page->ApplyJapanUserSetVariant(mode);
        checkFrequencyItems(*this, {}, PollSlot::JapUserSet, mode);
    }
    checkFrequencyItems(*this, QStringLiteral("_Old"), PollSlot::JapUserSet_Old, 0);
}

TEST_F(Family2aTest, EveryFrequencyItemOfAModeOfNoVariantReadsBackAsItsValue) {
    for (std::int32_t known : {0, 1, 2, 3, 10})
        for (std::int32_t unknown : {4, -1, 99}) {
            SCOPED_TRACE(testing::Message() << "after mode " << known);
            page->ApplyJapanUserSetVariant(known);
            page->ApplyJapanUserSetVariant(unknown);
            checkFrequencyItems(*this, {}, PollSlot::JapUserSet, unknown);
        }
}

TEST_F(Family2aTest, ItemsWriteThePositionOrTheirOwnNumber) {
    const struct {
        const char *Combo;
        const char *Item;
        int Register, Value;
        const char *Label;
    } cases[] = {
        {"Combo_JapAPS", "600", 25363, 600, "Label_JapAPS"},
        {"Combo_JapUFRDelayTime", "2", 48147, 200, "Label_JapUFRDelayTime"},
        {"Combo_JapConstPF_Old", "Cap 0.80", 25358, 41, "Label_JapConstPF_Old"},
        {"Combo_JapAPS_Old", "60", 25363, 60, "Label_JapAPS_Old"},
        {"Combo_JapQU_PU_Old", "Index 3", 25359, 3, "Label_JapQU_PU_Old"},
        {"Combo_JapConstPF", "1.00", 25358, 21, "Label_JapConstPF"},
        {"Combo_JapanTraceLoad", "ON", 25369, 1, "Label_JapanTraceLoad"},
    };
    for (const auto &c : cases) {
        // findText returns -1 for a missing item, and the ASSERT then ends the test.
        const int k = combo(QLatin1String(c.Combo))->findText(QString::fromLatin1(c.Item));
        ASSERT_GE(k, 0) << c.Combo << " " << c.Item;
        bus.PendingCommand.clear();
        choose(QLatin1String(c.Combo), k);
        EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::WriteRegister) << c.Combo;
        EXPECT_EQ(bus.PendingCommand.Address, c.Register) << c.Combo;
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), c.Value) << c.Combo;
        EXPECT_EQ(colour(QLatin1String(c.Label)), ValueColour::Red) << c.Label;
    }
    EXPECT_EQ(combo("Combo_JapConstPF_Old")->count(), 42);
    EXPECT_EQ(combo("Combo_JapConstPF")->count(), 22);
    EXPECT_EQ(combo("Combo_JapAPS_Old")->findText("0"), -1);
}

TEST_F(Family2aTest, ChosenItemReadsBackAsTheSameTextOnTheNextPass) {
    const int k = combo("Combo_JapConstPF_Old")->findText("Cap 0.80");
    choose("Combo_JapConstPF_Old", k);
    runQueued();
    ASSERT_EQ(poll(PollSlot::JapUserSet_Old), 0);
    // After a read, the same text comes back and the label turns from the queued red to blue.
    EXPECT_EQ(text("Label_JapConstPF_Old"), QStringLiteral("Cap 0.80"));
    EXPECT_EQ(colour("Label_JapConstPF_Old"), ValueColour::Blue);
}

TEST_F(Family2aTest, TypedEntriesRefuseWhatTheirRangeOrTheRegisterCannotTake) {
    const struct {
        const char *Edit;
        const char *Typed;
        // A non-empty message must match the dialog exactly, and an empty one checks only that one
        // dialog appeared. Register and Value matter only for entries that queue.
        const char *Message; // nullptr: queued
        int Register, Value;
    } cases[] = {
        {"Edit_JapAPP", "65636", "Please input 0~100", 0, 0},
        {"Edit_JapAPP", "", "Please input 0~100", 0, 0},
        {"Edit_JapAPP", "101", "Please input 0~100", 0, 0},
        {"Edit_JapAPP", "100", nullptr, 25362, 100},
        {"Edit_JapIDsetting", "65537", "Please input 1~32", 0, 0},
        {"Edit_JapIDsetting", "", "Please input 1~32", 0, 0},
        {"Edit_JapIDsetting", "32", nullptr, 44040, 32},
        {"Edit_RPR1ReconnectTime", "70000", "", 0, 0},
        {"Edit_RPR2ReconnectTime", "", "", 0, 0},
        {"Edit_RPR2ReconnectTime", "300", nullptr, 52676, 300},
        {"Edit_JapAPP_Old", "150", nullptr, 25362, 150},
        {"Edit_JapIDsetting_Old", "40", nullptr, 44040, 40},
        {"Edit_JapanFreqFBGain", "65535", nullptr, 48235, 65535},
        {"Edit_JapanMaxInjReactivePow", "70000", "", 0, 0},
    };
    for (const auto &c : cases) {
        // A write queued by another control stays when the entry is refused.
        bus.PendingCommand.clear();
        // A known write to 25344 with value 4 is queued first, so a refused entry can be shown to
        // leave it in place.
        bus.PendingCommand.Command = PendingCommandCode::WriteRegister;
        bus.PendingCommand.Address = 25344;
        bus.PendingCommand.Value = 4;
        dialogsShown.Messages.clear();
        enter(QLatin1String(c.Edit), QString::fromLatin1(c.Typed));
        // The typed text stays in the edit whether the entry is refused or queued.
        EXPECT_EQ(edit(QLatin1String(c.Edit))->text(), QString::fromLatin1(c.Typed)) << c.Edit;
        if (c.Message) {
            ASSERT_EQ(dialogsShown.Messages.size(), 1) << c.Edit << " " << c.Typed;
            if (*c.Message) {
                EXPECT_EQ(dialogsShown.Messages.front(), QString::fromLatin1(c.Message)) << c.Edit;
            }
            EXPECT_EQ(bus.PendingCommand.Address, 25344) << c.Edit << " " << c.Typed;
            EXPECT_EQ(bus.PendingCommand.Value, 4) << c.Edit << " " << c.Typed;
            continue;
        }
        EXPECT_TRUE(dialogsShown.Messages.isEmpty()) << c.Edit << " " << c.Typed;
        // An accepted entry replaces that queued write with its own register and value.
        EXPECT_EQ(bus.PendingCommand.Address, c.Register) << c.Edit;
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), c.Value) << c.Edit;
    }
}

TEST_F(Family2aTest, QueuedLabelStaysRedUntilTheNextRead) {
    enter("Edit_JapAPP", "50");
    EXPECT_EQ(colour("Label_JapAPP"), ValueColour::Red);
    bus.PendingCommand.clear(); // the runner refused it: nothing reached the device
    EXPECT_EQ(colour("Label_JapAPP"), ValueColour::Red);
    ASSERT_EQ(poll(PollSlot::JapUserSet), 0);
    // The read returns the zero SetUp stored, not the 50 that was queued.
    EXPECT_EQ(text("Label_JapAPP"), QStringLiteral("0 %"));
    EXPECT_EQ(colour("Label_JapAPP"), ValueColour::Blue);
}

} // namespace
} // namespace hvn
