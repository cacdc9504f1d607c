// A device that answers each request a fixed delay after it, or not at all, on the serial line at 38400
// baud. Frames carry no transaction number, so a late reply that lands in a later read's wait of the same
// shape passes for that read's reply; every register here holds its own address, so a read showing another
// address took another read's reply.
#include "link/modbus.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/delayed_device.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"

#include <gtest/gtest.h>

#include <functional>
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
    std::uint8_t Slave = 1;
};

// The order the identity and status panels read an inverter in: the version block (33 words, a 400 ms
// wait), an 8-word block (also 400 ms) and one-word reads (160 ms each).
const std::vector<Read> PanelOrder = {{40963, 33, 4}, {33000, 8, 3}, {802, 1, 3},  {25338, 1, 3},
                                      {60673, 1, 3},  {33595, 1, 3}, {25411, 1, 3}};
using test::answerWith;
using test::Delays;
using test::ReplyKind;

Delays lateBy(int delayMs, const std::function<bool(int)> &dropped) {
    return [delayMs, dropped](int k) { return dropped(k) ? -1 : delayMs; };
}

// The device: request k gets its reply delayMs after the request's last byte, unless dropped(k).
void answerAfter(ScriptedSerial &port, int delayMs, const std::function<bool(int)> &dropped) {
    answerWith(port, lateBy(delayMs, dropped), LineBps);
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
            m.CurrentSlaveId = r.Slave;
            EXPECT_EQ(m.Request(r.First, r.Count, r.Function), 0);
            const std::string name = "read " + std::to_string(k) + " of " + std::to_string(r.First) +
                                     (r.Slave == 1 ? "" : " of ID " + std::to_string(r.Slave));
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
        test::FreshLine line(3);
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

// Ten reads of one shape: a reply taken by the wrong read shifts every one after it.
std::vector<Read> tenReadsOf(std::uint16_t count) {
    std::vector<Read> order;
    for (std::uint16_t i = 1; i <= 10; ++i)
        order.push_back({static_cast<std::uint16_t>(100 * i), count, 3});
    return order;
}
const std::vector<Read> OneWordReads = tenReadsOf(1);
const std::vector<Read> FourWordReads = tenReadsOf(4);
// One-word reads of device 1 with a read of the meter (ID 252) after each.
const std::vector<Read> MeterBetween = [] {
    std::vector<Read> order;
    for (std::uint16_t i = 1; i <= 5; ++i) {
        order.push_back({static_cast<std::uint16_t>(100 * i), 1, 3});
        order.push_back({static_cast<std::uint16_t>(2000 + i), 1, 3, 252});
    }
    return order;
}();
// The window's order over the identity and status panels.
const std::vector<Read> WindowOrder = {{40963, 33, 4}, {44032, 8, 3}, {802, 1, 3},  {25338, 1, 3},
                                       {60673, 1, 3},  {33595, 1, 3}, {25411, 1, 3}};

// The first reply lost, the second slowMs late, every later one thenMs.
Delays lostSlowThen(int slowMs, int thenMs) {
    return [slowMs, thenMs](int k) { return k == 0 ? -1 : (k == 1 ? slowMs : thenMs); };
}

// The first reads of the registers listed, in turn, get their replies that late (-1: lost); the reads before
// the list is used up are answered at once, every read after it thenMs late.
Delays byRegister(const std::vector<Read> &order, std::vector<std::pair<int, int>> first, int thenMs) {
    return [order, first, thenMs, next = std::size_t{0}](int k) mutable {
        const int reg = order[static_cast<std::size_t>(k) % order.size()].First;
        if (next < first.size() && first[next].first == reg)
            return first[next++].second;
        return next < first.size() ? 0 : thenMs;
    };
}

// A read whose wait ends on another read's late reply got no reply of its own: it is a miss, and its own
// reply is listened out, or it lands in a later read of its shape (500 showed 400's words). A device heard
// late is listened out in full after its first misses in a row: after a lost reply its lateness may have
// grown beyond what was learned. A reply taken after a miss is confirmed before it counts: a device slow
// once after a lost reply, then prompt again, would otherwise shift every later read of one shape by one,
// also with the meter read between. At 9600 and 38400 baud.
TEST_F(DelayedDevice, ALateReplyOfAnotherReadOrAGrownLatenessIsNeverTaken) {
    struct Row {
        std::string Name;
        const std::vector<Read> *Order;
        Delays DelayOf;
        test::Kinds KindOf = [](int) { return ReplyKind::Data; };
        // A read whose own reply came inside its wait may be dropped when the one it took is shown to be
        // another's.
        bool DropsAllowed = false;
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
    rows.push_back({"lost, 450 ms, then 100 ms, one-word reads", &OneWordReads, lostSlowThen(450, 100)});
    rows.push_back({"lost, 700 ms, then 300 ms, 4-word reads", &FourWordReads, lostSlowThen(700, 300)});
    rows.push_back({"lost, an exception 450 ms late, then 100 ms", &OneWordReads, lostSlowThen(450, 100),
                    [](int k) { return k == 1 ? ReplyKind::Exception : ReplyKind::Data; }});
    rows.push_back({"lost, a garbled reply 450 ms late, then 300 ms", &OneWordReads, lostSlowThen(450, 300),
                    [](int k) { return k == 1 ? ReplyKind::Garbled : ReplyKind::Data; }});
    for (const int meterMs : {5, 60})
        for (const bool heardLate : {false, true})
            rows.push_back({"the meter read between at " + std::to_string(meterMs) +
                                " ms, device 1 300 ms late" + (heardLate ? "" : " after a lost reply"),
                            &MeterBetween, [meterMs, heardLate](int k) {
                                if (k % 2 == 1)
                                    return meterMs;
                                return k == 0 && !heardLate ? -1 : 300;
                            }});
    rows.push_back({"the version block lost, the model 750 ms late, the model type 200 ms late, the radio "
                    "module lost",
                    &WindowOrder,
                    byRegister(WindowOrder, {{40963, -1}, {44032, 750}, {25338, 200}, {60673, -1}}, 0)});
    rows.push_back(
        {"learned at 300 ms, two lost, then every reply 450 ms late", &WindowOrder,
         byRegister(WindowOrder, {{802, 300}, {40963, 300}, {44032, 300}, {25338, -1}, {60673, -1}}, 450)});
    for (std::size_t i = rows.size() - 10; i < rows.size(); ++i)
        rows[i].DropsAllowed = true;
    for (const int bps : {9600, 38400}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << row.Name << ", " << bps << " baud");
            test::FreshLine line(bps == 9600 ? 1 : 3);
            ASSERT_TRUE(line.Opened);
            const std::shared_ptr<ScriptedSerial> &port = line.Port;
            Modbus &bus = line.Bus;
            answerWith(*port, row.DelayOf, bps, row.KindOf);

            const Outcome out = poll(bus, *row.Order, 3, row.DelayOf, bps);
            EXPECT_TRUE(out.Taken.empty()) << testing::PrintToString(out.Taken);
            if (!row.DropsAllowed) {
                EXPECT_TRUE(out.Missed.empty()) << testing::PrintToString(out.Missed);
            }
            clock.sleepMs(3000);
        }
    }
}

