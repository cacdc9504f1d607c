// What the control page's readers show for the device's words, under the sign and cos phi options, and
// which colour each label has after the read.
#include "tests/pages/family1_ctrl_fixture.h"

namespace hvn {
namespace {

struct Reg {
    int Function; // 3 holding, 4 input
    int Register;
    int Word;
};

struct ValueCase {
    PollSlot Slot;
    std::vector<Reg> Words;
    int Sign;
    int CosPhiSet;
    const char *Label;
    const char *Text; // nullptr: the label keeps its text
    ValueColour Colour;
};

class ControlValues : public ControlPageTest {
public:
    void load(const std::vector<Reg> &words) {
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
    const std::vector<Reg> reactive = {{3, 33617, 95}, {3, 33624, 0}, {3, 33633, 150}, {3, 48766, 0}};
    const auto with = [&reactive](std::vector<Reg> more) {
        std::vector<Reg> all = reactive;
        all.push_back({3, 33616, 1});
        all.push_back({3, 33618, 0});
        for (int r = 33625; r < 33633; ++r)
            all.push_back({3, r, 0});
        all.push_back({3, 48795, 950});
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<ValueCase> cases = {
        {PollSlot::ReactivePower, with({{3, 33617, 95}}), 0, 0, "Label_FixCos", "Ind 0.95", Blue},
        {PollSlot::ReactivePower, with({{3, 33617, 0xFFA1}}), 0, 0, "Label_FixCos", "Cap 0.95", Blue},
        {PollSlot::ReactivePower, with({{3, 33617, 0xFFA1}}), 1, 0, "Label_FixCos", "Ind 0.95", Blue},
        {PollSlot::ReactivePower, with({{3, 33617, 0}}), 1, 0, "Label_FixCos", "Ind 0.00", Blue},
        {PollSlot::ReactivePower, with({{3, 33617, 100}}), 0, 0, "Label_FixCos", "1", Blue},
        {PollSlot::ReactivePower, with({}), 0, 1, "Label_FixCos", "Ind 0.950", Blue},
        {PollSlot::ReactivePower, with({{3, 33624, 30}}), 1, 0, "Label_FixKvar", "Cap 30%", Blue},
        {PollSlot::ReactivePower, with({{3, 33624, 0xFFE2}}), 0, 0, "Label_FixKvar", "Cap 30%", Blue},
        {PollSlot::ReactivePower, with({}), 0, 0, "Label_ReDelayT", "1.50 sec", Blue},
        {PollSlot::ReactivePower, with({{3, 33616, 12}}), 0, 0, "Label_ReactiveMode", "Q(P) 24/7", Blue},
        {PollSlot::ReactivePower, with({{3, 33616, 15}}), 0, 0, "Label_ReactiveMode", "Q of Pac 24/7", Blue},
        // An unknown mode keeps its text.
        {PollSlot::ReactivePower, with({{3, 33616, 16}}), 0, 0, "Label_ReactiveMode", nullptr, Blue},
        {PollSlot::ReactivePower, with({{3, 48766, 0x001D}}), 0, 0, "Label_ReactiveNightMode",
         "Fixed Kvar 24/7", Blue},
        {PollSlot::ReactivePower, with({{3, 48766, 0x00F3}}), 0, 0, "Label_ReactiveNightMode", nullptr, Blue},
        {PollSlot::QUCtrl,
         {{3, 33624, 0},
          {3, 33625, 0},
          {3, 33626, 30},
          {3, 33627, 0xFFE2},
          {3, 33628, 2070},
          {3, 33629, 0},
          {3, 33630, 0},
          {3, 33631, 0},
          {3, 33632, 0},
          {3, 33633, 0},
          {3, 33634, 0},
          {3, 33635, 0},
          {3, 33636, 20},
          {3, 33637, 0},
          {3, 33638, 150}},
         0,
         0,
         "Label_ResponseDelay",
         "1 sec",
         Blue},
        {PollSlot::QUCtrl,
         {{3, 33624, 0},
          {3, 33625, 0},
          {3, 33626, 30},
          {3, 33627, 0xFFE2},
          {3, 33628, 2070},
          {3, 33629, 0},
          {3, 33630, 0},
          {3, 33631, 0},
          {3, 33632, 0},
          {3, 33633, 0},
          {3, 33634, 0},
          {3, 33635, 0},
          {3, 33636, 20},
          {3, 33637, 0},
          {3, 33638, 3000}},
         1,
         0,
         "Label_KvarLow",
         "Ind 30%",
         Blue},
        {PollSlot::QofP,
         {{3, 48826, 2}, {3, 48827, 0xFFFF}, {3, 48828, 0xFFFF}, {3, 48829, 0xFFCE}},
         0,
         0,
         "Label_QofP_Q0",
         "Cap  5.0%",
         Blue},
        {PollSlot::QofP,
         {{3, 48826, 2}, {3, 48827, 0xFFFF}, {3, 48828, 0xFFFF}, {3, 48829, 0xFFCE}},
         0,
         0,
         "Label_QofP_Mode",
         "Actual",
         Blue},
        {PollSlot::QofP,
         {{3, 48826, 2}, {3, 48827, 0xFFFF}, {3, 48828, 0xFFFF}, {3, 48829, 0}},
         1,
         0,
         "Label_QofP_P0",
         "-0.1%",
         Blue},
        {PollSlot::DarkCurrent,
         {{3, 48976, 0},
          {3, 48977, 10},
          {3, 48978, 4},
          {3, 48979, 0xFFCE},
          {3, 48980, 900},
          {4, 49255, 0x64},
          {4, 49256, 0},
          {4, 49257, 3725},
          {4, 49258, 0}},
         0,
         0,
         "Label_DarkCurrentStringCurrent",
         "-0.50 A",
         Blue},
        // The state, energy and run time keep the colour they start with.
        {PollSlot::DarkCurrent,
         {{3, 48976, 0},
          {3, 48977, 10},
          {3, 48978, 4},
          {3, 48979, 50},
          {3, 48980, 900},
          {4, 49255, 0x64},
          {4, 49256, 0},
          {4, 49257, 3725},
          {4, 49258, 0}},
         0,
         0,
         "Label_DarkCurrentState",
         "Unknown:10",
         Kept},
        {PollSlot::DarkCurrent,
         {{3, 48976, 0},
          {3, 48977, 10},
          {3, 48978, 4},
          {3, 48979, 50},
          {3, 48980, 900},
          {4, 49255, 0x64},
          {4, 49256, 0},
          {4, 49257, 3725},
          {4, 49258, 0}},
         0,
         0,
         "Label_DarkCurrentRuntime",
         "1:2:5",
         Kept},
        {PollSlot::DarkCurrent,
         {{3, 48976, 0},
          {3, 48977, 10},
          {3, 48978, 4},
          {3, 48979, 50},
          {3, 48980, 900},
          {4, 49255, 0x64},
          {4, 49256, 0},
          {4, 49257, 3725},
          {4, 49258, 0}},
         0,
         0,
         "Label_DarkCurrentEnergy",
         "1000",
         Kept},
        {PollSlot::DryContact,
         {{3, 48173, 0x000B}, {3, 48174, 1}},
         0,
         0,
         "Label_DryContact1_Mode",
         "Insulation",
         Blue},
        {PollSlot::VDE4110Rescue,
         {{3, 25412, 2},
          {3, 25413, 300},
          {3, 25414, 0},
          {3, 25415, 0},
          {3, 25416, 0},
          {3, 25417, 0},
          {3, 25418, 0},
          {3, 25419, 0},
          {3, 25420, 0},
          {3, 25421, 0},
          {3, 25422, 80},
          {3, 25423, 0xFFF6},
          {3, 25424, 64586}},
         0,
         0,
         "Label_VDE4110RescueCosphi",
         "-0.950",
         Blue},
        {PollSlot::VDE4110Rescue,
         {{3, 25412, 2},
          {3, 25413, 300},
          {3, 25414, 0},
          {3, 25415, 0},
          {3, 25416, 0},
          {3, 25417, 0},
          {3, 25418, 0},
          {3, 25419, 0},
          {3, 25420, 0},
          {3, 25421, 0},
          {3, 25422, 80},
          {3, 25423, 0xFFF6},
          {3, 25424, 64586}},
         0,
         0,
         "Label_VDE4110RescueMode",
         "P% & Q% (Auto unlock)",
         Blue},
        {PollSlot::ExtendCosphiP,
         {{3, 48786, 2300},
          {3, 48787, 2400},
          {3, 48848, 4},
          {3, 48849, 500},
          {3, 48850, 950},
          {3, 48851, 0},
          {3, 48852, 0},
          {3, 48853, 0},
          {3, 48854, 0},
          {3, 48855, 0},
          {3, 48856, 0},
          {3, 48857, 0},
          {3, 48858, 0},
          {3, 48859, 0},
          {3, 48860, 0},
          {3, 48861, 0},
          {3, 48862, 0},
          {3, 48863, 0},
          {3, 48864, 0}},
         1,
         0,
         "Label_ExtendCosphiP_CosP1",
         "Cap  95.0%",
         Blue},
        {PollSlot::Islanding, {{3, 33580, 65535}}, 0, 0, "Label_IslandingMode", "ON", Blue},
        {PollSlot::AntiIsland, {{3, 33648, 0x00F3}}, 0, 0, "Label_AntiIslandMode", "ON", Blue},
        {PollSlot::FanTest, {{3, 824, 0x0120}, {3, 807, 0x8032}}, 0, 0, "Label_FanDuty", "50", Blue},
    };
    for (int r = 48826; r <= 48886; ++r)
        chain.setHolding(1, r, 0); // the rest of both curves
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.Label);
        chain.clearFaults();
        load(c.Words);
        options(c.Sign, c.CosPhiSet);
        // Painted red first, so a read that leaves the colour shows.
        MarkQueued(root.findChild<QLabel *>(QLatin1String(c.Label)));
        const QString before = text(QLatin1String(c.Label));
        ASSERT_EQ(poll(c.Slot), 0);
        EXPECT_EQ(text(QLatin1String(c.Label)), c.Text ? QString::fromUtf8(c.Text) : before);
        EXPECT_EQ(colour(QLatin1String(c.Label)), c.Colour);
    }
}

} // namespace
} // namespace hvn
