#include "link/modbus.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/delayed_device.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/reply_cuts.h"
#include "tests/support/scripted_serial.h"
#include "tests/support/sim_serial_link.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace hvn;
using hvn::test::fromHex;
using hvn::test::RecordingLinkHost;
using hvn::test::ScriptedSerial;
using hvn::test::SimSerialLink;
using hvn::test::withCrc;

namespace {

const QString PortPath = QStringLiteral("/dev/ttyScripted0");

// A read reply of the given words for slave 1.
QByteArray registersReply(std::uint8_t function, const std::vector<std::uint16_t> &words) {
    QByteArray b;
    b.append('\x01').append(static_cast<char>(function)).append(static_cast<char>(2 * words.size()));
    for (std::uint16_t w : words)
        b.append(static_cast<char>(w >> 8)).append(static_cast<char>(w & 0xFF));
    return withCrc(b);
}

class ModbusSerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        m.setHost(&host);
        ASSERT_EQ(m.OpenSerial(PortPath), 0);
        m.SetBaudCode(1);
        m.CurrentSlaveId = 1;
    }

    // One read of holding register 1 answered by reply (or silence when empty).
    int readOne(const QByteArray &reply) {
        if (reply.isEmpty())
            serial->queueSilence();
        else
            serial->queueReply(reply, 5);
        return m.Request(1, 1, 3);
    }
    int goodRead() { return readOne(registersReply(3, {0x1234})); }
    int badCrcRead() { return readOne(fromHex("0103021234FFFF")); }
    int silentRead() { return readOne(QByteArray()); }

    QByteArray written(std::size_t i = 0) const {
        return i < serial->Writes.size() ? serial->Writes[i].bytes : QByteArray();
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    std::shared_ptr<ScriptedSerial> serial = std::make_shared<ScriptedSerial>();
    Modbus m{serial};
    RecordingLinkHost host;
};

TEST_F(ModbusSerialTest, OpeningTheLineShowsComOpenAndChoosesSerial) {
    EXPECT_EQ(m.TransportMode, TransportSerial);
    EXPECT_EQ(m.PortName, PortPath);
    EXPECT_EQ(host.Status.value(4), QStringLiteral("COM Open"));
    EXPECT_EQ(host.Status.value(1), QStringLiteral("9600"));

    Modbus refused(std::make_shared<ScriptedSerial>());
    std::static_pointer_cast<ScriptedSerial>(refused.Port.Backend)->FailOpen = true;
    EXPECT_EQ(refused.OpenSerial(PortPath), 1);
    EXPECT_EQ(refused.TransportMode, TransportNone);
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("COM Can't Open")});
}

TEST_F(ModbusSerialTest, RequestFrameOfTheWorkedExample) {
    EXPECT_EQ(goodRead(), 0);
    EXPECT_EQ(written(), fromHex("010300000001840A"));
    EXPECT_EQ(m.TxLength, 8);
}

TEST_F(ModbusSerialTest, TransactionWaitsThirtyMsThenReadsInFortyMsSteps) {
    struct Case {
        const char *name;
        std::uint16_t count;
        std::uint8_t function;
        int replyAfterMs; // after the write; -1: silence
        QByteArray reply;
        qint64 endMs;
        bool valid;
    };
    const Case cases[] = {
        {"write, silent: 4 x 40 ms", 0x1234, 6, -1, {}, 30 + 160, false},
        {"three registers, silent: 6 x 40 ms", 3, 3, -1, {}, 30 + 240, false},
        {"ten registers, silent: 10 x 40 ms", 10, 4, -1, {}, 30 + 400, false},
        {"sixteen coils, silent: 10 x 40 ms", 16, 1, -1, {}, 30 + 400, false},
        {"write echo taken as it completes", 0x1234, 6, 75, withCrc(fromHex("010600001234")), 30 + 75, true},
        {"ten registers complete early", 10, 3, 15, registersReply(3, std::vector<std::uint16_t>(10, 7)),
         30 + 15, true},
        {"exception reply ends at once", 10, 3, 15, withCrc(fromHex("018302")), 30 + 15, true},
        {"packed coils end before the length the request suggests", 16, 1, 15, withCrc(fromHex("0101024902")),
         30 + 15, true},
    };
    for (const Case &c : cases) {
        if (c.replyAfterMs < 0)
            serial->queueSilence();
        else
            serial->queueReply(c.reply, c.replyAfterMs);
        const qint64 start = clock.nowMs();
        const std::size_t writesBefore = serial->Writes.size();
        EXPECT_EQ(m.Request(1, c.count, c.function), 0) << c.name;
        ASSERT_EQ(serial->Writes.size(), writesBefore + 1) << c.name;
        EXPECT_EQ(serial->Writes.back().atMs - start, 30) << c.name;
        EXPECT_EQ(clock.nowMs() - start, c.endMs) << c.name;
        EXPECT_EQ(m.ResponseValid, c.valid ? 1 : 0) << c.name;
        clock.sleepMs(1500); // past the late window a silent case leaves open (a first miss: 1.5 s)
    }
}

TEST_F(ModbusSerialTest, CoilRepliesArePackedOrOneBytePerCoil) {
    struct Case {
        std::uint16_t coils;
        const char *reply; // without CRC
        bool valid;
    };
    const Case cases[] = {
        {16, "0101024902", true},    // packed
        {3, "01010105", true},       // packed, one byte
        {3, "010103010001", true},   // one byte per coil
        {16, "010103490200", false}, // neither form
        {10, "0101024902FF", false}, // byte count disagrees with the length
    };
    for (const Case &c : cases) {
        const int errorsBefore = m.ErrorCount;
        serial->queueReply(withCrc(fromHex(c.reply)), 5);
        EXPECT_EQ(m.Request(1, c.coils, 1), 0);
        EXPECT_EQ(m.ResponseValid, c.valid ? 1 : 0) << c.reply;
        EXPECT_EQ(m.ErrorCount - errorsBefore, c.valid ? 0 : 1) << c.reply;
    }
}