// A reply a device left due when the line was closed is confirmed like any other: the next connection's
// read that takes it drops it, and the read after it shows its own words.
TEST_F(DelayedDevice, AReplyLeftDueByTheLastConnectionIsDroppedByTheNext) {
    answerWith(*serial, lostSlowThen(450, 100), LineBps);
    for (const std::uint16_t reg : {100, 200}) {
        EXPECT_EQ(m.Request(reg, 1, 3), 0);
        EXPECT_FALSE(m.ReplyOk(3));
    }
    m.Port.Close();
    m.NewConnection();
    ASSERT_EQ(m.OpenSerial(QStringLiteral("/dev/ttyScripted0")), 0);
    m.SetBaudCode(3);
    std::vector<std::string> shown;
    for (const std::uint16_t reg : {300, 400, 500}) {
        EXPECT_EQ(m.Request(reg, 1, 3), 0);
        shown.push_back(m.ReplyOk(3) ? std::to_string(m.Word(0)) : "none");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"none", "400", "500"}));
    EXPECT_EQ(host.Log.filter(QStringLiteral("Late reply: ID 1, ")).size(), 1)
        << host.Log.join('\n').toStdString();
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

// How a scripted request's replies leave the device: whole, one byte short, in two pieces 40 ms apart,
// after a stray byte, with its function byte spoilt, or only its first byte (the device's ID, as noise).
enum class Form { Whole, CutByOne, Split, StrayByte, SpoiltFunction, IdByteOnly };

