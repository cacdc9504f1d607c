// A reply the last connection on a serial line left due is waited out by the next connection on that line,
// from the moment it was missed; a reconnect with nothing due sends at once.
#include "link/modbus.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"
#include "tests/support/sim_serial_link.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace hvn {
namespace {

constexpr int Protocol = 802;
constexpr int ModelType = 25338;
constexpr std::uint16_t ModelTypeWord = 0x2005;
constexpr int VersionBlock = 40963;
constexpr int VersionWords = 33;
constexpr int PreSendMs = 30; // every request waits this long before it goes out

enum class Before {
    Answered,           // the last request got its whole reply
    Missed,             // the last request's reply is late
    MissedAfterLateness // two silent misses after a late reply taught the guard its lateness
};
enum class Line { Same, LinkToIt, Other };

struct Case {
    const char *What;
    Before Last;
    int LateMs;       // one-word reads are answered this late
    int PauseMs;      // between the close and the next connect
    Line Port;        // the next connection's port
    bool OtherMissed; // before the last request, an absent device missed its wait
    int FromMissMs;   // the first request goes out this long after the line's last miss; -1: at once
};

class ReconnectOnTheLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile file(device());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(device(), dir.filePath(QStringLiteral("link"))));
    }
    QString device() const { return dir.filePath(QStringLiteral("ttyS7")); }

    QTemporaryDir dir;
};