// A reply that comes in pieces 10 ms apart ends the wait with its last byte, whatever its shape.
TEST_F(ModbusSerialTest, ReplyInPiecesEndsTheWaitWithItsLastByte) {
    struct Case {
        std::uint16_t countOrValue;
        std::uint8_t function;
        const char *reply; // without CRC
    };
    const Case cases[] = {
        {1, 1, "01010101"},          // one coil
        {16, 1, "0101024902"},       // sixteen coils, packed
        {3, 1, "010103010001"},      // three coils, one byte each
        {2, 3, "01030400070008"},    // two registers
        {2, 4, "01040400070008"},    // two input registers
        {0x1234, 6, "010600001234"}, // a write, echoed
    };
    for (const Case &c : cases) {
        const QByteArray reply = withCrc(fromHex(c.reply));
        for (const std::vector<int> &cut : hvn::test::EveryCut(static_cast<int>(reply.size()))) {
            ScriptedSerial::Reply pieces;
            for (const QByteArray &piece : hvn::test::CutReply(reply, cut))
                pieces.push_back({5 + 10 * static_cast<int>(pieces.size()), piece});
            SCOPED_TRACE(testing::Message() << c.reply << " in " << pieces.size() << " pieces, the first "
                                            << pieces.front().bytes.size() << " bytes");
            serial->queueReply(pieces);
            const qint64 start = clock.nowMs();
            ASSERT_EQ(m.Request(1, c.countOrValue, c.function), 0);
            EXPECT_EQ(clock.nowMs() - start, 30 + pieces.back().delayMs);
            EXPECT_EQ(m.ResponseLength, reply.size());
            EXPECT_TRUE(m.ReplyOk(c.function));
        }
    }
    EXPECT_EQ(m.ErrorCount, 0);
    EXPECT_EQ(m.NoReplyCount, 0);
}

TEST_F(ModbusSerialTest, RegisterReadWhoseLengthMissesTheCountIsAnError) {
    m.FailureCount = 4;
    struct Case {
        const char *name;
        QByteArray reply;
    };
    const Case cases[] = {
        {"one register for two", registersReply(3, {0x1111})},
        {"three registers for two", registersReply(3, {1, 2, 3})},
        {"byte count disagrees with the length", withCrc(fromHex("010306111122220000"))},
    };
    for (const Case &c : cases) {
        const int errorsBefore = m.ErrorCount;
        serial->queueReply(c.reply, 5);
        EXPECT_EQ(m.Request(1, 2, 3), 0);
        EXPECT_EQ(m.ResponseValid, 0) << c.name;
        EXPECT_EQ(m.ErrorCount, errorsBefore + 1) << c.name;
        EXPECT_EQ(m.FailureCount, 4) << c.name;
    }
}

TEST_F(ModbusSerialTest, ExceptionReplyIsValidButFailsTheCallersTest) {
    m.FailureCount = 5;
    serial->queueReply(withCrc(fromHex("018302")), 5);
    EXPECT_EQ(m.Request(1, 10, 3), 0);
    EXPECT_EQ(m.ResponseValid, 1);
    EXPECT_EQ(m.ResponseBuffer[1], 0x83);
    EXPECT_FALSE(m.ReplyOk(3));
    EXPECT_EQ(m.FailureCount, 0);
    EXPECT_EQ(m.ErrorCount, 0);
}

TEST_F(ModbusSerialTest, ExceptionRepliesAreCountedAndTheLastNamedInTheirOwnPanel) {
    goodRead();
    badCrcRead();
    silentRead();
    EXPECT_EQ(m.ExceptionCount, 0);
    EXPECT_FALSE(host.Status.contains(Modbus::StatusExceptions)) << "only exceptions are counted";
    serial->queueReply(withCrc(fromHex("018302")), 5);
    m.Request(48154, 1, 3);
    EXPECT_EQ(host.Status.value(Modbus::StatusExceptions),
              QStringLiteral("Exception:1 (ID1 F3 48154 code 2)"));
    m.CurrentSlaveId = 4;
    serial->queueReply(withCrc(fromHex("048103")), 5);
    m.Request(24576, 1, 1);
    EXPECT_EQ(m.ExceptionCount, 2);
    EXPECT_EQ(host.Status.value(Modbus::StatusExceptions),
              QStringLiteral("Exception:2 (ID4 F1 24576 code 3)"));
    EXPECT_EQ(host.Status.value(5), QStringLiteral("NoRx/Error:1/1")) << "panel 5 keeps its own text";
}

TEST_F(ModbusSerialTest, BytesNotFromTheAddressedSlaveAreNoReply) {
    const QByteArray cases[] = {
        withCrc(fromHex("0203021234")),                    // another slave, valid CRC
        QByteArray(1, '\0') + registersReply(3, {0x1234}), // leading zero before a good reply
        QByteArray(1, '\xFF') + registersReply(3, {0x1234}),
    };
    int n = 0;
    for (const QByteArray &reply : cases) {
        EXPECT_EQ(readOne(reply), 0);
        ++n;
        EXPECT_EQ(m.ResponseLength, 0) << reply.toHex().toStdString();
        EXPECT_EQ(m.ResponseValid, 0);
        EXPECT_EQ(m.NoReplyCount, n);
        EXPECT_EQ(m.FailureCount, n);
        EXPECT_EQ(m.ErrorCount, 0);
    }
}

