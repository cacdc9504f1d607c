// Our master in TCP mode against pymodbus serving RTU frames on 127.0.0.1: the frames we send must be what
// pymodbus decodes and encodes again, and the values we read must be those of its data store.
#include "link/modbus.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

using namespace hvn;

namespace {

class PymodbusTcpPeer : public ::testing::Test {
protected:
    // SetUp starts the Python peer, waits up to 10 s for it to start, and reads its first stdout
    // line, which must be "PORT n". The text after the five-character "PORT " prefix becomes the
    // master's TCP port unchanged. On failure, the assertion message carries the line and the
    // peer's stderr.
    void SetUp() override {
        Peer.setProgram(QStringLiteral(HVN_PYTHON));
        Peer.setArguments({QStringLiteral(HVN_SOURCE_DIR "/tests/support/pymodbus_tcp_server.py")});
        Peer.setProcessChannelMode(QProcess::SeparateChannels);
        Peer.start();
        ASSERT_TRUE(Peer.waitForStarted(10000)) << "cannot start " HVN_PYTHON;
        const QString first = nextLine();
        ASSERT_TRUE(first.startsWith("PORT "))
            << first.toStdString() << Peer.readAllStandardError().toStdString();
        M.TransportMode = TransportTcp;
        M.CurrentSlaveId = 255;
        // The counter starts at -1, and the test checks at the end that it is still -1. Any
        // connection failure during the cases therefore shows up as a changed count.
        M.NoConnectionCount = -1;
        M.TcpHost = QStringLiteral("127.0.0.1");
        M.TcpPort = first.mid(5);
    }
    // The master's client is closed first. Then the peer's stdin is closed, and the peer gets 5 s
    // to exit on its own before it is killed.
    void TearDown() override {
        M.Client.CloseAll();
        Peer.closeWriteChannel();
        if (!Peer.waitForFinished(5000)) {
            Peer.kill();
            Peer.waitForFinished(2000);
        }
    }
    // Returns an empty string when no full line arrives within 15 s of a wait. Callers then fail
    // on their prefix check instead of hanging.
    QString nextLine() {
        while (!Peer.canReadLine())
            if (!Peer.waitForReadyRead(15000))
                return {};
        return QString::fromLatin1(Peer.readLine()).trimmed();
    }
    // The peer's line of this kind for the request just made.
    QByteArray peerFrame(const char *kind) {
        // The peer prints lines of the form "KIND hexbytes". The hex after the first space is
        // decoded, so it can be compared byte for byte with our frames.
        const QString line = nextLine();
        EXPECT_TRUE(line.startsWith(QLatin1String(kind) + ' ')) << line.toStdString();
        return QByteArray::fromHex(line.section(' ', 1).toLatin1());
    }
    QByteArray sent() const {
        // Only the first TxLength bytes of the transmit frame belong to the request just made.
        return QByteArray(reinterpret_cast<const char *>(M.Port.TxFrame.data()), M.TxLength);
    }
    QByteArray reply() const {
        // Only the first ResponseLength bytes of the response buffer belong to the reply just
        // received.
        return QByteArray(reinterpret_cast<const char *>(M.ResponseBuffer.data()), M.ResponseLength);
    }

    QProcess Peer;
    Modbus M;
};

} // namespace

TEST_F(PymodbusTcpPeer, ReadsAndWritesOfEveryFunctionCodeMatchThePeer) {
    const struct {
        std::uint16_t address;
        std::uint16_t countOrValue;
        std::uint8_t function;
        QByteArray data; // reply bytes from byte 2 on, without the CRC
    } cases[] = {
        {1, 3, 3, QByteArray::fromHex("06100110021003")}, {5, 2, 4, QByteArray::fromHex("0420052006")},
        {1, 10, 1, QByteArray::fromHex("025501")},        {2, 0xFF00, 5, QByteArray::fromHex("0001FF00")},
        {1, 8, 1, QByteArray::fromHex("0157")},           {7, 0xBEEF, 6, QByteArray::fromHex("0006BEEF")},
        {7, 1, 3, QByteArray::fromHex("02BEEF")},         {40, 1, 3, QByteArray::fromHex("021028")},
    };
    // The peer prints RX, REQ and TX lines in that order for each request, so the three peerFrame
    // calls must keep this order.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << int(c.function) << " address " << c.address);
        ASSERT_EQ(M.Request(c.address, c.countOrValue, c.function), 0);
        EXPECT_EQ(peerFrame("RX"), sent());
        EXPECT_EQ(peerFrame("REQ"), sent()) << "pymodbus encodes the request it decoded the same way";
        EXPECT_EQ(peerFrame("TX"), reply());
        ASSERT_TRUE(M.ReplyOk(c.function));
        // mid(2, size - 4) drops the slave id and function byte at the front and the two CRC bytes
        // at the end. For example, the reply to a three-register read keeps the byte count 06 and
        // six data bytes.
        EXPECT_EQ(reply().mid(2, reply().size() - 4), c.data);
    }
    EXPECT_EQ(M.ErrorCount, 0);
    EXPECT_EQ(M.NoReplyCount, 0);
    EXPECT_EQ(M.NoConnectionCount, -1);
}
