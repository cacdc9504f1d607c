// The serial transport seen from outside, request by request: when each frame goes out, how often window
// events run in each wait, what the status bar is told, and the port's recovery at the twentieth
// transaction without a reply.
#include "link/modbus.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/link/link_trace.h"
#include "tests/support/scripted_serial.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

using namespace hvn;
using hvn::test::fromHex;
using hvn::test::LinkTrace;
using hvn::test::ScriptedSerial;
using hvn::test::withCrc;

namespace {

const QString PortPath = QStringLiteral("/dev/ttySerialTrace0");

class SerialTrace : public ::testing::Test {
protected:
    void SetUp() override {
        trace.watch(*serial);
        m.setHost(&trace);
        ASSERT_EQ(m.OpenSerial(PortPath), 0);
        m.SetBaudCode(1);
        m.CurrentSlaveId = 1;
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    LinkTrace trace{clock};
    std::shared_ptr<ScriptedSerial> serial = std::make_shared<ScriptedSerial>();
    Modbus m{serial};
};

// Before each request 30 ms with events every 10 ms; the read waits in 40 ms steps with events every
// 10 ms and ends once the reply is whole; slave 0, the retry after an exception and nothing else block.
TEST_F(SerialTrace, EachWaitOfATransaction) {
    trace.mark("read, answered 5 ms after the request");
    serial->queueReply(withCrc(fromHex("0103021234")), 5);
    EXPECT_EQ(m.Request(1, 1, 3), 0);

    trace.mark("write, echoed 75 ms after the request");
    serial->queueReply(withCrc(fromHex("010600071234")), 75);
    EXPECT_EQ(m.Request(8, 0x1234, 6), 0);

    trace.mark("a handler throws in the first event pass");
    bool thrown = false;
    trace.OnPump = [&] {
        if (!std::exchange(thrown, true))
            throw std::runtime_error("handler failed");
    };
    serial->queueReply(withCrc(fromHex("0103021234")), 5);
    EXPECT_EQ(m.Request(1, 1, 3), 0);
    trace.OnPump = nullptr;

    trace.mark("slave 0");
    m.CurrentSlaveId = 0;
    EXPECT_EQ(m.Request(1, 1, 3), 0);

    trace.mark("read, silent");
    m.CurrentSlaveId = 1;
    serial->queueSilence();
    EXPECT_EQ(m.Request(1, 1, 3), 0);

    const LinkTrace::Lines expected = {
        "0 open /dev/ttySerialTrace0",
        "0 speed 4800",
        "0 purge in",
        "0 purge out",
        "0 status 4 \"COM Open\"",
        "0 speed 9600",
        "0 status 1 \"9600\"",
        "-- read, answered 5 ms after the request",
        "10..30 3 pumps",
        "30 purge in",
        "30 write 01 03 00 00 00 01 84 0A",
        "30 status 3 \"1\"",
        "35 status 5 \"NoRx/Error:0/0\"",
        "35 pump",
        "-- write, echoed 75 ms after the request",
        "45..65 3 pumps",
        "65 purge in",
        "65 write 01 06 00 07 12 34 35 7C",
        "65 status 3 \"2\"",
        "75..135 7 pumps",
        "140 status 5 \"NoRx/Error:0/0\"",
        "140 pump",
        "-- a handler throws in the first event pass",
        "150 pump",
        "1160..1180 3 pumps",
        "1180 purge in",
        "1180 write 01 03 00 00 00 01 84 0A",
        "1180 status 3 \"3\"",
        "1185 status 5 \"NoRx/Error:0/0\"",
        "1185 pump",
        "-- slave 0",
        "1685 pump",
        "-- read, silent",
        "1695..1715 3 pumps",
        "1715 purge in",
        "1715 write 01 03 00 00 00 01 84 0A",
        "1715 status 3 \"4\"",
        "1725..1875 16 pumps",
        "1875 status 5 \"NoRx/Error:0/0\"",
        "1875 pump",
    };
    EXPECT_EQ(trace.lines(), expected);
}

// Another device's reply is no reply to the request: twenty of them in a row. Each is a miss of the
// device asked, whose own reply may still come: the first is listened out for 1.5 s, the others for the
// plain 250 ms after their waits. The tenth marks the values stale and empties the ID panel; after the
// exchange that starts at 19 failures the port is closed and opened again at the speed recorded for the
// device; the next valid reply is held until 1.5 s after its request, since one of the earlier replies
// may still come and pass for it, then marks the values recovered.
TEST_F(SerialTrace, TenthAndTwentiethTransactionWithoutReply) {
    m.BaudCodeById[1] = 2;
    for (int n = 1; n <= 20; ++n) {
        trace.mark(QStringLiteral("request %1").arg(n));
        serial->queueReply(withCrc(fromHex("0203021234")), 5);
        ASSERT_EQ(m.Request(1, 1, 3), 0);
    }
    trace.mark("request 21");
    serial->queueReply(withCrc(fromHex("0103021234")), 5);
    ASSERT_EQ(m.Request(1, 1, 3), 0);
    EXPECT_TRUE(m.ReplyOk(3));

    // The first request 30 ms after the start, the reply 5 ms after each request, then the quiet line.
    std::vector<qint64> writeTimes, expectedTimes{30};
    for (const auto &w : serial->Writes)
        writeTimes.push_back(w.atMs);
    for (int n = 1; n < 21; ++n)
        expectedTimes.push_back(35 + 1500 + 255 * (n - 1));
    EXPECT_EQ(writeTimes, expectedTimes);

    EXPECT_EQ(trace.piece("request 9"), (LinkTrace::Lines{
                                            "3080..3320 25 pumps",
                                            "3320 purge in",
                                            "3320 write 01 03 00 00 00 01 84 0A",
                                            "3320 status 3 \"9\"",
                                            "3325 status 5 \"NoRx/Error:8/0\"",
                                            "3325 pump",
                                        }));
    EXPECT_EQ(trace.piece("request 10"), (LinkTrace::Lines{
                                             "3335..3575 25 pumps",
                                             "3575 purge in",
                                             "3575 write 01 03 00 00 00 01 84 0A",
                                             "3575 status 3 \"10\"",
                                             "3580 status 5 \"NoRx/Error:9/0\"",
                                             "3580 stale",
                                             "3580 status 0 \"\"",
                                             "3580 pump",
                                         }));
    EXPECT_EQ(trace.piece("request 20"), (LinkTrace::Lines{
                                             "5885..6125 25 pumps",
                                             "6125 purge in",
                                             "6125 write 01 03 00 00 00 01 84 0A",
                                             "6125 status 3 \"20\"",
                                             "6130 status 5 \"NoRx/Error:19/0\"",
                                             "6130 close",
                                             "6130 open /dev/ttySerialTrace0",
                                             "6130 speed 4800",
                                             "6130 purge in",
                                             "6130 purge out",
                                             "6130 speed 19200",
                                             "6130 status 1 \"19200\"",
                                             "6130 pump",
                                         }));
    EXPECT_EQ(trace.piece("request 21"), (LinkTrace::Lines{
                                             "6140..6380 25 pumps",
                                             "6380 purge in",
                                             "6380 write 01 03 00 00 00 01 84 0A",
                                             "6380 status 3 \"21\"",
                                             "6395..7885 150 pumps",
                                             "7885 status 5 \"NoRx/Error:20/0\"",
                                             "7885 recovered",
                                             "7885 pump",
                                         }));
}

} // namespace