TEST_F(ModbusSerialTest, InputQueueIsPurgedJustBeforeEachRequest) {
    serial->deliverAt(clock.nowMs() + 10, withCrc(fromHex("0103029999")));
    EXPECT_EQ(goodRead(), 0);
    EXPECT_EQ(m.Word(0), 0x1234);
    ASSERT_GE(serial->Events.size(), 2u);
    const auto write =
        std::find_if(serial->Events.begin(), serial->Events.end(),
                     [](const ScriptedSerial::Event &e) { return e.what == QStringLiteral("write"); });
    ASSERT_NE(write, serial->Events.begin());
    EXPECT_EQ((write - 1)->what, QStringLiteral("purge in"));
    EXPECT_EQ((write - 1)->atMs, write->atMs);
}

TEST_F(ModbusSerialTest, SlaveZeroSendsNothingAndBlocksHalfASecond) {
    ASSERT_EQ(goodRead(), 0);
    ASSERT_EQ(m.ResponseValid, 1);
    const int txBefore = m.TxCount;
    m.CurrentSlaveId = 0;
    const qint64 start = clock.nowMs();
    const int pumps = clock.pumpCount();
    EXPECT_EQ(m.Request(1, 1, 3), 0);
    EXPECT_EQ(clock.nowMs() - start, 500);
    EXPECT_EQ(clock.pumpCount() - pumps, 1) << "only the closing event pass, none during the pause";
    EXPECT_EQ(serial->Writes.size(), 1u);
    EXPECT_EQ(m.ResponseValid, 0);
    EXPECT_EQ(m.ResponseLength, 0);
    EXPECT_EQ(m.TxCount, txBefore);
    EXPECT_EQ(m.NoReplyCount, 0);
}

TEST(ModbusNoTransport, RequestBeforeAnyConnectionSendsNothing) {
    VirtualClock clock;
    ScopedClock useClock(clock);
    auto serial = std::make_shared<ScriptedSerial>();
    Modbus m(serial);
    m.CurrentSlaveId = 1;
    EXPECT_EQ(m.Request(1, 1, 3), 0);
    EXPECT_TRUE(serial->Writes.empty());
    EXPECT_EQ(clock.nowMs(), 0);
    EXPECT_EQ(m.ResponseValid, 0);
    EXPECT_EQ(m.NoReplyCount, 0);
}

TEST_F(ModbusSerialTest, ExceptionDuringTransactionIsRetriedOnceAfterOneSecond) {
    struct Case {
        int throws;
        int result;
        std::vector<qint64> writeTimes;
    };
    // An event handler throws during the 30 ms wait (first event pass at 10 ms).
    const Case cases[] = {
        {1, 0, {10 + 1000 + 30}},
        {2, 1, {}},
    };
    for (const Case &c : cases) {
        VirtualClock local;
        ScopedClock useLocal(local);
        auto backend = std::make_shared<ScriptedSerial>();
        Modbus link(backend);
        ASSERT_EQ(link.OpenSerial(PortPath), 0);
        link.CurrentSlaveId = 1;
        int throwsLeft = c.throws;
        local.setPumpHook([&] {
            if (throwsLeft > 0) {
                --throwsLeft;
                throw std::runtime_error("handler failed");
            }
        });
        backend->queueReply(registersReply(3, {0x0042}), 5);
        EXPECT_EQ(link.Request(1, 1, 3), c.result);
        std::vector<qint64> times;
        for (const auto &w : backend->Writes)
            times.push_back(w.atMs);
        EXPECT_EQ(times, c.writeTimes);
        EXPECT_EQ(link.ResponseValid, c.result == 0 ? 1 : 0);
    }
}

TEST_F(ModbusSerialTest, TransportFailuresReturnOneWithoutBookkeeping) {
    struct Case {
        const char *name;
        std::function<void(ScriptedSerial &)> arm;
        qint64 endMs;
    };
    const Case cases[] = {
        {"write fails", [](ScriptedSerial &s) { s.FailWrite = true; }, 30},
        {"write throws: no retry", [](ScriptedSerial &s) { s.ThrowOnWrite = true; }, 30},
        {"port query fails", [](ScriptedSerial &s) { s.FailQuery = true; }, 30},
        {"read fails",
         [](ScriptedSerial &s) {
             s.FailRead = true;
             s.queueReply(QByteArray("\x01\x03", 2), 5);
         },
         35},
        {"port hangs up while the reply is awaited", [](ScriptedSerial &s) { s.HangUp = true; }, 30},
    };
    for (const Case &c : cases) {
        auto backend = std::make_shared<ScriptedSerial>();
        Modbus link(backend);
        ASSERT_EQ(link.OpenSerial(PortPath), 0);
        link.CurrentSlaveId = 1;
        c.arm(*backend);
        const qint64 start = clock.nowMs();
        EXPECT_EQ(link.Request(1, 1, 3), 1) << c.name;
        EXPECT_EQ(clock.nowMs() - start, c.endMs) << c.name;
        EXPECT_EQ(link.NoReplyCount + link.FailureCount + link.ErrorCount, 0) << c.name;
    }
}

TEST_F(ModbusSerialTest, OverlongReplyIsRefusedWithMessage) {
    serial->queueReply(QByteArray(8191, '\x01'), 5);
    EXPECT_EQ(m.Request(1, 10, 3), 1);
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Rx Size > Buffer 8191")});
    EXPECT_TRUE(serial->arrived().isEmpty());
}

