// The STX/ETX request of the earlier inverter line and the rules its replies are judged by.
#include "link/modbus.h"
#include "platform/clock.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"

#include <gtest/gtest.h>

using namespace hvn;
using hvn::test::fromHex;
using hvn::test::LoopbackPeer;
using hvn::test::RecordingLinkHost;
using hvn::test::ScriptedSerial;

namespace {

// Runs legacy requests over a ScriptedSerial port handed to the Modbus constructor. The port is
// opened here, and ID 1 is the default slave.
class LegacyOnSerial : public ::testing::Test {
protected:
    LegacyOnSerial() : Use(Clock), Serial(std::make_shared<ScriptedSerial>()), M(Serial) {
        Host.FrameLogShown = false;
        M.setHost(&Host);
        EXPECT_EQ(M.OpenSerial(QStringLiteral("/dev/ttyFAKE0")), 0);
        M.CurrentSlaveId = 1;
    }
    QByteArray response() const {
        return QByteArray(reinterpret_cast<const char *>(M.ResponseBuffer.data()), M.ResponseLength);
    }

    VirtualClock Clock;
    ScopedClock Use;
    std::shared_ptr<ScriptedSerial> Serial;
    RecordingLinkHost Host;
    Modbus M;
};

// Replies: STX, ACK, ID, L, L data bytes, CRC-16/ARC over ACK..data (low, high), ETX.
const char *const ValidThreeBytes = "020601031122333552"
                                    "03";
const char *const ValidEmpty = "020601"
                               "00E191"
                               "03";

// Each case pairs a reply with whether its frame check should pass, and both the serial test and
// the TCP test run through every case.
const struct {
    const char *name;
    const char *reply;
    bool valid;
} ReplyCases[] = {
    {"three data bytes", ValidThreeBytes, true},
    {"no data bytes", ValidEmpty, true},
    {"bad CRC",
     "020601031122333553"
     "03",
     false},
    {"no ETX at the end",
     "020601031122333552"
     "04",
     false},
    {"NAK instead of ACK",
     "021501001054"
     "03",
     false},
    {"no STX",
     "030601031122333552"
     "03",
     false},
    {"shorter than its length byte",
     "020601041122333552"
     "03",
     false},
    {"a byte after ETX",
     "020601031122333552"
     "0300",
     false},
};

} // namespace

// Each case gives the exact request frame for a slave ID, command and subcommand, and every frame
// is 9 bytes long.
TEST_F(LegacyOnSerial, TheRequestIsNineBytesWithItsArcChecksumBetweenStxAndEtx) {
    const struct {
        std::uint8_t id, command, subcommand;
        const char *frame;
    } cases[] = {
        {1, 0, 0, "0205010200006C3C03"},
        {1, 16, 1, "020501021001A03C03"},
        {0, 0, 0, "0205000200006DC003"}, // sent even to ID 0: the frame does not begin with a slave ID
    };
    for (const auto &c : cases) {
        Serial->Writes.clear();
        M.CurrentSlaveId = c.id;
        EXPECT_EQ(M.RequestLegacy(c.command, c.subcommand), 0);
        ASSERT_EQ(Serial->Writes.size(), 1u) << c.frame;
        EXPECT_EQ(Serial->Writes[0].bytes, fromHex(c.frame));
        EXPECT_EQ(M.TxLength, 9);
    }
}

// Every reply is kept whole in ResponseBuffer, valid or not. Only the frame check sets
// ResponseValid and ErrorCount, and CheckLegacyReply alone gives the same verdict.
TEST_F(LegacyOnSerial, RepliesCountOnlyWhenTheirFrameChecksOut) {
    for (const auto &c : ReplyCases) {
        const int errorsBefore = M.ErrorCount;
        Serial->queueReply(fromHex(c.reply), 20);
        ASSERT_EQ(M.RequestLegacy(0, 0), 0) << c.name;
        EXPECT_EQ(M.ResponseValid, c.valid ? 1 : 0) << c.name;
        EXPECT_EQ(response(), fromHex(c.reply)) << c.name;
        EXPECT_EQ(M.ErrorCount - errorsBefore, c.valid ? 0 : 1) << c.name;
        EXPECT_EQ(Modbus::CheckLegacyReply(M.ResponseBuffer.data(), M.ResponseLength), c.valid ? 1 : 0)
            << c.name;
    }
    EXPECT_EQ(M.NoReplyCount, 0);
}

