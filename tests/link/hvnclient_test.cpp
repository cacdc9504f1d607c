/*
 * Tests the TCP client, which keeps one socket per slot, and the Modbus master's TCP exchange
 * built on that client. The tests run first against a real loopback peer and then against a
 * scripted socket. A VirtualClock installed by ScopedClock drives every wait, so time-outs cost no
 * real time. Each test queues replies on the peer or script before making its requests, then reads
 * back the counters, the host's status fields and the log lines the master writes.
 */
#include "link/hvnclient.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/reply_cuts.h"
#include "tests/support/scripted_socket.h"

#include <QStringList>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace hvn;
using hvn::test::LoopbackPeer;
using hvn::test::RecordingLinkHost;

namespace {

// ReadRequest is the frame that Request(1, 1, 3) sends to slave 255, as ModbusOverTcp checks byte
// for byte. ReplySeven is a reply to it whose first word reads as 7.
const QByteArray ReadRequest = QByteArray::fromHex("FF030000000191D4");
const QByteArray ReplySeven = QByteArray::fromHex("FF03020007D052");

class ClientOverLoopback : public ::testing::Test {
protected:
    ClientOverLoopback() : Use(Clock) {
        // The hook is set in the body, after Peer is built. Without it the peer would never
        // accept, read or answer while the client blocks on the virtual clock.
        Clock.setPumpHook([this] { Peer.pump(); });
    }
    QString port() const { return QString::number(Peer.port()); }
    int send(int slot, const QByteArray &bytes) {
        return Client.Send(slot, reinterpret_cast<const std::uint8_t *>(bytes.constData()), bytes.size());
    }
    // Copies exactly ReceivedLength bytes, so the zero the client writes after the reply is left
    // out.
    QByteArray received() const {
        return QByteArray(reinterpret_cast<const char *>(Client.ReceiveBuffer.data()), Client.ReceivedLength);
    }

    VirtualClock Clock;
    ScopedClock Use;
    LoopbackPeer Peer;
    HvnClient Client;
};

} // namespace

// Connect takes only a numeric IPv4 host and a numeric port. A name, an IPv6 address, an empty
// host or a service name gives -1 and leaves the slot without a socket.
TEST(HvnClient, ConnectRefusesAnythingButANumericIPv4Address) {
    const struct {
        const char *host;
        const char *port;
    } cases[] = {
        {"", "5001"}, {"localhost", "5001"}, {"::1", "5001"}, {"127.0.0.1", "modbus"}, {"1.2.3", "x"}};
    for (const auto &c : cases) {
        HvnClient client;
        EXPECT_EQ(client.Connect(255, c.host, c.port), -1) << c.host << " " << c.port;
        EXPECT_FALSE(client.HasSocket(255)) << c.host;
    }
}

// Slot 255 is accepted elsewhere while 256 and -1 are refused. Outside the table Connect gives -1,
// and Send and Receive give 1, their failure value.
TEST(HvnClient, SlotsOutsideTheTableAreRefused) {
    HvnClient client;
    EXPECT_EQ(client.Connect(256, "127.0.0.1", "5001"), -1);
    EXPECT_EQ(client.Connect(-1, "127.0.0.1", "5001"), -1);
    const std::uint8_t byte = 0;
    EXPECT_EQ(client.Send(256, &byte, 1), 1);
    EXPECT_EQ(client.Receive(-1, 6), 1);
}

TEST_F(ClientOverLoopback, SendsTheBytesAndReceivesTheReplyWithAZeroAfterIt) {
    ASSERT_EQ(Client.Connect(255, "127.0.0.1", port()), 0);
    ASSERT_TRUE(Client.HasSocket(255));
    // The connected socket has Nagle's algorithm turned off, so short frames go out at once.
    int noDelay = 0;
    socklen_t len = sizeof noDelay;
    ::getsockopt(Client.Sockets[255], IPPROTO_TCP, TCP_NODELAY, &noDelay, &len);
    EXPECT_NE(noDelay, 0);

    const QByteArray reply = QByteArray::fromHex("FF030200075054");
    Peer.answer(reply);
    ASSERT_EQ(send(255, ReadRequest), 0);
    ASSERT_EQ(Client.Receive(255, 6), 0);
    ASSERT_EQ(Peer.Requests.size(), 1u);
    EXPECT_EQ(Peer.Requests[0], ReadRequest);
    EXPECT_EQ(received(), reply);
    // Receive writes a zero one past the last reply byte.
    EXPECT_EQ(Client.ReceiveBuffer[reply.size()], 0);
    EXPECT_TRUE(Client.HasSocket(255));
}