TEST_F(ModbusSerialTest, TenthTransactionWithoutReplyMarksValuesStale) {
    host.Status[0] = QStringLiteral("ID: 1");
    for (int i = 1; i <= 9; ++i)
        silentRead();
    EXPECT_EQ(host.StaleMarks, 0);
    EXPECT_EQ(host.Status.value(0), QStringLiteral("ID: 1"));
    silentRead();
    EXPECT_EQ(m.FailureCount, 10);
    EXPECT_EQ(host.StaleMarks, 1);
    EXPECT_EQ(host.Status.value(0), QString());
    silentRead();
    EXPECT_EQ(host.StaleMarks, 1) << "the eleventh changes nothing";
    goodRead();
    EXPECT_EQ(host.RecoveryMarks, 1);
    EXPECT_EQ(m.FailureCount, 0);
    EXPECT_EQ(m.NoReplyCount, 11);
}

// Values go stale alike whether replies are missing or fail their checks; only missing replies count
// towards the port reopen, and an exception reply is an answer.
TEST_F(ModbusSerialTest, TenthTransactionWithoutUsableReplyMarksValuesStale) {
    struct Case {
        const char *What;
        QByteArray Reply;
        int Failures; // FailureCount after ten of them
        int Stale;    // stale markings after ten of them
    };
    const Case cases[] = {
        {"no reply", QByteArray(), 10, 1},
        {"bad CRC", fromHex("0103021234FFFF"), 0, 1},
        {"a trailing byte", registersReply(3, {0x1234}) + QByteArray(1, '\0'), 0, 1},
        {"truncated", registersReply(3, {0x1234}).left(5), 0, 1},
        {"another function", withCrc(fromHex("0104021234")), 0, 1},
        {"exception reply", withCrc(fromHex("018302")), 0, 0},
    };
    for (const Case &c : cases) {
        Modbus link(serial);
        RecordingLinkHost seen;
        link.setHost(&seen);
        ASSERT_EQ(link.OpenSerial(PortPath), 0);
        link.SetBaudCode(1);
        link.CurrentSlaveId = 1;
        for (int i = 0; i < 10; ++i) {
            c.Reply.isEmpty() ? serial->queueSilence() : serial->queueReply(c.Reply, 5);
            ASSERT_EQ(link.Request(1, 1, 3), 0);
            if (i < 9) {
                EXPECT_EQ(seen.StaleMarks, 0) << c.What << ": read " << i + 1;
            }
        }
        EXPECT_EQ(link.FailureCount, c.Failures) << c.What;
        EXPECT_EQ(seen.StaleMarks, c.Stale) << c.What;
        c.Reply.isEmpty() ? serial->queueSilence() : serial->queueReply(c.Reply, 5);
        ASSERT_EQ(link.Request(1, 1, 3), 0);
        EXPECT_EQ(seen.StaleMarks, c.Stale) << c.What << ": the eleventh marks nothing more";
        serial->queueReply(registersReply(3, {0x1234}), 5);
        ASSERT_EQ(link.Request(1, 1, 3), 0);
        EXPECT_EQ(seen.RecoveryMarks, c.Stale) << c.What;
        clock.sleepMs(2000);
    }
}

TEST_F(ModbusSerialTest, ValidReplyBeforeTheTenthClearsWithoutRecoveryMarking) {
    for (int i = 0; i < 9; ++i)
        silentRead();
    goodRead();
    EXPECT_EQ(m.FailureCount, 0);
    EXPECT_EQ(host.RecoveryMarks, 0);
    EXPECT_EQ(host.StaleMarks, 0);
}

TEST_F(ModbusSerialTest, StatusShowsTxCountAndCountersAsTheyStoodBefore) {
    silentRead();
    EXPECT_EQ(host.Status.value(3), QStringLiteral("1"));
    EXPECT_EQ(host.Status.value(5), QStringLiteral("NoRx/Error:0/0"));
    badCrcRead();
    EXPECT_EQ(host.Status.value(5), QStringLiteral("NoRx/Error:1/0"));
    goodRead();
    EXPECT_EQ(host.Status.value(3), QStringLiteral("3"));
    EXPECT_EQ(host.Status.value(5), QStringLiteral("NoRx/Error:1/1"));
}

TEST_F(ModbusSerialTest, PortReopensAfterTheTransactionThatStartsAtNineteenThirtyNine) {
    struct Case {
        int failuresBefore;
        bool goodReply;
        int baudCode; // recorded for slave 1
        bool reopened;
        int speedAfter;
    };
    const Case cases[] = {
        {19, true, 2, true, 19200},  {39, false, 3, true, 38400}, {59, false, 0, true, 4800},
        {18, false, 2, false, 9600}, {20, false, 2, false, 9600}, {0, true, 2, false, 9600},
    };
    for (const Case &c : cases) {
        m.SetBaudCode(1);
        m.FailureCount = c.failuresBefore;
        m.BaudCodeById[1] = c.baudCode;
        const int closes = serial->Closes;
        c.goodReply ? goodRead() : silentRead();
        EXPECT_EQ(serial->Closes - closes, c.reopened ? 1 : 0) << c.failuresBefore;
        EXPECT_EQ(serial->Speeds.back(), c.speedAfter) << c.failuresBefore;
        EXPECT_TRUE(serial->isOpen());
        EXPECT_EQ(m.FailureCount, c.goodReply ? 0 : c.failuresBefore + 1);
    }
    // The close comes after the exchange: the last write precedes it.
    const auto close =
        std::find_if(serial->Events.rbegin(), serial->Events.rend(),
                     [](const ScriptedSerial::Event &e) { return e.what == QStringLiteral("close"); });
    ASSERT_NE(close, serial->Events.rend());
    EXPECT_EQ(std::next(close)->what, QStringLiteral("write"));
    EXPECT_EQ((close - 1)->what, QStringLiteral("open ") + PortPath);
}