// A reply of an earlier or this request, sent AfterMs after this request's last byte (BackToBack: right
// after the reply before it).
constexpr int BackToBack = -1;
struct Sent {
    int AfterMs;
    int Of = -1; // the request it answers, counted back from this one (-1: this one, -2: the one before)
    Form How = Form::Whole;
    ReplyKind Kind = ReplyKind::Data;
};

struct Exchange {
    Read Request; // a write: First is its register, Count its value
    std::vector<Sent> Replies;
};

std::vector<QByteArray> piecesOf(const QByteArray &reply, Form how) {
    switch (how) {
    case Form::CutByOne:
        return {reply.left(reply.size() - 1)};
    case Form::Split:
        return {reply.left(3), reply.mid(3)};
    case Form::StrayByte:
        return {QByteArray(1, '\xFF') + reply};
    case Form::SpoiltFunction: {
        QByteArray spoilt = reply;
        spoilt[1] = static_cast<char>(spoilt[1] ^ 0x10);
        return {spoilt};
    }
    case Form::IdByteOnly:
        return {reply.left(1)};
    default:
        return {reply};
    }
}

// The write just sent was answered by its own echo: its address and value.
bool echoed(const Modbus &bus, std::uint8_t function) {
    const auto &sent = bus.Port.TxFrame;
    return bus.ReplyOk(function) && bus.ResponseLength == 8 &&
           std::equal(sent.begin() + 2, sent.begin() + 6, bus.ResponseBuffer.begin() + 2);
}

// The device answers as the exchanges script it; what each request was answered with: its own words or
// echo ("own"), nothing usable ("none"), or another request's words ("<register> showed <word>").
std::vector<std::string> run(test::FreshLine &line, const std::vector<Exchange> &script, int bps) {
    ScriptedSerial &port = *line.Port;
    port.LineBitsPerSecond = bps;
    auto requests = std::make_shared<std::vector<QByteArray>>();
    port.OnWrite = [&script, requests](ScriptedSerial &s, const QByteArray &request) {
        requests->push_back(request);
        const std::size_t n = requests->size() - 1;
        if (n >= script.size())
            return;
        const qint64 end = appClock().nowMs() + s.lineMs(request.size());
        qint64 lastEnd = end;
        for (const Sent &r : script[n].Replies) {
            const QByteArray &of = (*requests)[n + 1 + static_cast<std::size_t>(r.Of)];
            const QByteArray reply = test::replyOfKind(of, r.Kind);
            qint64 at = r.AfterMs == BackToBack ? lastEnd : end + r.AfterMs;
            for (const QByteArray &piece : piecesOf(reply, r.How)) {
                s.deliverFrom(at, piece);
                lastEnd = at + s.lineMs(piece.size());
                at = lastEnd + 40;
            }
        }
    };
    std::vector<std::string> shown;
    for (const Exchange &e : script) {
        const Read &r = e.Request;
        line.Bus.CurrentSlaveId = r.Slave;
        EXPECT_EQ(line.Bus.Request(r.First, r.Count, r.Function), 0);
        if (r.Function == 5 || r.Function == 6) {
            shown.push_back(echoed(line.Bus, r.Function) ? "own" : "none");
            continue;
        }
        if (!line.Bus.ReplyOk(r.Function)) {
            shown.push_back("none");
            continue;
        }
        bool own = true;
        for (int i = 0; i < r.Count; ++i)
            own = own && line.Bus.Word(i) == static_cast<std::uint16_t>(r.First + i);
        shown.push_back(own ? "own"
                            : std::to_string(r.First) + " showed " + std::to_string(line.Bus.Word(0)));
    }
    return shown;
}