// The peer never answers, so Receive(255, 6) waits just over six virtual seconds, reports 1, keeps
// no bytes and closes the slot's socket.
TEST_F(ClientOverLoopback, ReceiveGivesUpAfterTheLimitAndEmptiesTheSlot) {
    ASSERT_EQ(Client.Connect(255, "127.0.0.1", port()), 0);
    Peer.staySilent();
    ASSERT_EQ(send(255, ReadRequest), 0);
    const qint64 start = Clock.nowMs();
    EXPECT_EQ(Client.Receive(255, 6), 1);
    EXPECT_GE(Clock.nowMs() - start, 6001);
    EXPECT_LT(Clock.nowMs() - start, 6100);
    EXPECT_EQ(Client.ReceivedLength, 0);
    EXPECT_FALSE(Client.HasSocket(255));
}

// A peer that closes makes the client see end of stream. Receive returns 0 at once with no bytes
// instead of waiting out the limit, and it empties the slot.
TEST_F(ClientOverLoopback, APeerThatClosesGivesAnEmptyReceiveAndEmptiesTheSlot) {
    ASSERT_EQ(Client.Connect(255, "127.0.0.1", port()), 0);
    Peer.closeConnection();
    ASSERT_EQ(send(255, ReadRequest), 0);
    EXPECT_EQ(Client.Receive(255, 6), 0);
    EXPECT_EQ(Client.ReceivedLength, 0);
    EXPECT_FALSE(Client.HasSocket(255)) << "a closed stream is no connection to send on";
    EXPECT_LT(Clock.nowMs(), 1000) << "end of stream is no time-out";

    // The slot can be connected again after that, which the second accepted connection shows.
    Peer.answer(ReplySeven);
    ASSERT_EQ(Client.Connect(255, "127.0.0.1", port()), 0);
    ASSERT_EQ(send(255, ReadRequest), 0);
    ASSERT_EQ(Client.Receive(255, 6), 0);
    EXPECT_EQ(received(), ReplySeven);
    EXPECT_EQ(Peer.Accepted, 2);
}

// Connect does not wait for the handshake, so a refused port shows up only at the first Send,
// which gives 1 and closes the slot.
TEST_F(ClientOverLoopback, ASendToAPortNobodyListensOnFailsAndEmptiesTheSlot) {
    const QString closedPort = port();
    Peer.stopListening();
    ASSERT_EQ(Client.Connect(255, "127.0.0.1", closedPort), 0) << "the connect is not awaited";
    EXPECT_EQ(send(255, ReadRequest), 1);
    EXPECT_FALSE(Client.HasSocket(255));
}

TEST_F(ClientOverLoopback, AConnectThatCannotCompleteIsAwaitedUpToTheLimit) {
    // A listener whose accept queue is full drops further handshakes, so that connect stays in progress.
    const int full = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(full, reinterpret_cast<sockaddr *>(&a), &len);
    const QString fullPort = QString::number(ntohs(a.sin_port));
    // A first client is connected and used so it takes the listener's queue, and the fixture's
    // client then queues behind it.
    HvnClient first;
    ASSERT_EQ(first.Connect(0, "127.0.0.1", fullPort), 0);
    ASSERT_EQ(first.Send(0, reinterpret_cast<const std::uint8_t *>(ReadRequest.constData()), 8), 0);

    ASSERT_EQ(Client.Connect(255, "127.0.0.1", fullPort), 0);
    const qint64 start = Clock.nowMs();
    // Send waits for the pending connect up to ConnectWaitSeconds, then gives 1 and empties the
    // slot.
    EXPECT_EQ(send(255, ReadRequest), 1);
    EXPECT_GE(Clock.nowMs() - start, Client.ConnectWaitSeconds * 1000);
    EXPECT_FALSE(Client.HasSocket(255));
    ::close(full);
}

