// The energy clone between two simulated inverters: the read, the write in its order with the guard
// words, the target afterwards, and every failure stopping at once with its message.
#include "link/device_words.h"
#include "sim/service_registers.h"
#include "tests/pages/service_fixture.h"

namespace hvn {
namespace {

// First input register of the day window: once holding 809 selects a first day, days first.. come
// out here two words a day, 64 words a page.
constexpr int DayWindow = 2048;
// First input register of the month window: holding 810 selects the first month, and 48 words (24
// months of two words) follow.
constexpr int MonthWindow = 2112;

// Matches a Modbus write-single-register request (function 6) to reg; value -1, the default,
// accepts any written value.
bool isWrite(const SentRequest &r, int reg, int value = -1) {
    return r.Function == 6 && r.Address == reg && (value < 0 || r.Value == value);
}

class CloneTest : public ServiceTest {
public:
    EnergyClone &clone() { return page->clone(); }
    QPushButton *button(const char *name) { return control<QPushButton>(QLatin1String(name)); }
    // The history words of a device as its windows show them, page by page.
    std::vector<std::uint16_t> days(int id) {
        // Reads the simulator directly, setting selector 809 itself, so nothing here goes through
        // the bus or shows up in sent().
        std::vector<std::uint16_t> w;
        for (int first = 0; first < 366; first += 32) {
            chain.setHolding(id, 809, static_cast<std::uint16_t>(first));
            // 12 pages of 32 days; the limit first*2+k < 732 cuts the last page (first 352) to k <
            // 28, giving 11*64 + 28 = 732 words, two for each of 366 days.
            for (int k = 0; k < 64 && first * 2 + k < 732; ++k)
                w.push_back(*chain.input(id, DayWindow + k));
        }
        return w;
    }
    std::vector<std::uint16_t> months(int id) {
        // Five pages of 24 months (first 0, 24, 48, 72, 96) of 48 words each, 240 words in all.
        std::vector<std::uint16_t> w;
        for (int first = 0; first < 120; first += 24) {
            chain.setHolding(id, 810, static_cast<std::uint16_t>(first));
            for (int k = 0; k < 48; ++k)
                w.push_back(*chain.input(id, MonthWindow + k));
        }
        return w;
    }
    // Reads count consecutive words from the holding or the input table; the optional is
    // dereferenced, so every register read must exist in the simulator.
    std::vector<std::uint16_t> words(int id, bool holding, int first, int count) {
        std::vector<std::uint16_t> w;
        for (int k = 0; k < count; ++k)
            w.push_back(*(holding ? chain.holding(id, first + k) : chain.input(id, first + k)));
        return w;
    }
};

TEST_F(CloneTest, ReadThenWriteCopiesTheWholeRecordInTheDevicesOrderAndLeavesThePagesOnZero) {
    bus.PendingCommand.Command = PendingCommandCode::EnergyCloneRead;
    // With the slot still holding the read command, refreshButtons must keep Read disabled; the
    // slot is cleared again before Read runs.
    clone().refreshButtons();
    EXPECT_FALSE(button("Btn_ReadEnergy")->isEnabled());
    bus.PendingCommand.Command = 0;
    ASSERT_EQ(clone().Read(), 0);
    std::vector<SentRequest> r = sent();
    ASSERT_EQ(r.size(), 38u); // the read's 36, then both pages back to 0
    EXPECT_TRUE(isWrite(r[36], 809, 0) && isWrite(r[37], 810, 0));
    // One log line per word read: 732 day words plus 240 month words make 972; index 731 is day
    // 365's second word, and the last line is month 119's second word.
    EXPECT_EQ(watch.Log.size(), 972);
    EXPECT_EQ(watch.Log.front(), QStringLiteral("Day0: %1").arg(sim::historyDayWord(4, 0, 0)));
    EXPECT_EQ(watch.Log[731], QStringLiteral("Day365: %1").arg(sim::historyDayWord(4, 365, 1)));
    EXPECT_EQ(watch.Log.back(), QStringLiteral("Month119: %1").arg(sim::historyMonthWord(4, 119, 1)));
    EXPECT_EQ(text("Label_EnergyDsp"), QStringLiteral("Month: 119"));
    EXPECT_TRUE(dialogsShown.Messages.isEmpty());
    EXPECT_TRUE(button("Btn_ReadEnergy")->isEnabled());
    EXPECT_TRUE(button("Btn_WriteEnergy")->isEnabled());

    // The write goes to whichever slave is current, here device 2, with the record read from
    // device 1.
    bus.CurrentSlaveId = 2;
    ASSERT_EQ(clone().Write(), 0);
    EXPECT_TRUE(dialogsShown.Messages.isEmpty()) << dialogsShown.Messages.join('|').toStdString();
    r = sent();
    // 1007 writes: day begin (0), 809 := 0 with day pages (1..744: 12 selectors + 732 words), day
    // end (745), four words from 44224 (746..749), seven serial words (750..756), save (757),
    // month begin (758), month pages (759..1003: 5 selectors + 240 words), month end (1004), both
    // pages back to 0 (1005, 1006).
    ASSERT_EQ(r.size(), 1007u);
    for (const SentRequest &q : r)
        ASSERT_TRUE(q.Slave == 2 && q.Function == 6);
    // Guard words: day begin, 809 := 0 and the day pages, day end, totals, serial, save, month begin...
    EXPECT_TRUE(isWrite(r[0], 24665, DayHistoryBeginWord));
    EXPECT_TRUE(isWrite(r[1], 809, 0));
    EXPECT_TRUE(isWrite(r[745], 24665, DayHistoryEndWord));
    EXPECT_TRUE(isWrite(r[746], 44224));
    EXPECT_TRUE(isWrite(r[750], 24832));
    EXPECT_TRUE(isWrite(r[757], 24665, SaveWord));
    EXPECT_TRUE(isWrite(r[758], 24665, MonthHistoryBeginWord));
    EXPECT_TRUE(isWrite(r[759], 810, 0));
    EXPECT_TRUE(isWrite(r[1004], 24665, MonthHistoryEndWord));
    EXPECT_TRUE(isWrite(r[1005], 809, 0) && isWrite(r[1006], 810, 0));
    // The last day page (days 352..365) writes only 2048..2075.
    EXPECT_TRUE(isWrite(r[716], 809, 352));
    EXPECT_TRUE(isWrite(r[717], 2048));
    EXPECT_TRUE(isWrite(r[744], 2075));

    EXPECT_EQ(*chain.holding(2, 809), 0);
    EXPECT_EQ(*chain.holding(2, 810), 0);
    // Target and source are compared through the simulator, page by page, not through the log.
    EXPECT_EQ(days(2), days(1));
    EXPECT_EQ(months(2), months(1));
    EXPECT_EQ(words(2, false, 1076, 4), words(1, false, 1076, 4));
    EXPECT_EQ(words(2, true, 24832, 7), words(1, true, 24832, 7));
    // Rules out a pass where both devices hold all zero words and the equality above proves
    // nothing.
    EXPECT_NE(days(2), std::vector<std::uint16_t>(732, 0));
}

struct CloneFault {
    const char *Name;
    // Runs before Read, to arm a fault or change the source device.
    std::function<void(CloneTest &)> Arrange;
    const char *Message;  // part of the message shown
    // Counts every request from the start of the read, not only the failed one.
    std::size_t Requests; // sent in all: up to the failed one, then both pages back to 0
};

// Both history selectors of the device on page 0, set by the last two requests.
void expectPagesBackOnZero(CloneTest &t, const std::vector<SentRequest> &r, int id) {
    // Needs the two closing requests; the optional comparisons below fail instead of crashing if a
    // register is missing.
    ASSERT_GE(r.size(), 2u);
    EXPECT_TRUE(isWrite(r[r.size() - 2], 809, 0) && isWrite(r.back(), 810, 0));
    EXPECT_EQ(t.chain.holding(id, 809), std::optional<std::uint16_t>(0));
    EXPECT_EQ(t.chain.holding(id, 810), std::optional<std::uint16_t>(0));
}

class CloneFaults : public CloneTest, public ::testing::WithParamInterface<CloneFault> {};

TEST_P(CloneFaults, ReadStopsAtTheFailedStepSaysWhichAndLeavesOnlyReadUsable) {
    GetParam().Arrange(*this);
    // A device fault still returns 0 from Read; only a transport failure returns 1, as the
    // transport test shows.
    ASSERT_EQ(clone().Read(), 0);
    ASSERT_EQ(dialogsShown.Messages.size(), 1);
    EXPECT_TRUE(dialogsShown.Messages[0].contains(QLatin1String(GetParam().Message)))
        << dialogsShown.Messages[0].toStdString();
    EXPECT_TRUE(dialogsShown.Messages[0].contains(QLatin1String("ID 1")));
    const std::vector<SentRequest> r = sent();
    EXPECT_EQ(r.size(), GetParam().Requests);
    expectPagesBackOnZero(*this, r, 1);
    // After any failed read the image is unusable, so Write stays disabled while Read can be tried
    // again.
    EXPECT_FALSE(clone().imageValid());
    EXPECT_TRUE(button("Btn_ReadEnergy")->isEnabled());
    EXPECT_FALSE(button("Btn_WriteEnergy")->isEnabled());
}

void onLine(CloneTest &t, const char *line, sim::Fault f) {
    // Arms the fault only when a log line starting with line appears, so it hits the read part way
    // through; the lambda holds t by reference and adds f again on every match.
    t.watch.OnLine = [&t, line, f](const QString &l) {
        if (l.startsWith(QLatin1String(line)))
            t.chain.addFault(f);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Read, CloneFaults,
    ::testing::Values(
        // The fifth page's read gets an exception (faults set once day 159, the end of page 4, is logged).
        CloneFault{"ExceptionOnDayPage5",
                   [](CloneTest &t) {
                       // Day pages hold 32 days, so day 159 closes page 4 (128..159) and the fault
                       // first meets page 5, which starts at day 160.
                       onLine(t, "Day159:", {sim::FaultKind::ExceptionReply, 1, -1, 4, 0, 2048, 4});
                   },
                   "Read 2048 (Day 160)", 14},
        CloneFault{"NoReplyOnAMonthPage",
                   [](CloneTest &t) {
                       // Month 23 closes the first month page (0..23), so the fault meets the page
                       // starting at month 24.
                       onLine(t, "Month23:", {sim::FaultKind::NoReply, 1, -1, 0, 0, 2112, 4});
                   },
                   "Read 2112 (Month 24)", 32},
        CloneFault{"BadCrcOnTheSerial",
                   [](CloneTest &t) {
                       t.chain.addFault({sim::FaultKind::BadCrc, 1, -1, 0, 0, 24832, 3});
                   },
                   "Read 24832", 28},
        CloneFault{"RefusedDayPage",
                   [](CloneTest &t) {
                       // The very first request, 809 := 0, is refused; with the two closing writes
                       // that makes 3.
                       t.chain.addFault({sim::FaultKind::RefusedWrite, 1, 1, 4, 0, 809, 6});
                   },
                   "Write 809 := 0", 3},
        CloneFault{"AllZeroSource",
                   [](CloneTest &t) {
                       // Zeroes every page behind both selectors and inputs 1076..1079, so all 38
                       // requests go through and only the content check fails.
                       t.chain.withDevice(0, [](sim::SimDevice &d) {
                           for (std::uint16_t sel : {809, 810})
                               for (auto &page : d.Selectors[sel].Pages)
                                   std::fill(page.second.begin(), page.second.end(), 0);
                           for (int k = 0; k < 4; ++k)
                               d.Input[static_cast<std::uint16_t>(1076 + k)] = 0;
                       });
                   },
                   "the energy record is empty", 38}),
    [](const ::testing::TestParamInfo<CloneFault> &i) { return std::string(i.param.Name); });

TEST_F(CloneTest, AWriteStopsAtItsFirstRefusedWordAndSaysTheTargetIsIncomplete) {
    ASSERT_EQ(clone().Read(), 0);
    // Drains the read's requests so the next sent() holds only the write's.
    sent();
    bus.CurrentSlaveId = 2;
    // 2050 is refused on device 2, so only 2048 and 2049 of the first day page go through.
    chain.addFault({sim::FaultKind::RefusedWrite, 2, -1, 4, 0, 2050, 6});
    ASSERT_EQ(clone().Write(), 0);
    const std::vector<SentRequest> r = sent();
    ASSERT_EQ(r.size(), 7u); // begin, 809 := 0, 2048, 2049, the refused 2050, both pages back to 0
    EXPECT_TRUE(isWrite(r[4], 2050));
    expectPagesBackOnZero(*this, r, 2);
    ASSERT_EQ(dialogsShown.Messages.size(), 1);
    EXPECT_TRUE(dialogsShown.Messages[0].contains(QLatin1String("Write 2050")));
    EXPECT_TRUE(dialogsShown.Messages[0].contains(QLatin1String("ID 2 is incomplete")));
    EXPECT_TRUE(button("Btn_ReadEnergy")->isEnabled());
}

TEST_F(CloneTest, AFailedWriteSendsNoMoreCloneWordsAndSetsThePagesBackToZero) {
    ASSERT_EQ(clone().Read(), 0);
    const struct {
        const char *What;
        std::size_t Before; // writes that go through first
        int Register;       // the next write, to this register, is refused
        std::size_t Requests;
    } cases[] = {
        {"a day word on page 32", 67, 2048, 70},
        {"the day history's closing word", 745, 24665, 748},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        sent();
        dialogsShown.Messages.clear();
        // Clears the previous case's fault, which would otherwise refuse the next write at once.
        chain.clearFaults();
        bus.CurrentSlaveId = 2;
        auto forward = link.Serial->OnWrite;
        std::size_t writes = 0;
        // Wraps the port so replies still come from forward, and counts writes to arm the fault
        // only after Before writes; earlier writes to the same register (page 0's 2048, or the day
        // begin word on 24665) still go through.
        link.Serial->OnWrite = [&](test::ScriptedSerial &port, const QByteArray &bytes) {
            forward(port, bytes);
            if (++writes == c.Before)
                chain.addFault({sim::FaultKind::RefusedWrite, 2, 1, 4, 0, c.Register, 6});
        };
        ASSERT_EQ(clone().Write(), 0);
        // Restores the plain port so the counter of this case stops counting the next case's
        // writes.
        link.Serial->OnWrite = forward;
        const std::vector<SentRequest> r = sent();
        // Before writes, the refused one and both closing writes: 67 + 1 + 2 = 70, and 745 + 1 + 2
        // = 748.
        ASSERT_EQ(r.size(), c.Requests);
        EXPECT_TRUE(isWrite(r[c.Before], c.Register));
        expectPagesBackOnZero(*this, r, 2);
        ASSERT_EQ(dialogsShown.Messages.size(), 1);
        EXPECT_TRUE(dialogsShown.Messages[0].contains(QLatin1String("ID 2 is incomplete")));
    }
}

TEST_F(CloneTest, ATransportFailureEndsTheLoopAndTheImageIsNotUsable) {
    // Every port write fails, so Read ends with 1, shows no dialog and leaves the image unusable.
    link.Serial->FailWrite = true;
    EXPECT_EQ(clone().Read(), 1);
    EXPECT_FALSE(clone().imageValid());
    EXPECT_TRUE(dialogsShown.Messages.isEmpty());
    EXPECT_TRUE(button("Btn_ReadEnergy")->isEnabled());
    EXPECT_FALSE(button("Btn_WriteEnergy")->isEnabled());
}

TEST_F(CloneTest, ButtonsFollowTheCommandSlotSoADroppedOrOverwrittenCommandFreesRead) {
    // Clicking only queues the read in the command slot; while it waits, both buttons are
    // disabled.
    button("Btn_ReadEnergy")->click();
    EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::EnergyCloneRead);
    EXPECT_FALSE(button("Btn_ReadEnergy")->isEnabled());
    EXPECT_FALSE(button("Btn_WriteEnergy")->isEnabled());
    // Overwriting the slot drops the queued read, and refreshButtons must then free Read again.
    bus.PendingCommand.Command = PendingCommandCode::WriteRegister; // another control's write
    clone().refreshButtons();
    EXPECT_TRUE(button("Btn_ReadEnergy")->isEnabled());
    EXPECT_FALSE(button("Btn_WriteEnergy")->isEnabled()); // nothing read yet
}

} // namespace
} // namespace hvn
