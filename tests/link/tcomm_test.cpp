/*
 * Tests of Tcomm, the serial port wrapper, run against a scripted backend on a virtual clock and
 * against a real pseudo-terminal. The fixture opens a scripted port before each test. ScopedClock
 * routes every sleep and event pass through the virtual clock, so waits are measured to the
 * millisecond, and ScriptedDialogs collects every message that would be shown. The POSIX cases
 * create a pty pair, let Tcomm open the slave side and talk to it through the master. The cases
 * cover opening, baud codes, failing calls, refusal of oversized input and the step schedule of
 * ReadWait.
 */
#include "link/tcomm.h"

#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace hvn;
using hvn::test::RecordingLinkHost;
using hvn::test::ScriptedSerial;

namespace {

// Members are built in declaration order, so the virtual clock and the scripted dialogs are in
// place before the port exists. They are destroyed in reverse order, so they outlive it.
class TcommTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(port.Open(QStringLiteral("/dev/ttyScripted0")), 0); }

    // Copies exactly RxCount bytes, so the zero that Tcomm writes after the data is left out.
    QByteArray rx() const {
        return QByteArray(reinterpret_cast<const char *>(port.RxBuffer.data()), port.RxCount);
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    std::shared_ptr<ScriptedSerial> serial = std::make_shared<ScriptedSerial>();
    Tcomm port{serial};
};

// Open alone must cause exactly one speed setting at 4800 and one purge of each queue, and must
// show no message.
TEST_F(TcommTest, OpenSetsFourThousandEightHundredBaudAndEmptiesBothQueues) {
    EXPECT_EQ(serial->Speeds, std::vector<int>{4800});
    EXPECT_EQ(port.BaudRate, 4800);
    EXPECT_EQ(serial->eventCount(QStringLiteral("purge in")), 1);
    EXPECT_EQ(serial->eventCount(QStringLiteral("purge out")), 1);
    EXPECT_TRUE(shown.Messages.isEmpty());
}

// Open returns 1 in both cases and leaves the port closed. Only a refused open shows "COM Can't
// Open"; a failed configuration returns quietly.
TEST_F(TcommTest, RefusedPortShowsMessageButBadSettingsFailQuietly) {
    struct Case {
        bool failOpen;
        bool failConfigure;
        QStringList messages;
    };
    const Case cases[] = {
        {true, false, {QStringLiteral("COM Can't Open")}},
        {false, true, {}},
    };
    for (const Case &c : cases) {
        ScriptedDialogs dialogsSeen;
        ScopedDialogs scoped(dialogsSeen);
        auto backend = std::make_shared<ScriptedSerial>();
        backend->FailOpen = c.failOpen;
        backend->FailConfigure = c.failConfigure;
        Tcomm p(backend);
        EXPECT_EQ(p.Open(QStringLiteral("/dev/ttyScripted1")), 1);
        EXPECT_EQ(dialogsSeen.Messages, c.messages);
        EXPECT_FALSE(p.IsOpen());
    }
}