// One Receive keeps at most 1023 bytes plus the trailing zero, so a 1500-byte reply takes two
// calls: 1023 bytes, then the remaining 477.
TEST_F(ClientOverLoopback, AReceiveTakesAtMost1023BytesAndLeavesTheRestForTheNext) {
    ASSERT_EQ(Client.Connect(255, "127.0.0.1", port()), 0);
    QByteArray big(1500, '\0');
    // The i % 251 pattern makes any misplaced or repeated chunk fail the comparisons.
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 251);
    Peer.answer(big);
    ASSERT_EQ(send(255, ReadRequest), 0);
    ASSERT_EQ(Client.Receive(255, 6), 0);
    EXPECT_EQ(Client.ReceivedLength, 1023);
    EXPECT_EQ(received(), big.left(1023));
    EXPECT_EQ(Client.ReceiveBuffer[1023], 0);
    ASSERT_EQ(Client.Receive(255, 6), 0);
    EXPECT_EQ(received(), big.mid(1023));
}

TEST_F(ClientOverLoopback, EachSlotHasItsOwnConnectionAndCloseAllEmptiesEverySlot) {
    ASSERT_EQ(Client.Connect(255, "127.0.0.1", port()), 0);
    ASSERT_EQ(Client.Connect(7, "127.0.0.1", port()), 0);
    // One pump lets the peer accept both pending connections before they are counted.
    Peer.pump();
    EXPECT_EQ(Peer.Accepted, 2);
    EXPECT_NE(Client.Sockets[255], Client.Sockets[7]);
    // CloseAll is checked against every slot in the table, not only the two that were used.
    Client.CloseAll();
    for (int slot = 0; slot < HvnClient::SlotCount; ++slot)
        EXPECT_FALSE(Client.HasSocket(slot)) << slot;
}

// The TCP exchange of the Modbus master against the loopback module.
namespace {

// Sets up the Modbus master in TCP mode, talking to the loopback peer. The current slave ID is
// also the client slot, so requests go through slot 255.
class ModbusOverTcp : public ::testing::Test {
protected:
    ModbusOverTcp() : Use(Clock) {
        Host.FrameLogShown = false;
        Clock.setPumpHook([this] { Peer.pump(); });
        M.setHost(&Host);
        M.TransportMode = TransportTcp;
        M.CurrentSlaveId = 255;
        // Starting at -1 means the first failed send brings the count to 0, and three failures end
        // at 2.
        M.NoConnectionCount = -1;
        M.TcpHost = QStringLiteral("127.0.0.1");
        M.TcpPort = QString::number(Peer.port());
    }
    // Runs one register read and gives the virtual time it took.
    qint64 readOne() {
        const qint64 start = Clock.nowMs();
        Result = M.Request(1, 1, 3);
        return Clock.nowMs() - start;
    }

    VirtualClock Clock;
    ScopedClock Use;
    LoopbackPeer Peer;
    RecordingLinkHost Host;
    Modbus M;
    int Result = -2;
};

} // namespace

// Two replies are queued but only two requests are made, so one reply is used per exchange over
// the same connection.
TEST_F(ModbusOverTcp, ARequestGoesOutAsAPlainRtuFrameAndEachExchangeEndsWith250ms) {
    Peer.answer(ReplySeven);
    Peer.answer(ReplySeven);
    const qint64 first = readOne();
    ASSERT_EQ(Result, 0);
    ASSERT_EQ(Peer.Requests.size(), 1u);
    EXPECT_EQ(Peer.Requests[0], ReadRequest);
    ASSERT_TRUE(M.ReplyOk(3));
    EXPECT_EQ(M.Word(0), 7);
    // 50 ms for the fresh connection, 250 ms after the exchange.
    EXPECT_GE(first, 300);
    EXPECT_LT(first, 320);

    // A kept connection skips the 50 ms connect wait, which leaves only the 250 ms pause.
    const qint64 second = readOne();
    ASSERT_EQ(Result, 0);
    EXPECT_TRUE(M.ReplyOk(3));
    EXPECT_GE(second, 250);
    EXPECT_LT(second, 270);
    EXPECT_EQ(Peer.Accepted, 1) << "the connection is kept";
    EXPECT_EQ(M.TxCount, 2);
    EXPECT_EQ(Host.Status[3], "2");
    EXPECT_EQ(Host.Status[5], "NoCon/NoRx/Error:-1/0/0");
    EXPECT_TRUE(Host.Log.isEmpty());
}

