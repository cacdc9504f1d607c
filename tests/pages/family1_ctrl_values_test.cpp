// What the control page's readers show for the device's words, under the sign and cos phi options, and
// which colour each label has after the read.
#include "tests/pages/family1_ctrl_fixture.h"

namespace hvn {
namespace {

// One word to load into device 1, with the Modbus function that reads it.
struct Reg {
    int Function; // 3 holding, 4 input
    int Register;
    int Word;
};

using Regs = std::vector<Reg>;

// Consecutive registers from the first.
Regs consecutive(int function, int first, std::initializer_list<int> words) {
    Regs out;
    // Words go to first, first+1 and so on: holding(33616, {1, 95, 0}) fills 33616 to 33618.
    for (int w : words)
        out.push_back({function, first++, w});
    return out;
}
Regs holding(int first, std::initializer_list<int> words) {
    return consecutive(3, first, words);
}
Regs input(int first, std::initializer_list<int> words) {
    return consecutive(4, first, words);
}
// Concatenates the parts in order; loaded in that order, a later part's word for the same register
// wins.
Regs join(std::initializer_list<Regs> parts) {
    Regs out;
    for (const Regs &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One expected label after a poll, with the words that override the item's, the two options, and
// the text and colour expected.
struct Shown {
    const char *Label;
    Regs Words; // loaded over the item's words
    int Sign;
    int CosPhiSet;
    const char *Text; // nullptr: the label keeps its text
    ValueColour Colour;
};

// A slot, the words its reader needs, and the labels checked after polling it.
struct ItemCases {
    PollSlot Slot;
    Regs Words;
    std::vector<Shown> Rows;
};

class ControlValues : public ControlPageTest {
public:
    // Function 4 words go to input registers and every other function's words to holding
    // registers, all on device 1.
    void load(const Regs &words) {
        for (const Reg &r : words)
            if (r.Function == 4)
                chain.setInput(1, r.Register, static_cast<std::uint16_t>(r.Word));
            else
                chain.setHolding(1, r.Register, static_cast<std::uint16_t>(r.Word));
    }
};

constexpr ValueColour Blue = ValueColour::Blue;
// Every label is painted red before its read: Kept means the read leaves its colour.
constexpr ValueColour Kept = ValueColour::Red;

TEST_F(ControlValues, EachWordShowsItsTextAndColour) {
    // Worked example: under sign 0, 95 shows as "Ind 0.95" and 0xFFA1 (-95) as "Cap 0.95"; sign 1
    // swaps the prefix; 100 shows as "1"; with cos phi option 1 the word comes from 48795, where
    // 950 at three decimals gives "Ind 0.950". Fixed kvar follows the same rule: 0xFFE2 (-30)
    // under sign 0 shows "Cap 30%".
    const std::vector<ItemCases> items = {
        {PollSlot::ReactivePower,
         join({holding(33616, {1, 95, 0}), holding(33624, {0, 0, 0, 0, 0, 0, 0, 0, 0, 150}),
               holding(48766, {0}), holding(48795, {950})}),
         {
             {"Label_FixCos", {{3, 33617, 95}}, 0, 0, "Ind 0.95", Blue},
             {"Label_FixCos", {{3, 33617, 0xFFA1}}, 0, 0, "Cap 0.95", Blue},
             {"Label_FixCos", {{3, 33617, 0xFFA1}}, 1, 0, "Ind 0.95", Blue},
             {"Label_FixCos", {{3, 33617, 0}}, 1, 0, "Ind 0.00", Blue},
             {"Label_FixCos", {{3, 33617, 100}}, 0, 0, "1", Blue},
             {"Label_FixCos", {}, 0, 1, "Ind 0.950", Blue},
             {"Label_FixKvar", {{3, 33624, 30}}, 1, 0, "Cap 30%", Blue},
             {"Label_FixKvar", {{3, 33624, 0xFFE2}}, 0, 0, "Cap 30%", Blue},
             {"Label_ReDelayT", {}, 0, 0, "1.50 sec", Blue},
             {"Label_ReactiveMode", {{3, 33616, 12}}, 0, 0, "Q(P) 24/7", Blue},
             {"Label_ReactiveMode", {{3, 33616, 15}}, 0, 0, "Q of Pac 24/7", Blue},
             // An unknown mode keeps its text.
             {"Label_ReactiveMode", {{3, 33616, 16}}, 0, 0, nullptr, Blue},
             {"Label_ReactiveNightMode", {{3, 48766, 0x001D}}, 0, 0, "Fixed Kvar 24/7", Blue},
             {"Label_ReactiveNightMode", {{3, 48766, 0x00F3}}, 0, 0, nullptr, Blue},
         }},
        {PollSlot::QUCtrl,
         holding(33624, {0, 0, 30, 0xFFE2, 2070, 0, 0, 0, 0, 0, 0, 0, 20, 0, 150}),
         {
             {"Label_ResponseDelay", {}, 0, 0, "1 sec", Blue},
             {"Label_KvarLow", {{3, 33638, 3000}}, 1, 0, "Ind 30%", Blue},
         }},
        {PollSlot::QofP,
         holding(48826, {2, 0xFFFF, 0xFFFF, 0xFFCE}),
         {
             {"Label_QofP_Q0", {}, 0, 0, "Cap  5.0%", Blue},
             {"Label_QofP_Mode", {}, 0, 0, "Actual", Blue},
             {"Label_QofP_P0", {{3, 48829, 0}}, 1, 0, "-0.1%", Blue},
         }},
        {PollSlot::DarkCurrent,
         join({holding(48976, {0, 10, 4, 50, 900}), input(49255, {0x64, 0, 3725, 0})}),
         {
             {"Label_DarkCurrentStringCurrent", {{3, 48979, 0xFFCE}}, 0, 0, "-0.50 A", Blue},
             // The state, energy and run time keep the colour they start with.
             {"Label_DarkCurrentState", {}, 0, 0, "Unknown:10", Kept},
             {"Label_DarkCurrentRuntime", {}, 0, 0, "1:2:5", Kept},
             {"Label_DarkCurrentEnergy", {}, 0, 0, "1000", Kept},
         }},
        {PollSlot::DryContact,
         holding(48173, {0x000B, 1}),
         {{"Label_DryContact1_Mode", {}, 0, 0, "Insulation", Blue}}},
        {PollSlot::VDE4110Rescue,
         holding(25412, {2, 300, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0xFFF6, 64586}),
         {
             {"Label_VDE4110RescueCosphi", {}, 0, 0, "-0.950", Blue},
             {"Label_VDE4110RescueMode", {}, 0, 0, "P% & Q% (Auto unlock)", Blue},
         }},
        {PollSlot::ExtendCosphiP,
         join({holding(48786, {2300, 2400}),
               holding(48848, {4, 500, 950, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}),
         {{"Label_ExtendCosphiP_CosP1", {}, 1, 0, "Cap  95.0%", Blue}}},
        {PollSlot::Islanding, holding(33580, {65535}), {{"Label_IslandingMode", {}, 0, 0, "ON", Blue}}},
        {PollSlot::AntiIsland, holding(33648, {0x00F3}), {{"Label_AntiIslandMode", {}, 0, 0, "ON", Blue}}},
        {PollSlot::FanTest,
         join({holding(824, {0x0120}), holding(807, {0x8032})}),
         {{"Label_FanDuty", {}, 0, 0, "50", Blue}}},
    };
    for (int r = 48826; r <= 48886; ++r)
        chain.setHolding(1, r, 0); // the rest of both curves
    // Registers are not reset between rows, but each row reloads its item's words before its own,
    // so a row's override is undone before the next row runs.
    for (const ItemCases &item : items) {
        for (const Shown &c : item.Rows) {
            SCOPED_TRACE(testing::Message() << c.Label << " showing " << (c.Text ? c.Text : "(kept)")
                                            << " sign " << c.Sign << " cos phi set " << c.CosPhiSet);
            chain.clearFaults();
            load(item.Words);
            load(c.Words);
            options(c.Sign, c.CosPhiSet);
            // Painted red first, so a read that leaves the colour shows.
            MarkQueued(root.findChild<QLabel *>(QLatin1String(c.Label)));
            // Saved for rows whose Text is nullptr; they expect the read to leave the label's text
            // unchanged.
            const QString before = text(QLatin1String(c.Label));
            ASSERT_EQ(poll(item.Slot), 0);
            EXPECT_EQ(text(QLatin1String(c.Label)), c.Text ? QString::fromUtf8(c.Text) : before);
            // Blue means the read set the label; Kept (red) means it left the colour MarkQueued
            // gave it.
            EXPECT_EQ(colour(QLatin1String(c.Label)), c.Colour);
        }
    }
}

} // namespace
} // namespace hvn
