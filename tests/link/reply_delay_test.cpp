// A device that answers each request a fixed delay after it, or not at all, on the serial line at 38400
// baud. Frames carry no transaction number, so a late reply that lands in a later read's wait of the same
// shape passes for that read's reply; every register here holds its own address, so a read showing another
// address took another read's reply.
#include "link/modbus.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace hvn {
namespace {

using test::ScriptedSerial;

constexpr int LineBps = 38400;

struct Read {
    std::uint16_t First;
    std::uint16_t Count;
    std::uint8_t Function;
};

// The order the identity and status panels read an inverter in: the version block (33 words, a 400 ms
// wait), an 8-word block (also 400 ms) and one-word reads (160 ms each).
const std::vector<Read> PanelOrder = {{40963, 33, 4}, {33000, 8, 3}, {802, 1, 3},  {25338, 1, 3},
                                      {60673, 1, 3},  {33595, 1, 3}, {25411, 1, 3}};
// A read reply whose words are the addresses read.
QByteArray ownAddresses(const QByteArray &request) {
    const auto *b = reinterpret_cast<const std::uint8_t *>(request.constData());
    const int first = ((b[2] << 8) | b[3]) + 1;
    const int count = (b[4] << 8) | b[5];
    QByteArray reply;
    reply.append(static_cast<char>(b[0]))
        .append(static_cast<char>(b[1]))
        .append(static_cast<char>(2 * count));
    for (int i = 0; i < count; ++i) {
        const auto word = static_cast<std::uint16_t>(first + i);
        reply.append(static_cast<char>(word >> 8)).append(static_cast<char>(word & 0xFF));
    }
    return test::withCrc(reply);
}

// Request k's reply leaves delayOf(k) ms after the request's last byte (its first byte then); < 0: lost.
using Delays = std::function<int(int)>;

Delays lateBy(int delayMs, const std::function<bool(int)> &dropped) {
    return [delayMs, dropped](int k) { return dropped(k) ? -1 : delayMs; };
}

void answerWith(ScriptedSerial &port, const Delays &delayOf, int bps = LineBps) {
    port.LineBitsPerSecond = bps;
    port.OnWrite = [delayOf, k = 0](ScriptedSerial &s, const QByteArray &request) mutable {
        const int delayMs = delayOf(k++);
        if (delayMs < 0)
            return;
        const qint64 requestEnd = appClock().nowMs() + s.lineMs(request.size());
        s.deliverFrom(requestEnd + delayMs, ownAddresses(request));
    };
}

// The device: request k gets its reply delayMs after the request's last byte, unless dropped(k).
void answerAfter(ScriptedSerial &port, int delayMs, const std::function<bool(int)> &dropped) {
    answerWith(port, lateBy(delayMs, dropped));
}

// How long a read of count registers waits for its reply: 4, 6 or 10 steps of 40 ms by the reply's length.
int waitMsOf(int count) {
    const int length = 2 * count + 5;
    return length < 10 ? 160 : (length <= 20 ? 240 : 400);
}

struct Outcome {
    std::vector<std::string> Taken;  // reads that showed another read's words
    std::vector<std::string> Missed; // reads whose reply came whole inside their wait but were refused
    int Answered = 0;
};

// rounds x order, each read to device 1; what each read showed.
Outcome poll(Modbus &m, const std::vector<Read> &order, int rounds, const Delays &delayOf,
             int bps = LineBps) {
    Outcome out;
    int k = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const Read &r : order) {
            const int delayMs = delayOf(k++);
            EXPECT_EQ(m.Request(r.First, r.Count, r.Function), 0);
            const std::string name = "read " + std::to_string(k) + " of " + std::to_string(r.First);
            if (!m.ReplyOk(r.Function)) {
                // Its reply, the request's 8 bytes and the delay, and its bytes on the line, inside the wait.
                const int requestMs = 8 * 10 * 1000 / bps;
                const int replyMs = (2 * r.Count + 5) * 10 * 1000 / bps;
                if (delayMs >= 0 && requestMs + delayMs + replyMs < waitMsOf(r.Count))
                    out.Missed.push_back(name);
                continue;
            }
            ++out.Answered;
            for (int i = 0; i < r.Count; ++i)
                if (m.Word(i) != static_cast<std::uint16_t>(r.First + i)) {
                    out.Taken.push_back(name + " showed " + std::to_string(m.Word(0)));
                    break;
                }
        }
    }
    return out;
}