// The frame check looks at CRC and shape, whatever slave ID the reply carries. ResponseValid
// follows that check, and each failure adds one to ErrorCount. ReplyOk also needs a normal reply
// of the right size, so an exception reply is valid but not usable. None of these cases is a
// missing reply.
TEST_F(ModbusOverTcp, RepliesAreJudgedByCrcAndShapeButNotBySlaveId) {
    const struct {
        const char *reply;
        bool valid;
        bool usable;
    } cases[] = {
        {"0103020007F986", true, true},       // the module may answer with the device's own ID
        {"FF03020007D053", false, false},     // bad CRC
        {"FF03040007000855FB", false, false}, // good CRC, two registers where one was asked
        {"FF8302A101", true, false},          // exception reply
    };
    for (const auto &c : cases) {
        Peer.answer(QByteArray::fromHex(c.reply));
        const int errorsBefore = M.ErrorCount;
        readOne();
        ASSERT_EQ(Result, 0) << c.reply;
        EXPECT_EQ(M.ResponseValid, c.valid ? 1 : 0) << c.reply;
        EXPECT_EQ(M.ReplyOk(3), c.usable) << c.reply;
        EXPECT_EQ(M.ErrorCount - errorsBefore, c.valid ? 0 : 1) << c.reply;
        EXPECT_EQ(M.NoReplyCount, 0) << c.reply;
    }
}

// With nobody listening, every connect is refused at the send. Each exchange still returns 0, logs
// the refusal and leaves the slot empty.
TEST_F(ModbusOverTcp, FailedSendsCountAsNoConnectionAndAsMissingReplies) {
    Peer.stopListening();
    // Status field 5 lags the missing-reply count: after the third failure it shows 2 for NoRx
    // while NoReplyCount is 3, whereas NoCon already matches NoConnectionCount.
    const char *shown[] = {"NoCon/NoRx/Error:0/0/0", "NoCon/NoRx/Error:1/1/0", "NoCon/NoRx/Error:2/2/0"};
    for (int i = 0; i < 3; ++i) {
        readOne();
        EXPECT_EQ(Result, 0);
        EXPECT_EQ(Host.Status[5], shown[i]);
        EXPECT_FALSE(M.Client.HasSocket(255));
    }
    const QString refused = "Error - Send 127.0.0.1:" + M.TcpPort + ": Connection refused";
    EXPECT_EQ(Host.Log, QStringList({refused, refused, refused}));
    EXPECT_EQ(Host.Status[1], refused);
    EXPECT_EQ(M.NoConnectionCount, 2);
    EXPECT_EQ(M.NoReplyCount, 3);
    EXPECT_EQ(M.FailureCount, 3);
    EXPECT_EQ(M.TxCount, 3);
}

// With no host the socket cannot be built, so Request gives 1 before anything is sent and only the
// build error is logged.
TEST_F(ModbusOverTcp, WithoutTheModuleAddressNoSocketIsBuiltAndTheTransactionFails) {
    M.TcpHost.clear();
    readOne();
    EXPECT_EQ(Result, 1);
    EXPECT_EQ(Host.Log, QStringList{"Error - Build Socket"});
    EXPECT_EQ(M.TxCount, 0);
    EXPECT_EQ(M.NoReplyCount, 0);
    EXPECT_EQ(M.FailureCount, 0);
}