// A pseudo-terminal made here: the test holds the master side, Tcomm opens the slave side.
class Pty {
public:
    // O_NOCTTY keeps the pty from becoming the process's controlling terminal. Slave stays empty
    // if any of the three steps fails, and each test asserts on that before going on.
    Pty() {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (Master >= 0 && ::grantpt(Master) == 0 && ::unlockpt(Master) == 0)
            Slave = QString::fromLocal8Bit(::ptsname(Master));
    }
    ~Pty() {
        if (Master >= 0)
            ::close(Master);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // Reads until n bytes have come, until 2 s pass with nothing readable, or until read reports
    // an error or end of file. It returns whatever arrived, so a shortfall shows up as a mismatch
    // and not as a hang.
    QByteArray readMaster(int n) const {
        QByteArray got;
        while (got.size() < n) {
            pollfd p{Master, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            char buf[64];
            const ssize_t r = ::read(Master, buf, sizeof buf);
            if (r <= 0)
                break;
            got.append(buf, static_cast<int>(r));
        }
        return got;
    }
    // Reads the line's output speed through the master descriptor, for comparison with the B
    // constants.
    speed_t slaveSpeed() const {
        termios t{};
        ::tcgetattr(Master, &t);
        return ::cfgetospeed(&t);
    }

    int Master = -1;
    QString Slave;
};

// Each refused name gives 1 and a closed port, and the same line "COM Can't Open <name>: <reason>"
// goes to the dialog, the host log and LastError. The file is created empty, so it exists but is a
// plain file. The holder keeps the pty slave open, so the last case is refused as busy.
TEST(TcommPosix, RefusedNameIsNamedWithTheReasonInTheMessageAndTheLog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("plain"));
    QFile(file).open(QIODevice::WriteOnly);
    Pty pty;
    ASSERT_FALSE(pty.Slave.isEmpty());
    Tcomm holder; // another program's hold on the port
    ASSERT_EQ(holder.Open(pty.Slave), 0);
    const std::pair<QString, const char *> cases[] = {
        {dir.filePath(QStringLiteral("missing")), "no such file"},
        {QStringLiteral("/dev/null"), "not a terminal"},
        {dir.path(), "a directory"},
        {file, "not a terminal"},
        {pty.Slave, "in use by another program"},
    };
    for (const auto &[name, reason] : cases) {
        ScriptedDialogs shown;
        ScopedDialogs useDialogs(shown);
        RecordingLinkHost host;
        Modbus bus;
        bus.setHost(&host);
        EXPECT_EQ(bus.OpenSerial(name), 1) << name.toStdString();
        EXPECT_FALSE(bus.Port.IsOpen());
        const QString line = QStringLiteral("COM Can't Open %1: %2").arg(name, QLatin1String(reason));
        EXPECT_EQ(shown.Messages, QStringList{line});
        EXPECT_EQ(host.Log, QStringList{line});
        EXPECT_EQ(bus.Port.LastError, line);
    }
}

// An empty name is refused with its own wording. A later successful Open on the same object must
// leave LastError empty.
TEST(TcommPosix, EmptyNameIsRefusedAndAnOpenThatWorksClearsTheLastError) {
    ScriptedDialogs shown;
    ScopedDialogs useDialogs(shown);
    Tcomm port;
    EXPECT_EQ(port.Open(QString()), 1);
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("COM Can't Open: no port named")});
    Pty pty;
    ASSERT_FALSE(pty.Slave.isEmpty());
    ASSERT_EQ(port.Open(pty.Slave), 0);
    EXPECT_TRUE(port.LastError.isEmpty());
}