// A device at 38400 baud answers its one-word reads L late; a one-word read waits 160 ms, so the reply comes
// L - 160 after the miss. The listen after a first miss lasts 1.5 s from it, and a late reply heard in it
// (the port drops what came while it was closed) comes within it; the first two misses in a row of a device
// heard late are listened out as long, later ones as long as the delay learned asks (400 ms after the
// request, plus the reply and 100 ms), and a reply taken after them is confirmed. The first request of the
// next connection, a one-word read of the protocol, never takes the model type's late reply.
TEST_F(ReconnectOnTheLine, TheFirstRequestWaitsOutTheReplyTheLastConnectionLeftDue) {
    const Case cases[] = {
        {"answered, at once", Before::Answered, 400, 0, Line::Same, false, -1},
        {"missed, at once", Before::Missed, 400, 0, Line::Same, false, 1500},
        {"missed, 300 ms later", Before::Missed, 400, 300, Line::Same, false, 1500},
        {"missed, through a link to its device file", Before::Missed, 400, 0, Line::LinkToIt, false, 1500},
        {"missed 0.9 s late, 600 ms later", Before::Missed, 900, 600, Line::Same, false, 1500},
        {"missed 1.4 s late, 1.1 s later", Before::Missed, 1400, 1100, Line::Same, false, 1500},
        {"missed, after its listen would have ended", Before::Missed, 400, 1600, Line::Same, false, -1},
        {"missed, on another line", Before::Missed, 400, 0, Line::Other, false, -1},
        {"missed with a lateness learned", Before::MissedAfterLateness, 400, 0, Line::Same, false, 340},
        {"another device missed, the last answered", Before::Answered, 400, 0, Line::Same, true, 1500},
        {"another device missed, 1.6 s later", Before::Answered, 400, 1600, Line::Same, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        VirtualClock clock;
        ScopedClock useClock(clock);
        ScriptedDialogs shown;
        ScopedDialogs useDialogs(shown);
        sim::SimChain chain;
        sim::SimDevice inverter(1, 3);
        inverter.Holding[Protocol] = 0;
        inverter.Holding[ModelType] = ModelTypeWord;
        for (int i = 0; i < VersionWords; ++i)
            inverter.Input[static_cast<std::uint16_t>(VersionBlock + i)] = static_cast<std::uint16_t>(i);
        chain.addDevice(inverter);
        for (const int reg : {Protocol, ModelType})
            chain.addFault({sim::FaultKind::LateReply, 1, -1, c.LateMs, 0, reg, 3});
        test::SimSerialLink link(chain);
        Modbus m(link.Serial);
        test::RecordingLinkHost host;
        host.FrameLogShown = false;
        m.setHost(&host);
        const auto connectTo = [&](const QString &port) {
            m.NewConnection();
            ASSERT_EQ(m.OpenSerial(port), 0);
            m.SetBaudCode(3);
            m.CurrentSlaveId = 1;
        };
        // The time the read's wait ended without its reply.
        const auto missed = [&](std::uint16_t reg) {
            EXPECT_EQ(m.Request(reg, 1, 3), 0);
            EXPECT_FALSE(m.ReplyOk(3));
            return clock.nowMs();
        };

        connectTo(device());
        qint64 missAt = 0;
        if (c.OtherMissed) {
            m.CurrentSlaveId = 2;
            missAt = missed(VersionBlock);
            m.CurrentSlaveId = 1;
        }
        if (c.Last == Before::Answered) {
            ASSERT_EQ(m.Request(VersionBlock, VersionWords, 4), 0);
            ASSERT_TRUE(m.ReplyOk(4));
        } else {
            missAt = missed(ModelType);
        }
        if (c.Last == Before::MissedAfterLateness) {
            chain.addFault({sim::FaultKind::NoReply, 1, 2, 0, 0, ModelType, 3});
            missed(ModelType);
            missAt = missed(ModelType);
        }
        m.Port.Close();
        clock.sleepMs(c.PauseMs);
        const QString next = c.Port == Line::Same       ? device()
                             : c.Port == Line::LinkToIt ? dir.filePath(QStringLiteral("link"))
                                                        : dir.filePath(QStringLiteral("ttyS8"));
        const qint64 connectAt = clock.nowMs();
        connectTo(next);
        const std::size_t first = link.Serial->Writes.size();
        ASSERT_EQ(m.Request(Protocol, 1, 3), 0);

        ASSERT_GT(link.Serial->Writes.size(), first);
        const qint64 sentAt = link.Serial->Writes[first].atMs;
        if (c.FromMissMs < 0)
            EXPECT_EQ(sentAt, connectAt + PreSendMs);
        else
            EXPECT_EQ(sentAt - missAt, c.FromMissMs);
        if (m.ReplyOk(3)) {
            EXPECT_EQ(m.Word(0), 0) << "the protocol read took another read's reply";
        }
    }
}

// A byte that comes at a reconnect long after the last connection's miss (here 3 s, beyond the 1.5 s after
// which nothing is taken for a late reply) is stray: no lateness is learned from it, and the first request
// goes out once the line has been quiet for the guard time (2 ms at 38400 baud).
TEST_F(ReconnectOnTheLine, AStrayByteLongAfterTheMissIsNoLateness) {
    constexpr int GuardMs = 2;
    VirtualClock clock;
    ScopedClock useClock(clock);
    auto serial = std::make_shared<test::ScriptedSerial>();
    Modbus m(serial);
    test::RecordingLinkHost host;
    host.FrameLogShown = false;
    m.setHost(&host);
    const auto connect = [&] {
        m.NewConnection();
        ASSERT_EQ(m.OpenSerial(device()), 0);
        m.SetBaudCode(3);
        m.CurrentSlaveId = 1;
    };
    connect();
    serial->queueSilence();
    ASSERT_EQ(m.Request(Protocol, 1, 3), 0);
    ASSERT_FALSE(m.ReplyOk(3));
    m.Port.Close();

    clock.sleepMs(3000);
    const qint64 connectAt = clock.nowMs();
    serial->deliverAt(connectAt + 10, test::fromHex("01"));
    serial->queueReply(test::withCrc(test::fromHex("0103020000")), 5);
    connect();
    ASSERT_EQ(m.Request(Protocol, 1, 3), 0);

    ASSERT_EQ(serial->Writes.size(), 2u);
    EXPECT_LE(serial->Writes[1].atMs - connectAt, PreSendMs + GuardMs);
    EXPECT_TRUE(host.Log.filter(QStringLiteral("Late reply")).isEmpty()) << host.Log.join('\n').toStdString();
    ASSERT_TRUE(m.ReplyOk(3));
    EXPECT_EQ(m.Word(0), 0);
}

} // namespace
} // namespace hvn