// A scripted line of its own with a master on it, device 1 addressed, at the baud code given.
struct FreshLine {
    explicit FreshLine(int baudCode) {
        Seen.FrameLogShown = false;
        Bus.setHost(&Seen);
        Opened = Bus.OpenSerial(QStringLiteral("/dev/ttyScripted0")) == 0;
        Bus.SetBaudCode(baudCode);
        Bus.CurrentSlaveId = 1;
    }
    std::shared_ptr<ScriptedSerial> Port = std::make_shared<ScriptedSerial>();
    test::RecordingLinkHost Seen; // outlives the master that reports to it
    Modbus Bus{Port};
    bool Opened = false;
};

class DelayedDevice : public ::testing::Test {
protected:
    void SetUp() override {
        host.FrameLogShown = false;
        m.setHost(&host);
        ASSERT_EQ(m.OpenSerial(QStringLiteral("/dev/ttyScripted0")), 0);
        m.SetBaudCode(3);
        m.CurrentSlaveId = 1;
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    std::shared_ptr<ScriptedSerial> serial = std::make_shared<ScriptedSerial>();
    Modbus m{serial};
    test::RecordingLinkHost host;
};

struct Pattern {
    int DelayMs;
    int Period;     // every Period-th reply is dropped
    bool DropFirst; // the first request is one of them; else the first dropped is request Period
};

std::string nameOf(const Pattern &p) {
    return std::to_string(p.DelayMs) + " ms, every " + (p.Period == 2 ? "second" : "third") + " dropped, " +
           (p.DropFirst ? "starting with a drop" : "starting with a reply");
}

// Whatever the read it comes after, a reply is waited out from its own request: a long read's wait hides
// most of a device's delay, and a one-word read that follows must not take the reply of the one before.
// The row 430 ms, every second dropped, starting with a reply is the order of the field runs: the version
// block answered late, the 8-word read dropped, one-word reads late and dropped in turn. The 300 ms rows
// (the long reads answered inside their wait) and the every-third rows starting with a drop at 430 and
// 450 ms are guards: a guard timed from the wait passed them too.
TEST_F(DelayedDevice, NoReadShowsAnotherReadsWords) {
    std::vector<Pattern> rows;
    for (const int delay : {300, 430, 450})
        for (const int period : {2, 3})
            for (const bool dropFirst : {true, false})
                rows.push_back({delay, period, dropFirst});
    for (const Pattern &p : rows) {
        SCOPED_TRACE(nameOf(p));
        FreshLine line(3);
        ASSERT_TRUE(line.Opened);
        const std::shared_ptr<ScriptedSerial> &port = line.Port;
        Modbus &bus = line.Bus;
        const int offset = p.DropFirst ? 0 : 1;
        const auto dropped = [p, offset](int k) { return (k + offset) % p.Period == 0; };
        answerAfter(*port, p.DelayMs, dropped);

        const Outcome out = poll(bus, PanelOrder, 4, lateBy(p.DelayMs, dropped));
        EXPECT_TRUE(out.Taken.empty()) << testing::PrintToString(out.Taken);
        EXPECT_TRUE(out.Missed.empty()) << testing::PrintToString(out.Missed);
        clock.sleepMs(3000);
    }
}

// One function, counts 1, 1, 4, 8 and 8: a read's late reply reaches the length the next one's bytes
// announce, so it ends that wait as if whole and is refused for its shape.
const std::vector<Read> GrowingCounts = {{100, 1, 3}, {200, 1, 3}, {300, 4, 3}, {400, 8, 3}, {500, 8, 3}};

// A read whose wait ends on another read's late reply got no reply of its own: it is a miss, and its own
// reply is listened out, or it lands in a later read of its shape (500 showed 400's words). A device heard
// late is listened out in full after every miss: after a lost reply its lateness may have grown beyond
// what was learned, and a reply later than that would pass for the next read's. At 9600 and 38400 baud.
TEST_F(DelayedDevice, ALateReplyOfAnotherReadOrAGrownLatenessIsNeverTaken) {
    struct Row {
        std::string Name;
        const std::vector<Read> *Order;
        Delays DelayOf;
    };
    std::vector<Row> rows;
    for (const int ms : {410, 450, 500, 560, 640})
        rows.push_back({"first lost, then " + std::to_string(ms) + " ms late", &GrowingCounts,
                        [ms](int k) { return k == 0 ? -1 : ms; }});
    // Three replies teach the first lateness, then one is lost and the replies after it come later still.
    const auto grown = [](int learnedMs, int laterMs) {
        return [learnedMs, laterMs](int k) { return k < 3 ? learnedMs : (k == 3 ? -1 : laterMs); };
    };
    for (const auto &[learned, later] : std::vector<std::pair<int, int>>{
             {300, 450}, {300, 500}, {300, 560}, {450, 590}, {450, 650}, {450, 710}})
        rows.push_back({"learned at " + std::to_string(learned) + " ms, one lost, then " +
                            std::to_string(later) + " ms late",
                        &GrowingCounts, grown(learned, later)});
    for (const int bps : {9600, 38400}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << row.Name << ", " << bps << " baud");
            FreshLine line(bps == 9600 ? 1 : 3);
            ASSERT_TRUE(line.Opened);
            const std::shared_ptr<ScriptedSerial> &port = line.Port;
            Modbus &bus = line.Bus;
            answerWith(*port, row.DelayOf, bps);

            const Outcome out = poll(bus, *row.Order, 3, row.DelayOf, bps);
            EXPECT_TRUE(out.Taken.empty()) << testing::PrintToString(out.Taken);
            EXPECT_TRUE(out.Missed.empty()) << testing::PrintToString(out.Missed);
            clock.sleepMs(3000);
        }
    }
}

