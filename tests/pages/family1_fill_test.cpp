// The default fill of unset slow protection stages, and the event log's paged reads on the simulator.
#include "link/text_tables.h"
#include "tests/pages/family1_fixture.h"

namespace hvn {
namespace {

using Frame = ConfigPageTest::Frame;

// Lets each case set the text of Label_Country directly, because the default fill decides from
// what that label shows and not from a device read.
class DefaultFill : public ConfigPageTest {
public:
    void country(const char *shown) {
        SetLabelText(widget(QStringLiteral("Label_Country")), QLatin1String(shown));
    }
};

TEST_F(DefaultFill, WritesOnlyTheUnsetSlowStagesWhileTheCountryHasTheCustomForm) {
    holdings(33552, {2300, 20, 2250, 1840, 150, 1900, 0, 3000, 0xFFFF, 1900, 100, 1850});
    holdings(48176, {0, 0, 0, 0, 0, 0});
    const struct {
        const char *Country;
        bool Locked;
        std::vector<Frame> Writes;
    } cases[] = {
        {"Customer", false, {{6, 33558, 2760}, {6, 33560, 2760}}},
        {"Custom", false, {}},
        {"??", false, {}},
        {"Customer", true, {}},
    };
    for (const auto &c : cases) {
        country(c.Country);
        locked = c.Locked;
        // Drops the frames sent so far, so writes() holds only this poll's writes.
        sent();
        ASSERT_EQ(poll(PollSlot::UacProtection), 0) << c.Country;
        EXPECT_EQ(writes(), c.Writes) << c.Country << (c.Locked ? " locked" : "");
        // Restores the three slow words because the simulator keeps what the "Customer" case
        // wrote, and every case must start from the same unset words.
        holdings(33558, {0, 3000, 0xFFFF});
    }
    // The last case wrote nothing, so the labels show the words as read: 0 as "0.0 V" (tenths),
    // 3000 as "30.00 Sec" (hundredths) and 0xFFFF as "6553.5 V" (unsigned).
    EXPECT_EQ(text(QStringLiteral("Label_UHighOFFSlow")), QStringLiteral("0.0 V"));
    EXPECT_EQ(text(QStringLiteral("Label_UHighOFFSlowTime")), QStringLiteral("30.00 Sec"));
    EXPECT_EQ(text(QStringLiteral("Label_UHighONSlow")), QStringLiteral("6553.5 V"));
    EXPECT_EQ(text(QStringLiteral("Label_ULowOFFSlowTime")), QStringLiteral("1.00 Sec"));
}

// All six slow words are zero, so each gets a default: 2760 or 1840 for a level and 60000 for a
// time. The refused write at 33558 comes back as a device exception, yet all six writes still go
// out and the poll returns 0.
TEST_F(DefaultFill, ATransportFailureEndsTheFillButAnExceptionDoesNot) {
    holdings(33552, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    holdings(48176, {0, 0, 0, 0, 0, 0});
    country("Customer");
    chain.addFault({sim::FaultKind::RefusedWrite, 1, 1, 4, 0, 33558, 6});
    sent();
    ASSERT_EQ(poll(PollSlot::UacProtection), 0);
    const std::vector<Frame> all = {{6, 33558, 2760}, {6, 33559, 60000}, {6, 33560, 2760},
                                    {6, 33561, 1840}, {6, 33562, 60000}, {6, 33563, 1840}};
    EXPECT_EQ(writes(), all);

    holdings(33558, {0, 0, 0, 0, 0, 0});
    // The port fails from the third default write on.
    auto forward = link.Serial->OnWrite;
    int written = 0;
    // forward is captured by value because this lambda replaces OnWrite. written counts only
    // frames whose function byte is 6.
    link.Serial->OnWrite = [&written, forward](test::ScriptedSerial &port, const QByteArray &bytes) {
        forward(port, bytes);
        if (bytes.size() > 1 && bytes[1] == 6 && ++written == 2)
            port.FailWrite = true;
    };
    // The third write fails at the port, which stops the fill and makes the poll return 1. No
    // later stage is tried, so only the first two frames are recorded.
    EXPECT_EQ(poll(PollSlot::UacProtection), 1);
    const std::vector<Frame> firstTwo(all.begin(), all.begin() + 2);
    EXPECT_EQ(writes(), firstTwo);
}

// The frequency slow stages also treat 0xFFFF and 0 as unset, but fill the levels with 6500 and
// 4500. The times of 100 and the fully set block at 33568 are left alone.
TEST_F(DefaultFill, FrequencySlowStagesUseTheirOwnDefaults) {
    holdings(33568, {5050, 20, 5030, 4750, 20, 4760});
    holdings(33610, {0xFFFF, 100, 6500, 0, 100, 4500});
    country("Customer");
    sent();
    poll(PollSlot::FreqProtection);
    const std::vector<Frame> expected = {{6, 33610, 6500}, {6, 33613, 4500}};
    EXPECT_EQ(writes(), expected);
}

// Writing a page number to 801 exposes an 11-word echoed window at 1088. Each of pages 0 to 2
// holds ten words equal to page + 1. Each of the ten two-word time entries from 1184 reads {5, 0}
// and shows as 5 seconds after the epoch.
class EventPages : public ConfigPageTest {
public:
    void SetUp() override {
        ConfigPageTest::SetUp();
        chain.withDevice(0, [](sim::SimDevice &d) {
            sim::PageSelector s;
            s.Window = 1088;
            s.Size = 11;
            s.Echo = true;
            for (std::uint16_t p = 0; p < 3; ++p)
                s.Pages[p] = std::vector<std::uint16_t>(10, static_cast<std::uint16_t>(p + 1));
            d.Selectors[801] = s;
            return 0;
        });
        for (int r = 1184; r < 1204; r += 2)
            inputs(r, {5, 0});
    }
};

TEST_F(EventPages, AWrongEchoKeepsThatPageAndReadsOn) {
    // A device that answers page 0 with the echo of page 1.
    chain.withDevice(0, [](sim::SimDevice &d) {
        d.WriteHooks[801] = [](sim::SimDevice &dev, std::uint16_t v) {
            dev.Selectors[801].Current = v == 0 ? 1 : v;
            return std::uint8_t{0};
        };
        return 0;
    });
    sent();
    ASSERT_EQ(poll(PollSlot::ErrorEvent), 0);
    EXPECT_EQ(text(QStringLiteral("Label_Event0")), QStringLiteral("??"));
    EXPECT_EQ(text(QStringLiteral("Label_EventTime0")), QStringLiteral("??"));
    EXPECT_EQ(text(QStringLiteral("Label_Event10")), EventName(0, 2));
    EXPECT_EQ(text(QStringLiteral("Label_EventTime29")), QStringLiteral("1970/01/01 00:00:05"));
    const std::vector<Frame> frames = sent();
    const std::vector<Frame> expected = {{6, 801, 0},   {4, 1088, 11}, {6, 801, 1},   {4, 1088, 11},
                                         {4, 1184, 20}, {6, 801, 2},   {4, 1088, 11}, {4, 1184, 20}};
    EXPECT_EQ(frames, expected);
}

TEST_F(EventPages, ARefusedSelectorKeepsThePageLabels) {
    chain.addFault({sim::FaultKind::RefusedWrite, 1, 1, 4, 0, 801, 6});
    ASSERT_EQ(poll(PollSlot::JapanErrorList), 0);
    EXPECT_EQ(text(QStringLiteral("Label_Japan_E00")), QStringLiteral("??"));
    EXPECT_EQ(text(QStringLiteral("Label_Japan_E10")), "10 " + JapanEventName(2));
}

TEST_F(EventPages, AnInvalidTimeBlockKeepsTheTimes) {
    chain.addFault({sim::FaultKind::ExceptionReply, 1, 1, 4, 0, 1184, 4});
    ASSERT_EQ(poll(PollSlot::ErrorEvent), 0);
    EXPECT_EQ(text(QStringLiteral("Label_Event0")), EventName(0, 1));
    EXPECT_EQ(text(QStringLiteral("Label_EventTime0")), QStringLiteral("??"));
    EXPECT_EQ(text(QStringLiteral("Label_EventTime10")), QStringLiteral("1970/01/01 00:00:05"));
}

} // namespace
} // namespace hvn