// A late reply of an earlier request heard while a write's echo is confirmed is no reason to call the write
// failed: only a frame that can be the write's own reply drops its echo. A read's reply is dropped by any
// frame of its device heard then, its own reply cut, split or after a stray byte included. At 9600 and
// 38400 baud.
TEST_F(DelayedDevice, ALateFrameOfAnotherShapeFailsNoWriteAndNoReadShowsAnothersWords) {
    const Read write = {700, 7, 6};
    struct Row {
        std::string Name;
        std::vector<Exchange> Script;
        std::size_t Named;   // the request whose outcome the row names
        std::string Outcome; // what it was answered with
    };
    std::vector<Row> rows;
    // The first lost reply is listened out in full; the second miss's reply is still due at the write.
    rows.push_back({"lost, a miss, then a write echoed in 20 ms with the miss's reply 400 ms after it",
                    {{{100, 1, 3}, {}}, {{200, 1, 3}, {}}, {write, {{20}, {400, -2}}}, {{300, 1, 3}, {{20}}}},
                    2,
                    "own"});
    rows.push_back({"lost, a 4-word miss, then a write echoed in 20 ms with the miss's reply 400 ms after it",
                    {{{100, 4, 3}, {}}, {{200, 4, 3}, {}}, {write, {{20}, {400, -2}}}, {{300, 4, 3}, {{20}}}},
                    2,
                    "own"});
    const struct {
        const char *Name;
        Form How;
        ReplyKind Kind;
    } forms[] = {{"whole", Form::Whole, ReplyKind::Data},
                 {"cut by one byte", Form::CutByOne, ReplyKind::Data},
                 {"split by a 40 ms gap", Form::Split, ReplyKind::Data},
                 {"after a stray byte", Form::StrayByte, ReplyKind::Data},
                 {"with its function byte spoilt", Form::SpoiltFunction, ReplyKind::Data},
                 {"as an exception after a stray byte", Form::StrayByte, ReplyKind::Exception}};
    for (const auto &[count, slowMs] : std::vector<std::pair<std::uint16_t, int>>{{1, 450}, {4, 550}})
        for (const auto &form : forms)
            rows.push_back({"lost, " + std::to_string(slowMs) + " ms late (" + std::to_string(count) +
                                " words), then a read's own reply 100 ms late " + form.Name,
                            {{{100, count, 3}, {}},
                             {{200, count, 3}, {{slowMs}}},
                             {{300, count, 3}, {{100, -1, form.How, form.Kind}}},
                             {{400, count, 3}, {{20}}}},
                            2,
                            "none"});
    // An earlier write's late echo, of another register or value, fails no write echoed at once; the same
    // write sent twice cannot be told from it and stays not echoed.
    const struct {
        const char *Name;
        Read First;
        const char *Outcome;
    } earlierWrites[] = {{"of another register", {600, 6, 6}, "own"},
                         {"of another register with the same value", {600, 7, 6}, "own"},
                         {"of the same register with another value", {700, 6, 6}, "own"},
                         {"the same write", {700, 7, 6}, "none"}};
    for (const auto &earlier : earlierWrites)
        rows.push_back(
            {std::string("lost, a write unanswered, then a write echoed in 20 ms with the first "
                         "write's echo 400 ms after it: ") +
                 earlier.Name,
             {{{100, 1, 3}, {}}, {earlier.First, {}}, {write, {{20}, {400, -2}}}, {{300, 1, 3}, {{20}}}},
             2,
             earlier.Outcome});
    // The doubled echo drops the write's; the miss's reply then is no longer due, and the next miss's
    // reply, taken by the read after it, is dropped when that read's own reply comes.
    rows.push_back({"lost, a miss, a write echoed twice with the miss's reply 400 ms after it, a miss whose "
                    "reply the next read takes",
                    {{{100, 1, 3}, {}},
                     {{200, 1, 3}, {}},
                     {write, {{20}, {BackToBack}, {400, -2}}},
                     {{300, 1, 3}, {}},
                     {{400, 1, 3}, {{20, -2}, {60}}},
                     {{500, 1, 3}, {{20}}}},
                    5,
                    "own"});
    rows.push_back({"lost, a miss, then another device's write unanswered and its echo 400 ms into a write",
                    {{{100, 1, 3}, {}},
                     {{200, 1, 3}, {}},
                     {{700, 7, 6, 2}, {}},
                     {write, {{20}, {400, -2}}},
                     {{300, 1, 3}, {{20}}}},
                    3,
                    "own"});
    rows.push_back({"lost, a miss, then a coil write echoed in 20 ms with the miss's reply 400 ms after it",
                    {{{100, 1, 3}, {}}, {{200, 1, 3}, {}}, {{700, 0xFF00, 5}, {{20}, {400, -2}}}},
                    2,
                    "own"});
    rows.push_back({"lost, a coil write unanswered, then another coil's write echoed in 20 ms with the first "
                    "write's echo 400 ms after it",
                    {{{100, 1, 3}, {}},
                     {{600, 0xFF00, 5}, {}},
                     {{700, 0xFF00, 5}, {{20}, {400, -2}}},
                     {{300, 1, 3}, {{20}}}},
                    2,
                    "own"});
    rows.push_back({"answering in order: a lost request, a late reply, then two prompt replies with no gap",
                    {{{100, 1, 3}, {}},
                     {{200, 1, 3}, {}},
                     {{300, 1, 3}, {{20, -2}, {BackToBack}}},
                     {{400, 1, 3}, {{20}}}},
                    3,
                    "own"});
    rows.push_back({"two replies due: lost, 1335 ms late, 895 ms late, a write echoed late, then lost",
                    {{{100, 1, 3}, {}},
                     {{200, 1, 3}, {{1335}}},
                     {{300, 1, 3}, {{895}}},
                     {write, {{300}}},
                     {{500, 1, 3}, {}},
                     {{600, 1, 3}, {{20}}},
                     {{700, 1, 3}, {{20}}}},
                    6,
                    "own"});
    for (const int bps : {9600, 38400}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << row.Name << ", " << bps << " baud");
            test::FreshLine line(bps == 9600 ? 1 : 3);
            ASSERT_TRUE(line.Opened);
            const std::vector<std::string> shown = run(line, row.Script, bps);
            for (const std::string &s : shown)
                EXPECT_TRUE(s == "own" || s == "none") << testing::PrintToString(shown);
            EXPECT_EQ(shown[row.Named], row.Outcome) << testing::PrintToString(shown);
            clock.sleepMs(3000);
        }
    }
}