TEST_F(ModbusSerialTest, SlaveBeyondTheTablesReopensAtTheLowestSpeed) {
    m.CurrentSlaveId = 255;
    m.FailureCount = 19;
    silentRead();
    EXPECT_EQ(serial->Closes, 1);
    EXPECT_EQ(serial->Speeds.back(), 4800);
}

TEST_F(ModbusSerialTest, FortyTransactionsWithoutReplyReopenThePortTwice) {
    for (int i = 0; i < 40; ++i)
        silentRead();
    EXPECT_EQ(serial->Closes, 2);
    EXPECT_EQ(m.FailureCount, 40);
    EXPECT_EQ(host.StaleMarks, 1);
}

TEST_F(ModbusSerialTest, PortThatFailsToReopenIsTransportFailure) {
    m.FailureCount = 19;
    serial->FailOpen = true;
    EXPECT_EQ(goodRead(), 1);
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("COM Can't Open")});
    EXPECT_EQ(m.FailureCount, 19) << "no bookkeeping";
}

TEST_F(ModbusSerialTest, FrameLogsWriteHexLinesOnlyWhileShown) {
    goodRead();
    readOne(fromHex("010302"));
    EXPECT_EQ(host.Log, (QStringList{QStringLiteral("Tx:8: 01 03 00 00 00 01 84 0A"),
                                     QStringLiteral("Rx:7: 01 03 02 12 34 B5 33"),
                                     QStringLiteral("Tx:8: 01 03 00 00 00 01 84 0A")}));
    host.FrameLogShown = false;
    host.Log.clear();
    goodRead();
    EXPECT_TRUE(host.Log.isEmpty());
}

TEST_F(ModbusSerialTest, BytesAfterATransactionWithoutCompleteReplyAreDroppedAndTheLineLeftQuiet) {
    // The first read (one register: 4 x 40 ms) gets no complete reply and ends 190 ms after the start; the
    // next request would go out at 220 ms. Before a request to another device, the line must be quiet for
    // 5 ms at 9600 baud (4 characters); before one to the same device, whose first miss this is, it is
    // listened to until 1.5 s after the missed wait, and until the guard time after the last late byte.
    struct Case {
        const char *name;
        std::vector<std::pair<int, QByteArray>> late; // (ms from the start, bytes)
        std::uint8_t secondSlave;                     // the device the next read goes to
        qint64 secondWriteMs;
        int lateCount;
    };
    const QByteArray late = registersReply(3, {0xDEAD});
    std::vector<std::pair<int, QByteArray>> chatter;
    for (int ms = 200; ms < 900; ms += 2)
        chatter.emplace_back(ms, QByteArray(1, '\x55'));
    const Case cases[] = {
        {"nothing comes late, the same device", {}, 1, 1690, 0},
        {"nothing comes late, another device", {}, 2, 220, 0},
        {"a whole reply before the request to another device", {{200, late}}, 2, 225, 1},
        {"a whole reply, seen at 220 ms, the same device", {{200, late}}, 1, 1690, 1},
        {"a reply begun inside the read wait", {{180, late.left(3)}, {200, late.mid(3)}}, 2, 225, 1},
        {"a tail still coming", {{215, late.left(2)}, {219, late.mid(2, 2)}, {223, late.mid(4)}}, 2, 228, 1},
        {"a reply in pieces far apart, the same device",
         {{200, late.left(3)}, {330, late.mid(3)}},
         1,
         1690,
         1},
        {"a line that never goes quiet is waited for at most 250 ms", chatter, 2, 470, 1},
        {"... or, to the same device, to the end of its listen", chatter, 1, 1690, 1},
    };
    for (const Case &c : cases) {
        auto backend = std::make_shared<ScriptedSerial>();
        Modbus link(backend);
        ASSERT_EQ(link.OpenSerial(PortPath), 0);
        link.SetBaudCode(1);
        link.CurrentSlaveId = 1;
        const qint64 start = clock.nowMs();
        for (const auto &[ms, bytes] : c.late)
            backend->deliverAt(start + ms, bytes);
        backend->queueSilence();
        QByteArray second = registersReply(3, {0x0042});
        second[0] = static_cast<char>(c.secondSlave);
        backend->queueReply(withCrc(second.left(second.size() - 2)), 5);

        EXPECT_EQ(link.Request(1, 1, 3), 0) << c.name;
        EXPECT_FALSE(link.ReplyOk(3)) << c.name;
        link.CurrentSlaveId = c.secondSlave;
        EXPECT_EQ(link.Request(2, 1, 3), 0) << c.name;
        ASSERT_EQ(backend->Writes.size(), 2u) << c.name;
        EXPECT_EQ(backend->Writes[1].atMs - start, c.secondWriteMs) << c.name;
        EXPECT_EQ(link.LateReplyCount, c.lateCount) << c.name;
        if (c.late != chatter) {
            ASSERT_TRUE(link.ReplyOk(3)) << c.name;
            EXPECT_EQ(link.Word(0), 0x0042) << c.name;
        }
        clock.sleepMs(2000); // past the chatter
    }
}