TEST_F(LegacyOnSerial, TheWaitTakesTheWholeReplyOnceItsLengthByteHasCome) {
    // L = 20: 27 bytes, of which the first 12 come early; the request's own length (9) would end the wait
    // there.
    const QByteArray reply = fromHex("020601140102030405060708090A0B0C0D0E0F1011121314D82303");
    ASSERT_EQ(reply.size(), 27);
    // 12 bytes come at 10 ms and the other 15 at 100 ms. The wait has to outlast the second piece
    // yet end within 160 ms of the send.
    Serial->queueReply({{10, reply.left(12)}, {100, reply.mid(12)}});
    ASSERT_EQ(M.RequestLegacy(16, 0), 0);
    EXPECT_EQ(M.ResponseValid, 1);
    EXPECT_EQ(response(), reply);
    const qint64 sentAt = Serial->Writes.back().atMs;
    EXPECT_LT(Clock.nowMs() - sentAt, 160) << "the wait ends when the reply is complete";
}

TEST_F(LegacyOnSerial, ALongReplyGetsTheTimeItsBytesTakeOnTheLine) {
    // L = 200: 207 bytes coming at about one byte per millisecond, longer than the request's four steps.
    const QByteArray reply = fromHex(
        "020601C8030A11181F262D343B424950575E656C737A81888F969DA4ABB2B9C0C7CED5DCE3EAF1F8FF060D141B222930373E"
        "454C535A61686F767D848B9299A0A7AEB5BCC3CAD1D8DFE6EDF4FB020910171E252C333A41484F565D646B727980878E959C"
        "A3AAB1B8BFC6CDD4DBE2E9F0F7FE050C131A21282F363D444B525960676E757C838A91989FA6ADB4BBC2C9D0D7DEE5ECF3FA"
        "01080F161D242B323940474E555C636A71787F868D949BA2A9B0B7BEC5CCD3DAE1E8EFF6FD040B121920272E353C434A5158"
        "5F666D74690B03");
    ASSERT_EQ(reply.size(), 207);
    // The 207 bytes arrive as nine pieces of 23 at 10 + at ms, so the last piece comes at 194 ms.
    M.SetBaudCode(1);
    ScriptedSerial::Reply pieces;
    for (int at = 0; at < reply.size(); at += 23)
        pieces.push_back({10 + at, reply.mid(at, 23)});
    Serial->queueReply(pieces);
    ASSERT_EQ(M.RequestLegacy(16, 0), 0);
    EXPECT_EQ(M.ResponseValid, 1);
    EXPECT_EQ(response(), reply);
}

// In radio mode no legacy request is written. The earlier reply state is cleared and no counter
// moves, yet the result is 0.
TEST_F(LegacyOnSerial, NoLegacyRequestGoesOverTheRadio) {
    M.TransportMode = TransportRadio;
    M.Port.RadioText = QStringLiteral("rf tx 0204A002000135A4E900FF0A06");
    M.ResponseValid = 1;
    M.ResponseLength = 7;
    Serial->Writes.clear();
    EXPECT_EQ(M.RequestLegacy(0, 0), 0);
    EXPECT_TRUE(Serial->Writes.empty());
    EXPECT_EQ(M.ResponseValid, 0);
    EXPECT_EQ(M.ResponseLength, 0);
    EXPECT_EQ(M.TxCount, 0);
    EXPECT_EQ(M.NoReplyCount, 0);
}

// A failed write gives 1, whereas a bad reply still gives 0.
TEST_F(LegacyOnSerial, ARequestThatCannotBeWrittenFailsTheTransport) {
    Serial->FailWrite = true;
    EXPECT_EQ(M.RequestLegacy(0, 0), 1);
}

// The peer is told that requests are 9 bytes long, so it reads a whole legacy frame before
// answering. The same reply cases get the same verdicts over TCP as over serial.
TEST(LegacyOverTcp, TheModuleCarriesTheRequestAndTheReplyIsJudgedByItsFrame) {
    VirtualClock clock;
    ScopedClock use(clock);
    LoopbackPeer peer;
    peer.RequestLength = 9;
    clock.setPumpHook([&] { peer.pump(); });
    Modbus m;
    m.TransportMode = TransportTcp;
    m.CurrentSlaveId = 255;
    m.TcpHost = QStringLiteral("127.0.0.1");
    m.TcpPort = QString::number(peer.port());
    for (const auto &c : ReplyCases) {
        peer.answer(fromHex(c.reply));
        ASSERT_EQ(m.RequestLegacy(0, 0), 0) << c.name;
        EXPECT_EQ(m.ResponseValid, c.valid ? 1 : 0) << c.name;
    }
    ASSERT_FALSE(peer.Requests.empty());
    EXPECT_EQ(peer.Requests[0], fromHex("0205FF0200005DD403"));
}