// A reply 1.7 s after a 33-word read comes 1.3 s after its wait: inside the listen after that miss, so it
// is seen, and its delay keeps the one-word reads after it from taking their own late replies.
TEST_F(DelayedDevice, AReplyMoreThanAListenAfterItsRequestIsSeenAndNeverTaken) {
    answerAfter(*serial, 1700, [](int) { return false; });

    const Outcome out = poll(m, PanelOrder, 2, [](int) { return 1700; });
    EXPECT_EQ(out.Answered, 0) << testing::PrintToString(out.Taken);
    EXPECT_TRUE(host.Log.filter(QStringLiteral("Late reply: ID 1, ")).size() > 0)
        << host.Log.join('\n').toStdString();
}

// How long one pass over the panels takes to show a silent device as not answering ("??" on every label):
// silent from the start, and silent after two passes answered 430 ms late (heard late, it then gets the full
// listen, 1.5 s after the wait, after every miss). Printed; the bounds hold what a technician waits at most.
TEST_F(DelayedDevice, ASilentDeviceFailsEveryReadOfAPassInTheTimePrinted) {
    // Each read of the pass: 30 ms before it, its wait and the full listen after it.
    const int fullListens = 2 * (30 + 400 + 1500) + 5 * (30 + 160 + 1500);
    const struct {
        const char *Name;
        int LatePasses;
        int MaxMs;
    } rows[] = {{"silent from the start", 0, 6000}, {"silent after late replies", 2, fullListens}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        FreshLine line(3);
        ASSERT_TRUE(line.Opened);
        const std::shared_ptr<ScriptedSerial> &port = line.Port;
        Modbus &bus = line.Bus;
        const int answered = row.LatePasses * static_cast<int>(PanelOrder.size());
        answerAfter(*port, 430, [answered](int k) { return k >= answered; });
        poll(bus, PanelOrder, row.LatePasses, [](int) { return 430; });
        const qint64 start = appClock().nowMs();
        const Outcome out = poll(bus, PanelOrder, 1, [](int) { return -1; });
        const qint64 took = appClock().nowMs() - start;
        std::cout << row.Name << ": every read of a pass failed after " << took << " ms\n";
        EXPECT_EQ(out.Answered, 0);
        EXPECT_LE(took, row.MaxMs);
        clock.sleepMs(3000);
    }
}

} // namespace
} // namespace hvn