// Three reads of one device at 9600 baud, the first two missing their wait (160 ms) and answered late or
// not at all. The first miss of a device in a connection, and a miss after late bytes from it, is listened
// to for 1.5 s from the end of its wait; other misses wait for its longest delay seen (from the request's
// last byte to the reply's first, here 9 ms and 7 ms of the line before and after) and the reply's time on
// the line plus 100 ms after the request, or 250 ms after the missed wait while it was never late.
TEST_F(ModbusSerialTest, LateWindowFollowsTheLatenessSeenFromTheDevice) {
    struct Case {
        const char *What;
        int LateMs;         // the missed reads' replies leave this long after their request; 0: none
        qint64 SecondWrite; // from the start
        qint64 ThirdWrite;
        QStringList Log;
    };
    const Case cases[] = {
        {"never late", 0, 1690, 2100, {}},
        {"600 ms late", 600, 1690, 3350, {QStringLiteral("Late reply: ID 1, 584 ms")}},
        {"1200 ms late", 1200, 1690, 3350, {QStringLiteral("Late reply: ID 1, 1184 ms")}},
    };
    for (const Case &c : cases) {
        auto backend = std::make_shared<ScriptedSerial>();
        Modbus link(backend);
        RecordingLinkHost seen;
        seen.FrameLogShown = false;
        link.setHost(&seen);
        ASSERT_EQ(link.OpenSerial(PortPath), 0);
        link.SetBaudCode(1);
        link.CurrentSlaveId = 1;
        const QByteArray late = registersReply(3, {0xDEAD});
        backend->OnWrite = [&](ScriptedSerial &s, const QByteArray &) {
            if (s.Writes.size() <= 2 && c.LateMs > 0)
                s.deliverAt(appClock().nowMs() + c.LateMs, late);
            if (s.Writes.size() == 3)
                s.deliverAt(appClock().nowMs() + 5, registersReply(3, {0x0042}));
        };
        const qint64 start = clock.nowMs();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(link.Request(1, 1, 3), 0) << c.What;
        ASSERT_EQ(backend->Writes.size(), 3u) << c.What;
        EXPECT_EQ(backend->Writes[1].atMs - start, c.SecondWrite) << c.What;
        EXPECT_EQ(backend->Writes[2].atMs - start, c.ThirdWrite) << c.What;
        ASSERT_TRUE(link.ReplyOk(3)) << c.What;
        EXPECT_EQ(link.Word(0), 0x0042) << c.What;
        EXPECT_EQ(seen.Log, c.Log) << c.What;
        clock.sleepMs(3000);
    }
}