// End of stream counts one missing reply. It is neither logged nor counted as a failed send, and
// it ends the wait at once.
TEST_F(ModbusOverTcp, AModuleThatDropsTheConnectionGivesNoReplyAndTheNextRequestConnectsAgain) {
    Peer.closeConnection();
    const qint64 took = readOne();
    EXPECT_EQ(Result, 0);
    EXPECT_EQ(M.ResponseLength, 0);
    EXPECT_EQ(M.NoReplyCount, 1);
    EXPECT_FALSE(M.Client.HasSocket(255)) << "the ended stream's socket is closed";
    EXPECT_LT(took, 1000) << "the end of the stream is seen at once";
    EXPECT_TRUE(Host.Log.isEmpty());

    Peer.answer(ReplySeven);
    readOne();
    EXPECT_TRUE(M.ReplyOk(3));
    EXPECT_EQ(M.NoConnectionCount, -1) << "no send failed";
    EXPECT_EQ(Peer.Accepted, 2);
}

// The module may end its sending side in the middle of a reply and keep reading: sends still succeed, so
// only the end of the stream shows that the connection is gone.
TEST_F(ModbusOverTcp, AModuleThatEndsItsSendingSideMidReplyAnswersAgainAtTheNextRequest) {
    Peer.answerThenShutWrite(ReplySeven.left(3));
    Peer.answer(ReplySeven);
    Peer.answer(ReplySeven);
    // The first exchange gets 3 of 7 bytes and then end of stream, so it is unusable and its
    // socket is closed. The next request connects again, which is why three requests need two
    // accepted connections.
    readOne();
    EXPECT_EQ(Result, 0);
    EXPECT_FALSE(M.ReplyOk(3));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        readOne();
        ASSERT_EQ(Result, 0);
        EXPECT_TRUE(M.ReplyOk(3));
        EXPECT_EQ(M.Word(0), 7);
    }
    EXPECT_EQ(Peer.Accepted, 2);
}

// Switching the current slave ID to 5 uses slot 5, which opens a second connection while the one
// on slot 255 stays open.
TEST_F(ModbusOverTcp, ADeviceAddressedByItsOwnIdGetsAConnectionOfItsOwn) {
    Peer.answer(ReplySeven);
    Peer.answer(QByteArray::fromHex("050302002AC85B"));
    readOne();
    M.CurrentSlaveId = 5;
    readOne();
    ASSERT_EQ(Peer.Requests.size(), 2u);
    EXPECT_EQ(Peer.Requests[1], QByteArray::fromHex("050300000001858E"));
    EXPECT_EQ(M.Word(0), 42);
    EXPECT_EQ(Peer.Accepted, 2);
    EXPECT_TRUE(M.Client.HasSocket(255));
    EXPECT_TRUE(M.Client.HasSocket(5));
}

// The TCP exchange on virtual time, through a scripted socket.
namespace {

using hvn::test::ScriptedSocket;

// Uses the same master setup, but the client's backend is a ScriptedSocket, so connects, sends and
// reply times are all recorded on virtual time. TcpPort is not set here, yet the logged address
// shows port 5001.
class ModbusOnScriptedSocket : public ::testing::Test {
protected:
    ModbusOnScriptedSocket() : Use(Clock), Socket(std::make_shared<ScriptedSocket>()) {
        M.Client.setBackend(Socket);
        Host.FrameLogShown = false;
        M.setHost(&Host);
        M.TransportMode = TransportTcp;
        M.CurrentSlaveId = 255;
        M.NoConnectionCount = -1;
        M.TcpHost = QStringLiteral("127.0.0.1");
    }
    qint64 request(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t function) {
        const qint64 start = Clock.nowMs();
        Result = M.Request(address, countOrValue, function);
        return Clock.nowMs() - start;
    }

    VirtualClock Clock;
    ScopedClock Use;
    std::shared_ptr<ScriptedSocket> Socket;
    RecordingLinkHost Host;
    Modbus M;
    int Result = -2;
};

const QString TimedOut = QStringLiteral("Error - Receive 127.0.0.1:5001: Connection timed out");

// Cuts a reply into pieces of the given leading sizes and the rest, one piece every 20 ms.
ScriptedSocket::Reply inPieces(const QByteArray &reply, const std::vector<int> &leading) {
    ScriptedSocket::Reply r;
    for (const QByteArray &piece : hvn::test::CutReply(reply, leading))
        r.pieces.push_back({20 * static_cast<int>(r.pieces.size()), piece});
    return r;
}

} // namespace