// A frame heard in a write's confirmation teaches a lateness only when its bytes tell a reply of the device
// and it came within the listen after the miss; that lateness is timed from the missed request. A lone byte
// of the device's ID is no reply: the write stands, nothing is learned, and a device silent after it turns
// "??" as soon as one silent from the start does.
TEST_F(DelayedDevice, AFrameInAWritesConfirmationTeachesOnlyAReplysLateness) {
    const struct {
        const char *Name;
        Sent Heard;
        std::string Log;
    } rows[] = {
        {"the miss's reply 400 ms after the write", {400, -2}, "Late reply: ID 1, 808 ms"},
        {"a lone ID byte 400 ms after the write", {400, -1, Form::IdByteOnly}, ""},
        {"a lone ID byte 1.4 s after the write", {1400, -1, Form::IdByteOnly}, ""},
        {"the miss's reply 1.4 s after the write, past the miss's listen", {1400, -2}, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        test::FreshLine line(3);
        ASSERT_TRUE(line.Opened);
        const std::vector<Exchange> script = {
            {{100, 1, 3}, {}}, {{200, 1, 3}, {}}, {{700, 7, 6}, {{20}, row.Heard}}};
        const std::vector<std::string> shown = run(line, script, LineBps);
        EXPECT_EQ(shown.back(), "own");
        EXPECT_EQ(line.Seen.Log.filter(QStringLiteral("Late reply")).join('\n').toStdString(), row.Log);

        const qint64 start = appClock().nowMs();
        poll(line.Bus, PanelOrder, 1, [](int) { return -1; });
        if (row.Log.empty()) {
            // The bound of a device silent from the start.
            EXPECT_LE(appClock().nowMs() - start, 4400);
        }
        clock.sleepMs(3000);
    }
}

// What the guard costs a technician, in time on the line: how long one pass over the panels takes to show
// a silent device as not answering ("??" on every label), silent from the start, after two passes
// answered 430 ms late, and after two replies late and the rest of a pass prompt; what one lost reply of a
// prompt device adds to a pass; how long passes of a device steadily 300 ms late take, whose one-word reads
// all miss their waits; and how long ten prompt reads take after two lost replies and the good one
// confirmed after them (no reply stays due once one is confirmed).
TEST_F(DelayedDevice, TheGuardCostsNoMoreThanItsBounds) {
    const std::vector<Read> longAndShort = {{40963, 33, 4}, {802, 1, 3}, {25338, 1, 3}};
    const std::vector<Read> oneRead = {{100, 1, 3}};
    const Delays late430 = [](int) { return 430; };
    const struct {
        const char *Name;
        const std::vector<Read> *Order;
        int Bps;
        int BeforePasses; // answered as Before says first
        Delays Before;
        Delays DelayOf; // from the passes timed on
        int Passes;
        int MaxMs;
    } rows[] = {
        {"silent from the start", &PanelOrder, 38400, 0, late430, [](int) { return -1; }, 1, 4400},
        {"silent after late replies", &PanelOrder, 38400, 2, late430, [](int) { return -1; }, 1, 7700},
        {"silent after two late replies and then prompt ones", &PanelOrder, 38400, 1,
         [](int k) { return k < 2 ? 430 : 20; }, [](int) { return -1; }, 1, 7700},
        {"one lost reply of a prompt device, 9600 baud", &PanelOrder, 9600, 0, late430,
         [](int k) { return k == 3 ? -1 : 20; }, 1, 2124},
        {"one lost reply of a prompt device, 38400 baud", &PanelOrder, 38400, 0, late430,
         [](int k) { return k == 3 ? -1 : 20; }, 1, 1999},
        {"steadily 300 ms late", &longAndShort, 38400, 0, late430, [](int) { return 300; }, 4, 13210},
        {"ten prompt reads after two lost replies and a good one", &oneRead, 38400, 3,
         [](int k) { return k < 2 ? -1 : 20; }, [](int) { return 20; }, 10, 3000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        test::FreshLine line(row.Bps == 9600 ? 1 : 3);
        ASSERT_TRUE(line.Opened);
        const std::shared_ptr<ScriptedSerial> &port = line.Port;
        Modbus &bus = line.Bus;
        const int before = row.BeforePasses * static_cast<int>(row.Order->size());
        const Delays first = row.Before;
        const Delays timed = row.DelayOf;
        const Delays all = [before, first, timed](int k) {
            return k < before ? first(k) : timed(k - before);
        };
        answerWith(*port, all, row.Bps);
        poll(bus, *row.Order, row.BeforePasses, all, row.Bps);
        const qint64 start = appClock().nowMs();
        const Outcome out = poll(bus, *row.Order, row.Passes, timed, row.Bps);
        const qint64 took = appClock().nowMs() - start;
        EXPECT_LE(took, row.MaxMs);
        EXPECT_TRUE(out.Taken.empty()) << testing::PrintToString(out.Taken);
        clock.sleepMs(3000);
    }
}

} // namespace
} // namespace hvn
