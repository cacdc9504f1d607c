// The TCP transport seen from outside, request by request: when each frame is sent, how often window
// events run in each wait, what the status bar and the log are told, and that the twentieth transaction
// without a reply recovers nothing beyond the reconnect every failed receive brings.
#include "link/modbus.h"

#include "platform/clock.h"
#include "tests/link/link_trace.h"
#include "tests/support/scripted_serial.h"
#include "tests/support/scripted_socket.h"

#include <gtest/gtest.h>

using namespace hvn;
using hvn::test::fromHex;
using hvn::test::LinkTrace;
using hvn::test::ScriptedSocket;
using hvn::test::withCrc;

namespace {

class TcpTrace : public ::testing::Test {
protected:
    void SetUp() override {
        m.Client.setBackend(socket);
        trace.watch(*socket);
        m.setHost(&trace);
        m.TransportMode = TransportTcp;
        m.CurrentSlaveId = 255;
        m.NoConnectionCount = -1;
        m.TcpHost = QStringLiteral("127.0.0.1");
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    LinkTrace trace{clock};
    std::shared_ptr<ScriptedSocket> socket = std::make_shared<ScriptedSocket>();
    Modbus m;
};

// A fresh connection is given 50 ms, the reply up to 6 s; window events run every 10 ms in both, and once
// after the exchange and once after the 250 ms pause, which blocks. A receive that times out closes the
// socket, so the next request connects again.
TEST_F(TcpTrace, EachWaitOfATransaction) {
    trace.mark("read, answered 37 ms after the request");
    socket->queueReply(withCrc(fromHex("FF03021234")), 37);
    EXPECT_EQ(m.Request(1, 1, 3), 0);

    trace.mark("write, echoed 20 ms after the request");
    socket->queueReply(withCrc(fromHex("FF0600071234")), 20);
    EXPECT_EQ(m.Request(8, 0x1234, 6), 0);

    trace.mark("read, silent");
    socket->queueSilence();
    EXPECT_EQ(m.Request(1, 1, 3), 0);

    trace.mark("read, answered 5 ms after the request");
    socket->queueReply(withCrc(fromHex("FF03021234")), 5);
    EXPECT_EQ(m.Request(1, 1, 3), 0);

    const LinkTrace::Lines expected = {
        "-- read, answered 37 ms after the request",
        "0 connect",
        "0..50 6 pumps",
        "50 send FF 03 00 00 00 01 91 D4",
        "50..87 5 pumps",
        "87 status 3 \"1\"",
        "87 status 5 \"NoCon/NoRx/Error:-1/0/0\"",
        "87 pump",
        "337 pump",
        "-- write, echoed 20 ms after the request",
        "337 send FF 06 00 07 12 34 20 A2",
        "337..357 3 pumps",
        "357 status 3 \"2\"",
        "357 status 5 \"NoCon/NoRx/Error:-1/0/0\"",
        "357 pump",
        "607 pump",
        "-- read, silent",
        "607 send FF 03 00 00 00 01 91 D4",
        "607..6608 602 pumps",
        "6608 close",
        "6608 log Error - Receive 127.0.0.1:5001: Connection timed out",
        "6608 status 1 \"Error - Receive 127.0.0.1:5001: Connection timed out\"",
        "6608 status 3 \"3\"",
        "6608 status 5 \"NoCon/NoRx/Error:-1/0/0\"",
        "6608 pump",
        "6858 pump",
        "-- read, answered 5 ms after the request",
        "6858 connect",
        "6858..6908 6 pumps",
        "6908 send FF 03 00 00 00 01 91 D4",
        "6908..6913 2 pumps",
        "6913 status 3 \"4\"",
        "6913 status 5 \"NoCon/NoRx/Error:-1/1/0\"",
        "6913 pump",
        "7163 pump",
    };
    EXPECT_EQ(trace.lines(), expected);
}

// Twenty silent requests: the tenth marks the values stale and empties the ID panel; the twentieth does
// nothing more than any other (the socket closed by each time-out is connected again by the next
// request); the next valid reply marks the values recovered.
TEST_F(TcpTrace, TenthAndTwentiethTransactionWithoutReply) {
    for (int n = 1; n <= 20; ++n) {
        trace.mark(QStringLiteral("request %1").arg(n));
        socket->queueSilence();
        ASSERT_EQ(m.Request(1, 1, 3), 0);
    }
    trace.mark("request 21");
    socket->queueReply(withCrc(fromHex("FF03021234")), 5);
    ASSERT_EQ(m.Request(1, 1, 3), 0);
    EXPECT_TRUE(m.ReplyOk(3));

    // Each silent request: 50 ms after the connect, 6001 ms for the reply, 250 ms pause.
    const LinkTrace::Lines tenth = {
        "56709 connect",
        "56709..56759 6 pumps",
        "56759 send FF 03 00 00 00 01 91 D4",
        "56759..62760 602 pumps",
        "62760 close",
        "62760 log Error - Receive 127.0.0.1:5001: Connection timed out",
        "62760 status 1 \"Error - Receive 127.0.0.1:5001: Connection timed out\"",
        "62760 status 3 \"10\"",
        "62760 status 5 \"NoCon/NoRx/Error:-1/9/0\"",
        "62760 pump",
        "63010 stale",
        "63010 status 0 \"\"",
        "63010 pump",
    };
    EXPECT_EQ(trace.piece("request 10"), tenth);
    const LinkTrace::Lines twentieth = {
        "119719 connect",
        "119719..119769 6 pumps",
        "119769 send FF 03 00 00 00 01 91 D4",
        "119769..125770 602 pumps",
        "125770 close",
        "125770 log Error - Receive 127.0.0.1:5001: Connection timed out",
        "125770 status 1 \"Error - Receive 127.0.0.1:5001: Connection timed out\"",
        "125770 status 3 \"20\"",
        "125770 status 5 \"NoCon/NoRx/Error:-1/19/0\"",
        "125770 pump",
        "126020 pump",
    };
    EXPECT_EQ(trace.piece("request 20"), twentieth);
    const LinkTrace::Lines after = {
        "126020 connect",
        "126020..126070 6 pumps",
        "126070 send FF 03 00 00 00 01 91 D4",
        "126070..126075 2 pumps",
        "126075 status 3 \"21\"",
        "126075 status 5 \"NoCon/NoRx/Error:-1/20/0\"",
        "126075 pump",
        "126325 recovered",
        "126325 pump",
    };
    EXPECT_EQ(trace.piece("request 21"), after);
}

} // namespace