// The port opens at B4800, and SetBaud(3) must reach the line as B38400. While the first port
// holds it, a second Open fails and shows one message. The control and high bytes must come back
// unchanged in both directions, which shows there is no newline translation or software flow
// control.
TEST(TcommPosix, PortIsRawExclusiveAndTakesTheSpeedSet) {
    ScriptedDialogs shown;
    ScopedDialogs useDialogs(shown);
    Pty pty;
    ASSERT_FALSE(pty.Slave.isEmpty());
    Tcomm port;
    ASSERT_EQ(port.Open(pty.Slave), 0);
    EXPECT_EQ(pty.slaveSpeed(), static_cast<speed_t>(B4800));
    port.SetBaud(3);
    EXPECT_EQ(pty.slaveSpeed(), static_cast<speed_t>(B38400));

    Tcomm second;
    EXPECT_EQ(second.Open(pty.Slave), 1) << "the port is in use";
    EXPECT_EQ(shown.Messages.size(), 1);

    // Carriage return, line feed, XON, XOFF and high bytes pass untouched both ways.
    const QByteArray bytes("\x0D\x0A\x11\x13\x00\xFF\x7F\x03", 8);
    // WriteFrame sends the first n bytes of TxFrame, so the bytes are placed there first.
    std::copy(bytes.begin(), bytes.end(), port.TxFrame.begin());
    ASSERT_EQ(port.WriteFrame(bytes.size()), 0);
    EXPECT_EQ(pty.readMaster(bytes.size()), bytes);
    ASSERT_EQ(::write(pty.Master, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ASSERT_EQ(port.ReadWait(bytes.size()), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(port.RxBuffer.data()), port.RxCount), bytes);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(second.Open(pty.Slave), 0) << "free again once closed";
}

// Closing the master hangs up the slave side. Every call must then fail with 1, and none of them
// may show a message.
TEST(TcommPosix, FarSideGoneFailsEveryCallLikeAnUnpluggedAdapter) {
    ScriptedDialogs shown;
    ScopedDialogs useDialogs(shown);
    Pty pty;
    ASSERT_FALSE(pty.Slave.isEmpty());
    Tcomm port;
    ASSERT_EQ(port.Open(pty.Slave), 0);
    ::close(pty.Master);
    pty.Master = -1;
    EXPECT_EQ(port.WaitReadable(1000), 1);
    EXPECT_EQ(port.ReadWait(8), 1);
    EXPECT_EQ(port.ReadNow(), 1);
    EXPECT_EQ(port.WriteFrame(8), 1);
    EXPECT_TRUE(shown.Messages.isEmpty());
}

// Code n gives 4800 shifted left by n: code 2 gives 4800 × 4 = 19200.
TEST_F(TcommTest, BaudCodeShiftsFourThousandEightHundred) {
    const std::pair<int, int> cases[] = {{0, 4800}, {1, 9600}, {2, 19200}, {3, 38400}};
    for (const auto &[code, bps] : cases) {
        port.SetBaud(code);
        EXPECT_EQ(port.BaudRate, bps);
        EXPECT_EQ(serial->Speeds.back(), bps);
    }
}

// Starts from code 2 (19200). No code outside 0..3 may change BaudRate or send a new speed to the
// backend.
TEST_F(TcommTest, UnknownBaudCodeLeavesSpeedAlone) {
    port.SetBaud(2);
    for (int code : {-1, 4, 31, 64}) {
        port.SetBaud(code);
        EXPECT_EQ(port.BaudRate, 19200);
    }
    EXPECT_EQ(serial->Speeds.back(), 19200);
}

// Once closed, every call returns 1 or 0 waiting bytes, and the backend is never written to or
// queried.
TEST_F(TcommTest, ClosedPortFailsEveryCallWithoutReachingTheDevice) {
    port.Close();
    port.RadioText = QStringLiteral("rf rx_con on");
    const std::uint8_t byte = 0x55;
    EXPECT_EQ(port.WriteFrame(8), 1);
    EXPECT_EQ(port.WriteBytes(&byte, 1), 1);
    EXPECT_EQ(port.WriteText(), 1);
    EXPECT_EQ(port.ReadNow(), 1);
    EXPECT_EQ(port.ReadWait(8), 1);
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_TRUE(serial->Writes.empty());
    EXPECT_EQ(serial->Queries, 0);
}

// Each case gets a fresh backend that is armed only after Open, so the fault hits the call under
// test and not the opening. A write that throws must also come back as 1 rather than propagate.
TEST_F(TcommTest, FailedOrThrowingCallsGiveOne) {
    struct Case {
        const char *name;
        std::function<void(ScriptedSerial &)> arm;
        std::function<int(Tcomm &)> call;
    };
    const Case cases[] = {
        {"write fails", [](ScriptedSerial &s) { s.FailWrite = true; },
         [](Tcomm &p) { return p.WriteFrame(8); }},
        {"write throws", [](ScriptedSerial &s) { s.ThrowOnWrite = true; },
         [](Tcomm &p) { return p.WriteFrame(8); }},
        {"query fails", [](ScriptedSerial &s) { s.FailQuery = true; }, [](Tcomm &p) { return p.ReadNow(); }},
        {"query fails in wait", [](ScriptedSerial &s) { s.FailQuery = true; },
         [](Tcomm &p) { return p.ReadWait(8); }},
        {"read fails",
         [](ScriptedSerial &s) {
             // A byte is queued so that ReadNow gets past the query for waiting bytes and reaches
             // the failing read.
             s.FailRead = true;
             s.deliverAt(0, QByteArray("\x01\x02", 2));
         },
         [](Tcomm &p) { return p.ReadNow(); }},
    };
    for (const Case &c : cases) {
        auto backend = std::make_shared<ScriptedSerial>();
        Tcomm p(backend);
        ASSERT_EQ(p.Open(QStringLiteral("/dev/ttyScripted2")), 0);
        c.arm(*backend);
        EXPECT_EQ(c.call(p), 1) << c.name;
    }
}

// TxFrame holds three bytes, but WriteFrame(2) must send only the first two. WriteText sends the
// characters of RadioText and nothing more.
TEST_F(TcommTest, WritesSendExactlyTheBytesGiven) {
    port.TxFrame[0] = 0x01;
    port.TxFrame[1] = 0x03;
    port.TxFrame[2] = 0xAA;
    EXPECT_EQ(port.WriteFrame(2), 0);
    port.RadioText = QStringLiteral("rf set_sf 9");
    EXPECT_EQ(port.WriteText(), 0);
    ASSERT_EQ(serial->Writes.size(), 2u);
    EXPECT_EQ(serial->Writes[0].bytes, QByteArray("\x01\x03", 2));
    EXPECT_EQ(serial->Writes[1].bytes, QByteArray("rf set_sf 9")); // no terminating zero
}

// At 5 ms nothing has arrived, so ReadNow succeeds with RxCount 0. By 15 ms the bytes delivered at
// 10 ms are waiting and are taken, with a zero written after them at index 4.
TEST_F(TcommTest, ReadNowTakesWhatArrivedAndEndsItWithZero) {
    clock.sleepMs(5);
    EXPECT_EQ(port.ReadNow(), 0);
    EXPECT_EQ(port.RxCount, 0);
    serial->deliverAt(10, QByteArray("Ok\r\n"));
    clock.sleepMs(10);
    EXPECT_EQ(port.ReadNow(), 0);
    EXPECT_EQ(rx(), QByteArray("Ok\r\n"));
    EXPECT_EQ(port.RxBuffer[4], 0);
}

// The limit lies between 8190 and 8191 waiting bytes. A refusal names the count, leaves RxCount 0
// and RxBuffer[0] zero, and empties the input queue. Each count is tried with ReadNow and then
// with ReadWait.
TEST_F(TcommTest, MoreThanBufferWaitingIsRefusedAndQueueEmptied) {
    struct Case {
        int waiting;
        int result;
        QStringList messages;
    };
    const Case cases[] = {
        {8190, 0, {}},
        {8191, 1, {QStringLiteral("Rx Size > Buffer 8191")}},
        {9000, 1, {QStringLiteral("Rx Size > Buffer 9000")}},
    };
    for (const Case &c : cases) {
        for (bool wait : {false, true}) {
            ScriptedDialogs dialogsSeen;
            ScopedDialogs scoped(dialogsSeen);
            serial->deliverAt(clock.nowMs(), QByteArray(c.waiting, '\x7E'));
            const int result = wait ? port.ReadWait(8) : port.ReadNow();
            EXPECT_EQ(result, c.result) << c.waiting;
            EXPECT_EQ(dialogsSeen.Messages, c.messages);
            EXPECT_EQ(port.RxBuffer[0], c.result == 0 ? 0x7E : 0);
            EXPECT_EQ(port.RxCount, c.result == 0 ? c.waiting : 0);
            EXPECT_EQ(serial->arrived().size(), 0) << "queue emptied or read";
        }
    }
}

// ReportWaiting makes the backend claim 8191 bytes without holding them. The purge that follows
// the refusal resets it to -1.
TEST_F(TcommTest, ScriptedCountOfEightThousandOneHundredNinetyOneWaitingIsRefused) {
    serial->ReportWaiting = 8191;
    EXPECT_EQ(port.ReadNow(), 1);
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Rx Size > Buffer 8191")});
    EXPECT_EQ(serial->ReportWaiting, -1) << "input queue purged";
}

// Read waits on the virtual clock; times are from the start of the wait.
TEST_F(TcommTest, ReadWaitEndsWhenExpectedBytesHaveComeOrAfterItsSteps) {
    struct Case {
        const char *name;
        int expected;
        std::vector<std::pair<int, int>> arrivals; // (ms, byte count)
        qint64 endMs;
        int rxCount;
    };
    // Full expected bytes end the wait at once, e.g. 4 at 20 ms plus 7 at 90 ms reach 11 at 90.
    // With too few bytes the wait runs 40 ms steps: 4 for under ten expected (160 ms), 6 for ten
    // to twenty (240 ms), 10 for more (400 ms). Five bytes seen unchanged at two step checks end
    // it early: arriving at 10 ms they end at 80, arriving at 100 ms they end at 160. Six bytes do
    // not.
    const Case cases[] = {
        {"eight bytes in the second step", 8, {{75, 8}}, 75, 8},
        {"ends as the bytes arrive", 8, {{25, 8}}, 25, 8},
        {"pieces", 11, {{20, 4}, {90, 7}}, 90, 11},
        {"nothing, under ten expected: 4 waits", 9, {}, 160, 0},
        {"nothing, ten expected: 6 waits", 10, {}, 240, 0},
        {"nothing, twenty expected: 6 waits", 20, {}, 240, 0},
        {"nothing, over twenty expected: 10 waits", 21, {}, 400, 0},
        {"too few bytes wait out every step", 25, {{30, 7}}, 400, 7},
        {"five bytes seen at two checks", 13, {{10, 5}}, 80, 5},
        {"five bytes seen at two later checks", 13, {{100, 5}}, 160, 5},
        {"six bytes are no exception reply", 13, {{10, 6}}, 240, 6},
    };
    for (const Case &c : cases) {
        const qint64 start = clock.nowMs();
        for (const auto &[ms, count] : c.arrivals)
            serial->deliverAt(start + ms, QByteArray(count, '\x11'));
        const int pumps = clock.pumpCount();
        EXPECT_EQ(port.ReadWait(c.expected), 0) << c.name;
        EXPECT_EQ(clock.nowMs() - start, c.endMs) << c.name;
        EXPECT_EQ(port.RxCount, c.rxCount) << c.name;
        // A zero follows the data even when nothing came and RxCount is 0.
        EXPECT_EQ(port.RxBuffer[static_cast<std::size_t>(c.rxCount)], 0) << c.name;
        // One event pass per whole 10 ms elapsed: a 75 ms wait gives 7 passes.
        EXPECT_EQ(clock.pumpCount() - pumps, (c.endMs / 10))
            << "events handled after every 10 ms: " << c.name;
        // Drops bytes that a case left unread, such as the 7 of the too-few case, so they do not
        // leak into the next case.
        port.PurgeInput();
    }
}

TEST_F(TcommTest, ReplyLengthFromContentEndsTheWaitEarly) {
    // An exception reply (5 bytes) to a request that expects 25: the content tells it is complete.
    const auto fiveIfException = [](const std::uint8_t *b, int n) { return n >= 2 && (b[1] & 0x80) ? 5 : 0; };
    serial->deliverAt(clock.nowMs() + 15, QByteArray("\x01\x83\x02\xC0\xF1", 5));
    const qint64 start = clock.nowMs();
    // The length function reports 5 because the function byte has its high bit set. The wait then
    // ends at 15 ms, when those 5 bytes are in, instead of waiting for 25.
    EXPECT_EQ(port.ReadWait(25, fiveIfException, 1), 0);
    EXPECT_EQ(clock.nowMs() - start, 15);
    EXPECT_EQ(port.RxCount, 5);
}

// With scale 0 the wait looks again without pausing. The first call ends at 3 ms, when the bytes
// are delivered. The second sees nothing and stops after 160 ms, the same total as four 40 ms
// waits for eight expected bytes, without handling any events.
TEST_F(TcommTest, ZeroWaitScaleLooksAgainAtOnceButStopsAtTheLongestWait) {
    const qint64 start = clock.nowMs();
    serial->deliverAt(start + 3, QByteArray(8, '\x22'));
    EXPECT_EQ(port.ReadWait(8, Tcomm::ReplyLengthFn(), 0), 0);
    EXPECT_EQ(clock.nowMs() - start, 3);
    EXPECT_EQ(port.RxCount, 8);

    const int pumps = clock.pumpCount();
    EXPECT_EQ(port.ReadWait(8, Tcomm::ReplyLengthFn(), 0), 0);
    EXPECT_EQ(clock.nowMs() - start, 3 + 160);
    EXPECT_EQ(port.RxCount, 0);
    EXPECT_EQ(clock.pumpCount(), pumps) << "no event handling without pauses";
}

} // namespace