TEST_F(ModbusOnScriptedSocket, AnExchangeConnectsSendsAndEndsAsTheReplyArrives) {
    // The reply becomes readable 37 ms after the send.
    Socket->queueReply(ReplySeven, 37);
    const qint64 took = request(1, 1, 3);
    ASSERT_EQ(Result, 0);
    ASSERT_EQ(Socket->Sends.size(), 1u);
    EXPECT_EQ(Socket->Sends[0].bytes, ReadRequest);
    EXPECT_EQ(Socket->Sends[0].atMs, 50) << "50 ms after the fresh connection";
    EXPECT_TRUE(M.ReplyOk(3));
    EXPECT_EQ(M.Word(0), 7);
    EXPECT_EQ(took, 50 + 37 + 250) << "the wait ends when the reply is readable; the 250 ms pause follows";
    EXPECT_EQ(Socket->Connects, 1);
    EXPECT_TRUE(Host.Log.isEmpty());
}

// For each reply, every way of cutting it is tried. The wait must last until the length known from
// the bytes received so far is reached, and every result must be usable.
TEST_F(ModbusOnScriptedSocket, AReplySplitInPiecesIsWaitedForUntilItsLengthIsKnownAndReached) {
    const struct {
        std::uint16_t address;
        std::uint16_t countOrValue;
        std::uint8_t function;
        const char *reply;
    } requests[] = {
        {1, 1, 3, "FF03020007D052"},        // one register
        {1, 2, 3, "FF03040007000855FB"},    // two registers
        {1, 2, 4, "FF040400070008544C"},    // two input registers
        {1, 1, 1, "FF010101A1A0"},          // one coil
        {1, 16, 1, "FF010249022679"},       // sixteen coils, packed
        {1, 3, 1, "FF0103010001B990"},      // three coils, one byte each
        {7, 0xBEEF, 6, "FF060007BEEF1DF9"}, // a write, echoed
    };
    for (const auto &r : requests) {
        for (const auto &split : hvn::test::EveryCut(static_cast<int>(QByteArray::fromHex(r.reply).size()))) {
            const ScriptedSocket::Reply pieces = inPieces(QByteArray::fromHex(r.reply), split);
            SCOPED_TRACE(testing::Message()
                         << r.reply << " in " << pieces.pieces.size() << " pieces, the first "
                         << pieces.pieces.front().bytes.size() << " bytes");
            Socket->queueReply(pieces);
            request(r.address, r.countOrValue, r.function);
            ASSERT_EQ(Result, 0);
            // The time is measured from the send, so it comes to the last piece's delay plus the
            // 250 ms pause.
            const qint64 took = Clock.nowMs() - Socket->Sends.back().atMs;
            EXPECT_EQ(M.ResponseLength, QByteArray::fromHex(r.reply).size());
            EXPECT_TRUE(M.ReplyOk(r.function));
            EXPECT_EQ(took, pieces.pieces.back().delayMs + 250) << "the wait ends with the last piece";
        }
    }
    EXPECT_EQ(M.ErrorCount, 0);
    EXPECT_EQ(M.NoReplyCount, 0);
    // Every reply in the loop travels over the one connection made at the start.
    EXPECT_EQ(Socket->Connects, 1);
}