// A device never heard late misses a read (a lost reply, after the full listen of its first miss), and the
// next read's reply comes at once, garbled (its CRC fails) or as an exception reply. Either can be that
// read's own reply, so neither teaches a lateness of the miss. A garbled reply is no reply: that read is a
// miss too, and it and the silent read after it wait the plain 250 ms after their waits. An exception reply
// with the device's ID and the read's function is its own whole reply: the next request goes out at once,
// and the next miss, the first after a whole reply, gets the full listen.
TEST_F(ModbusSerialTest, AReplyRightAfterAMissTeachesNoLateness) {
    const struct {
        const char *What;
        QByteArray Reply;
        qint64 NextAfterMs;   // from the end of its wait to the next request
        qint64 SilentAfterMs; // from the end of the silent read's wait after it to the next request
    } cases[] = {
        {"garbled", fromHex("0103021234FFFF"), 250, 250},
        {"an exception reply", withCrc(fromHex("018302")), 30, 1500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        auto backend = std::make_shared<ScriptedSerial>();
        Modbus link(backend);
        RecordingLinkHost seen;
        seen.FrameLogShown = false;
        link.setHost(&seen);
        ASSERT_EQ(link.OpenSerial(PortPath), 0);
        link.SetBaudCode(1);
        link.CurrentSlaveId = 1;
        const auto read = [&](const QByteArray &reply) {
            if (reply.isEmpty())
                backend->queueSilence();
            else
                backend->queueReply(reply, 5);
            EXPECT_EQ(link.Request(1, 1, 3), 0);
            return clock.nowMs();
        };
        read(registersReply(3, {1}));
        read(QByteArray());
        read(QByteArray());
        const qint64 replied = read(c.Reply);
        const qint64 missed = read(QByteArray());
        read(registersReply(3, {2}));

        ASSERT_EQ(backend->Writes.size(), 6u);
        EXPECT_EQ(backend->Writes[4].atMs - replied, c.NextAfterMs);
        EXPECT_EQ(backend->Writes[5].atMs - missed, c.SilentAfterMs);
        ASSERT_TRUE(link.ReplyOk(3));
        EXPECT_EQ(link.Word(0), 2);
        EXPECT_TRUE(seen.Log.filter(QStringLiteral("Late reply")).isEmpty())
            << seen.Log.join('\n').toStdString();
        clock.sleepMs(3000);
    }
}

// After a miss, a write is answered by an echo: the late echo of an earlier write (register 100 := 1, come
// 450 ms after its request) is no reply to a write of another value, and it does not fail that write's own
// echo, which is taken once the line has been listened to until 1.5 s after its request.
TEST_F(ModbusSerialTest, AnEchoTakenAfterAMissIsTheWritesOwnOnlyWhenItEchoesThatWrite) {
    const struct {
        const char *What;
        int EarlierEchoMs; // after the earlier write's request; -1: lost
        bool Echoed;
    } cases[] = {{"the earlier write's echo late", 450, true}, {"the earlier write's echo lost", -1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        test::FreshLine line(3);
        ASSERT_TRUE(line.Opened);
        ScriptedSerial &backend = *line.Port;
        Modbus &link = line.Bus;
        backend.LineBitsPerSecond = 38400;
        backend.OnWrite = [&c, k = 0](ScriptedSerial &port, const QByteArray &request) mutable {
            const int n = k++;
            const int delayMs = n == 0 ? -1 : (n == 1 ? c.EarlierEchoMs : 20);
            if (delayMs < 0)
                return;
            const QByteArray reply = request[1] == 6 ? request : test::ownAddresses(request);
            port.deliverFrom(appClock().nowMs() + port.lineMs(request.size()) + delayMs, reply);
        };
        EXPECT_EQ(link.Request(200, 1, 3), 0);
        EXPECT_EQ(link.Request(100, 1, 6), 0);
        EXPECT_FALSE(link.ReplyOk(6));
        const int missesBefore = link.NoReplyCount;
        EXPECT_EQ(link.Request(100, 2, 6), 0);
        EXPECT_EQ(link.WriteEchoed(), c.Echoed);
        EXPECT_EQ(link.ReplyOk(6), c.Echoed);
        EXPECT_EQ(link.NoReplyCount - missesBefore, c.Echoed ? 0 : 1);
        clock.sleepMs(3000);
    }
}

// One read of a poll loop's shape: its first register, count and function.
struct Read {
    std::uint16_t first;
    std::uint16_t count;
    std::uint8_t function;
};

// A device that answers reads of 1080..1083 late (or every read late), at 9600 baud with the time bytes
// take on the line: each read that follows, as a poll loop makes them, gets its own words or none. A device
// that handles one request at a time sends a late reply before the next one, so its replies can fall
// behind by several requests; reads of other shapes in between must not let one of them through.
TEST(LateReplyOnTheSerialLine, IsNeverTakenForTheNextReadsReply) {
    const std::vector<Read> alternating = {{1080, 4, 4}, {1084, 4, 4}};
    const std::vector<Read> poll = {{1080, 4, 4}, {300, 1, 3},  {1152, 4, 4}, {301, 2, 3},
                                    {1084, 4, 4}, {1156, 4, 4}, {1088, 1, 4}};
    struct Case {
        int lateMs;
        std::uint16_t lateRegister; // 0: every read is late
        int pauseMs = 0;            // every reply in two pieces with this pause between them
        bool oneAtATime = false;    // a reply leaves only after the one before it
        bool silentFirst = false;   // before it turned late, it once missed a read without a word
    };
    const Case cases[] = {{150, 1080},
                          {230, 1080},
                          {260, 1080},
                          {300, 1080},
                          {450, 1080},
                          {600, 1080},
                          {1200, 1080},
                          {100, 0},
                          {150, 0},
                          {230, 0},
                          {300, 0},
                          {450, 0},
                          {600, 0},
                          {1200, 0},
                          {260, 0, 150},
                          {100, 0, 150},
                          {0, 0, 250},
                          {260, 0, 20},
                          {300, 0, 400},
                          {150, 0, 0, true},
                          {230, 0, 0, true},
                          {300, 0, 0, true},
                          {380, 0, 0, true},
                          {260, 0, 150, true},
                          {300, 1080, 0, true},
                          {600, 1080, 0, true},
                          {1200, 1080, 0, true},
                          {600, 0, 0, true},
                          {1200, 0, 0, true},
                          // Silent once, then answered: its next miss needs the full listen again,
                          // or 1080's late words land in 1084's wait.
                          {600, 0, 0, false, true},
                          {600, 0, 0, true, true},
                          {1200, 0, 0, true, true},
                          {1200, 1080, 0, true, true}};
    for (const Case &c : cases) {
        const int lateMs = c.lateMs;
        VirtualClock clock;
        ScopedClock useClock(clock);
        sim::SimChain chain;
        sim::SimDevice device(1, 1);
        for (std::uint16_t first : {1080, 1152})
            for (std::uint16_t i = 0; i < 9; ++i)
                device.Input[static_cast<std::uint16_t>(first + i)] = static_cast<std::uint16_t>(first + i);
        for (std::uint16_t r : {300, 301, 302})
            device.Holding[r] = r;
        chain.addDevice(device);
        chain.setLine({true, 5});
        SimSerialLink link(chain);
        link.Serial->LineBitsPerSecond = 9600;
        link.OneAtATime = c.oneAtATime;
        Modbus m(link.Serial);
        ASSERT_EQ(m.OpenSerial(PortPath), 0);
        m.SetBaudCode(1);
        m.CurrentSlaveId = 1;
        if (c.silentFirst) {
            sim::Fault silent;
            silent.Kind = sim::FaultKind::NoReply;
            silent.Count = 1;
            chain.addFault(silent);
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(m.Request(1080, 4, 4), 0);
            ASSERT_TRUE(m.ReplyOk(4));
        }
        sim::Fault late;
        late.Kind = sim::FaultKind::LateReply;
        late.SlaveId = 1;
        late.Value = lateMs;
        late.Register = c.lateRegister;
        chain.addFault(late);
        if (c.pauseMs > 0) {
            sim::Fault split;
            split.Kind = sim::FaultKind::SplitReply;
            split.Value = 2;
            split.PauseMs = c.pauseMs;
            chain.addFault(split);
        }

        const std::vector<Read> &reads = c.oneAtATime ? poll : alternating;
        int answered = 0;
        for (int round = 0; round < 3; ++round) {
            for (const Read &r : reads) {
                ASSERT_EQ(m.Request(r.first, r.count, r.function), 0);
                if (!m.ReplyOk(r.function))
                    continue;
                ++answered;
                for (int i = 0; i < r.count; ++i)
                    EXPECT_EQ(m.Word(i), r.first + i)
                        << lateMs << " ms late on " << c.lateRegister << ", pause " << c.pauseMs
                        << (c.oneAtATime ? ", one at a time" : "") << (c.silentFirst ? ", once silent" : "")
                        << ", read of " << r.first;
            }
        }
        if (c.lateRegister != 0) {
            EXPECT_GT(answered, 0) << lateMs << " ms late: the prompt reads get their words";
        }
    }
}

// A device whose lateness changes from read to read, then answers at once again or goes silent, at 9600
// baud: read as two blocks of one shape in turn (input registers 1080 and 1152, four each), and as a poll
// loop reads with other shapes in between. Every lateness stays within the full listen (1.5 s): a reply
// that late must never pass for another read's. A device that goes silent is marked stale (ten reads without
// a reply): once heard late, each of those reads is listened out in full.
TEST(LateReplyOnTheSerialLine, ChangingLatenessIsListenedOut) {
    const std::vector<Read> alternating = {{1080, 4, 4}, {1152, 4, 4}};
    const std::vector<Read> poll = {{300, 1, 3},  {1080, 4, 4}, {1152, 4, 4}, {301, 2, 3},
                                    {1084, 4, 4}, {1156, 4, 4}, {1088, 1, 4}};
    struct Case {
        const char *What;
        std::vector<int> LateMs; // the device's first reads leave this late
        bool SilentAfter;        // after them it answers nothing
        // Silent only, reads alternating: the values are marked stale this long after the first read that
        // got no reply at all, or sooner (a device that answers each request as it comes, then one that
        // handles one at a time).
        std::array<qint64, 2> StaleByMs;
    };
    const Case cases[] = {
        {"growing", {300, 900, 1400}, false, {}},
        {"growing from further", {450, 1000, 1450}, false, {}},
        {"growing in small steps", {300, 600, 900, 1200, 1450}, false, {}},
        {"falling", {1400, 900, 300}, false, {}},
        {"alternating", {1400, 300, 1400, 300, 1400}, false, {}},
        {"alternating the other way", {300, 1400, 300, 1400}, false, {}},
        // Ten reads, each its 240 ms wait, the full listen of 1.5 s after it and the 30 ms before the next.
        {"one late, then silent", {900}, true, {10 * 1770, 10 * 1770}},
        {"growing, then silent", {300, 900, 1400}, true, {10 * 1770, 10 * 1770}},
        {"silent from the start", {}, true, {5930, 5930}},
    };
    for (const bool oneAtATime : {false, true}) {
        for (const std::vector<Read> *reads : {&alternating, &poll}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(testing::Message() << c.What << (reads == &poll ? ", poll" : ", alternating")
                                                << (oneAtATime ? ", one at a time" : ""));
                VirtualClock clock;
                ScopedClock useClock(clock);
                sim::SimChain chain;
                sim::SimDevice device(1, 1);
                for (std::uint16_t first : {1080, 1152})
                    for (std::uint16_t i = 0; i < 12; ++i)
                        device.Input[static_cast<std::uint16_t>(first + i)] =
                            static_cast<std::uint16_t>(first + i);
                for (std::uint16_t r : {300, 301, 302})
                    device.Holding[r] = r;
                chain.addDevice(device);
                chain.setLine({true, 5});
                SimSerialLink link(chain);
                link.Serial->LineBitsPerSecond = 9600;
                link.OneAtATime = oneAtATime;
                Modbus m(link.Serial);
                RecordingLinkHost host;
                host.FrameLogShown = false;
                m.setHost(&host);
                ASSERT_EQ(m.OpenSerial(PortPath), 0);
                m.SetBaudCode(1);
                m.CurrentSlaveId = 1;
                // A whole reply first: the guard starts from a device that answered.
                ASSERT_EQ(m.Request(1080, 4, 4), 0);
                ASSERT_TRUE(m.ReplyOk(4));
                for (const int ms : c.LateMs) {
                    sim::Fault late;
                    late.Kind = sim::FaultKind::LateReply;
                    late.SlaveId = 1;
                    late.Value = ms;
                    late.Count = 1;
                    chain.addFault(late);
                }
                qint64 silentFrom = 0;
                int answered = 0;
                qint64 staleAtMs = -1;
                for (int n = 0; n < 40 && staleAtMs < 0; ++n) {
                    if (c.SilentAfter && n == static_cast<int>(c.LateMs.size())) {
                        silentFrom = clock.nowMs();
                        sim::Fault silent;
                        silent.Kind = sim::FaultKind::NoReply;
                        silent.SlaveId = 1;
                        chain.addFault(silent);
                    }
                    const Read &r = (*reads)[static_cast<std::size_t>(n) % reads->size()];
                    ASSERT_EQ(m.Request(r.first, r.count, r.function), 0);
                    if (host.StaleMarks > 0)
                        staleAtMs = clock.nowMs() - silentFrom;
                    if (!m.ReplyOk(r.function))
                        continue;
                    ++answered;
                    for (int i = 0; i < r.count; ++i)
                        EXPECT_EQ(m.Word(i), r.first + i) << "read " << n << " of " << r.first;
                }
                if (!c.SilentAfter) {
                    EXPECT_GT(answered, 0) << "the device answers again once it is prompt";
                    continue;
                }
                EXPECT_EQ(answered, 0) << "a late reply taken for a read's";
                EXPECT_GT(staleAtMs, 0);
                if (reads == &alternating) {
                    EXPECT_LE(staleAtMs, c.StaleByMs[oneAtATime ? 1 : 0]);
                }
            }
        }
    }
}

} // namespace