TEST_F(ModbusOnScriptedSocket, AReplyCutShortIsAnErrorAtTheCloseOrTheLimit) {
    const QByteArray reply = QByteArray::fromHex("FF03020007D052");
    const struct {
        const char *what;
        int closeAfterMs;
        qint64 took;
    } cases[] = {
        {"peer closes", 40, 40 + 250},
        {"peer goes silent", -1, 6000 + 250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with the slot closed, so the 50 ms connect wait is part of every total.
        M.Client.CloseAll();
        const int errorsBefore = M.ErrorCount;
        // Three of the seven bytes arrive by 20 ms. A close at 40 ms ends the wait there (50 + 40
        // + 250), while silence runs to the 6000 ms limit (50 + 6000 + 250). Either way the short
        // reply is kept with ResponseLength 3 and counts as one frame error.
        Socket->queueReply({{{0, reply.left(1)}, {20, reply.mid(1, 2)}}, c.closeAfterMs});
        const qint64 took = request(1, 1, 3);
        EXPECT_EQ(Result, 0);
        EXPECT_EQ(took, 50 + c.took);
        EXPECT_EQ(M.ResponseLength, 3);
        EXPECT_FALSE(M.ReplyOk(3));
        EXPECT_EQ(M.ErrorCount - errorsBefore, 1);
    }
}

// A module that never answers costs 50 ms for the connect, 6001 ms for the limit and 250 ms for
// the pause. The time-out is logged and shown in status field 1. It counts one missing reply and
// one failure but no frame error, and the socket is closed.
TEST_F(ModbusOnScriptedSocket, ASilentModuleCostsTheSixSecondLimitWithEventsRunningAndCountsOneMissingReply) {
    Socket->queueSilence();
    const qint64 took = request(1, 1, 3);
    EXPECT_EQ(Result, 0);
    EXPECT_EQ(took, 50 + 6001 + 250);
    // The wait pumps window events, at least one per 10 ms of the limit.
    EXPECT_GE(Clock.pumpCount(), 6001 / 10) << "window events run at least every 10 ms";
    EXPECT_EQ(Host.Log, QStringList{TimedOut});
    EXPECT_EQ(Host.Status[1], TimedOut);
    EXPECT_EQ(M.NoReplyCount, 1);
    EXPECT_EQ(M.FailureCount, 1);
    EXPECT_EQ(M.ErrorCount, 0);
    EXPECT_EQ(M.NoConnectionCount, -1);
    EXPECT_FALSE(M.Client.HasSocket(255));
    EXPECT_EQ(Socket->Closes, 1);

    // A success afterwards reconnects and resets FailureCount to 0.
    Socket->queueReply(ReplySeven);
    request(1, 1, 3);
    EXPECT_TRUE(M.ReplyOk(3));
    EXPECT_EQ(Socket->Connects, 2) << "the next request connects again";
    EXPECT_EQ(M.FailureCount, 0);
}

// A reply that reaches the socket after its exchange ended (the module passing one on twice, or late) is
// dropped before the next request goes out: the next read shows its own reply, never the earlier one.
TEST_F(ModbusOnScriptedSocket, AReplyThatArrivesAfterItsExchangeIsNeverTakenForTheNextOne) {
    const QByteArray replyNine = QByteArray::fromHex("FF030200095196");
    const QByteArray replyEight = QByteArray::fromHex("FF030200089056");
    // The first script delivers 7 at 37 ms, which ends that wait, and a stray 9 at 100 ms. The
    // second request must drop the 9 and read its own 8.
    Socket->queueReply({{{37, ReplySeven}, {100, replyNine}}, -1});
    Socket->queueReply(replyEight, 37);
    request(1, 1, 3);
    ASSERT_TRUE(M.ReplyOk(3));
    EXPECT_EQ(M.Word(0), 7);
    request(1, 1, 3);
    ASSERT_EQ(Result, 0);
    EXPECT_TRUE(M.ReplyOk(3));
    EXPECT_EQ(M.Word(0), 8) << "the earlier exchange's late reply was taken";
    EXPECT_EQ(M.ResponseLength, replyEight.size());
    EXPECT_EQ(Socket->Connects, 1);
}

// Tx and Rx frame lines are written only while the host shows the frame log, but the time-out line
// is written in both passes. The silent request's Tx line appears with no Rx line after it.
TEST_F(ModbusOnScriptedSocket, FrameLinesFollowThePanelHeightButErrorLinesAreAlwaysWritten) {
    for (bool shown : {true, false}) {
        Host.Log.clear();
        Host.FrameLogShown = shown;
        Socket->queueReply(ReplySeven);
        request(1, 1, 3);
        Socket->queueSilence();
        request(1, 1, 3);
        const QStringList frames{"Tx:8: FF 03 00 00 00 01 91 D4", "Rx:7: FF 03 02 00 07 D0 52",
                                 "Tx:8: FF 03 00 00 00 01 91 D4"};
        EXPECT_EQ(Host.Log, shown ? frames + QStringList{TimedOut} : QStringList{TimedOut});
    }
}
