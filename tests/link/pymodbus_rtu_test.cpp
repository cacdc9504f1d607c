// Our Modbus master against pymodbus: the request frames it builds, and an RTU server on the other end of
// a socat pseudo-terminal pair.
#include "link/modbus.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/scripted_serial.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace hvn;
using hvn::test::ScriptedSerial;

namespace {

const QString PeerScript = QStringLiteral(HVN_SOURCE_DIR "/tests/support/pymodbus_rtu_server.py");

QByteArray bytesOf(const std::uint8_t *data, int n) {
    return QByteArray(reinterpret_cast<const char *>(data), n);
}

struct RequestCase {
    std::uint8_t slave;
    std::uint8_t function;
    std::uint16_t address; // from 1, as the register maps count
    std::uint16_t value;
};

// pymodbus counts addresses from 0 and takes a coil state rather than the 0xFF00 word.
QString peerCase(const RequestCase &c) {
    const int address = (c.address + 0xFFFF) & 0xFFFF;
    const int value = c.function == 5 ? (c.value == 0xFF00 ? 1 : 0) : c.value;
    return QStringLiteral("%1:%2:%3:%4").arg(c.slave).arg(c.function).arg(address).arg(value);
}

TEST(PymodbusRtu, RequestFramesMatchWhatPymodbusBuilds) {
    const RequestCase cases[] = {
        {1, 3, 1, 1},         {2, 4, 40963, 1},        {17, 1, 1, 16},    {1, 1, 24649, 1},
        {247, 5, 11, 0xFF00}, {1, 5, 100, 0x0000},     {1, 6, 1, 0x1234}, {1, 6, 0, 0xBEEF},
        {3, 3, 800, 125},     {254, 6, 48173, 0x8001}, {9, 4, 65535, 2},
    };
    QStringList args{PeerScript, QStringLiteral("frames")};
    for (const RequestCase &c : cases)
        args << peerCase(c);
    QProcess peer;
    peer.start(QStringLiteral(HVN_PYTHON), args);
    ASSERT_TRUE(peer.waitForFinished(30000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    const QList<QByteArray> expected = peer.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(expected.size(), static_cast<int>(std::size(cases)));

    VirtualClock clock;
    ScopedClock useClock(clock);
    auto serial = std::make_shared<ScriptedSerial>();
    Modbus m(serial);
    ASSERT_EQ(m.OpenSerial(QStringLiteral("/dev/ttyScripted0")), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const RequestCase &c = cases[i];
        m.CurrentSlaveId = c.slave;
        ASSERT_EQ(m.Request(c.address, c.value, c.function), 0);
        EXPECT_EQ(serial->Writes.back().bytes.toHex().toUpper(), expected[static_cast<int>(i)].trimmed())
            << peerCase(c).toStdString();
    }
}

// A pseudo-terminal pair from socat with pymodbus serving slave 1 on one end.
class PymodbusRtuPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ours = dir.filePath(QStringLiteral("ours"));
        theirs = dir.filePath(QStringLiteral("theirs"));
        socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + ours,
                                              QStringLiteral("pty,raw,echo=0,link=") + theirs});
        ASSERT_TRUE(socat.waitForStarted(5000));
        const QDeadlineTimer deadline(5000);
        while (!(QFileInfo::exists(ours) && QFileInfo::exists(theirs)) && !deadline.hasExpired())
            QThread::msleep(10);
        ASSERT_TRUE(QFileInfo::exists(ours) && QFileInfo::exists(theirs));

        peer.start(QStringLiteral(HVN_PYTHON), {PeerScript, QStringLiteral("serve"), theirs});
        ASSERT_TRUE(peer.waitForStarted(5000));
        while (!peer.readAllStandardOutput().contains("ready")) {
            ASSERT_TRUE(peer.waitForReadyRead(20000)) << peer.readAllStandardError().toStdString();
        }

        ASSERT_EQ(m.OpenSerial(ours), 0);
        m.SetBaudCode(3);
        m.CurrentSlaveId = 1;
    }

    void TearDown() override {
        m.Port.Close();
        if (peer.state() != QProcess::NotRunning) {
            peer.closeWriteChannel(); // the peer ends when its input closes
            if (!peer.waitForFinished(5000))
                peer.kill();
            peer.waitForFinished(2000);
        }
        if (socat.state() != QProcess::NotRunning) {
            socat.terminate();
            if (!socat.waitForFinished(3000))
                socat.kill();
            socat.waitForFinished(2000);
        }
    }

    QByteArray reply() const { return bytesOf(m.ResponseBuffer.data(), m.ResponseLength); }
    QByteArray request() const { return bytesOf(m.Port.TxFrame.data(), m.TxLength); }

    // One request, asked again (at most three times) while no reply comes: a busy machine may hold the
    // peer past the reply wait. Whatever came, it is the reply to this request, never a late one.
    void exchange(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t function) {
        for (int tries = 0; tries < 3; ++tries) {
            ASSERT_EQ(m.Request(address, countOrValue, function), 0);
            if (m.ResponseLength > 0)
                return;
        }
    }

    // The values the peer holds (see the script): holding i = 0x1000 + 3i, input i = 0xA000 + 7i,
    // coil i on when i is a multiple of 3; addresses here count from 1.
    static std::uint16_t holding(int address) {
        return static_cast<std::uint16_t>(0x1000 + 3 * (address - 1));
    }
    static std::uint16_t input(int address) { return static_cast<std::uint16_t>(0xA000 + 7 * (address - 1)); }

    QTemporaryDir dir;
    QString ours;
    QString theirs;
    QProcess socat;
    QProcess peer;
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    Modbus m;
};

TEST_F(PymodbusRtuPeer, RegisterReadsReturnThePeersValues) {
    struct Case {
        std::uint8_t function;
        std::uint16_t address;
        std::uint16_t count;
    };
    const Case cases[] = {{3, 1, 10}, {4, 6, 3}, {3, 90, 1}, {4, 1, 100}};
    for (const Case &c : cases) {
        exchange(c.address, c.count, c.function);
        ASSERT_TRUE(m.ReplyOk(c.function)) << int(c.function) << " at " << c.address;
        EXPECT_EQ(m.ResponseLength, 2 * c.count + 5);
        EXPECT_EQ(m.ResponseBuffer[0], 1);
        EXPECT_EQ(m.ResponseBuffer[2], 2 * c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(m.Word(i), c.function == 3 ? holding(c.address + i) : input(c.address + i));
    }
    EXPECT_EQ(m.ErrorCount, 0);
}

TEST_F(PymodbusRtuPeer, WritesAreEchoedAndReadBack) {
    // Function 6, then read the register back.
    exchange(21, 0xBEEF, 6);
    ASSERT_TRUE(m.ReplyOk(6));
    EXPECT_EQ(reply(), request()) << "a single write is echoed";
    exchange(21, 1, 3);
    ASSERT_TRUE(m.ReplyOk(3));
    EXPECT_EQ(m.Word(0), 0xBEEF);

    // Function 5: coil 2 on, coil 1 off; coils 1..10 were on at 1, 4, 7, 10.
    struct Write {
        std::uint16_t coil;
        std::uint16_t value;
    };
    for (const Write &w : {Write{2, 0xFF00}, Write{1, 0x0000}}) {
        exchange(w.coil, w.value, 5);
        ASSERT_TRUE(m.ReplyOk(5));
        EXPECT_EQ(reply(), request());
    }
    exchange(1, 10, 1);
    ASSERT_TRUE(m.ReplyOk(1));
    EXPECT_EQ(m.ResponseLength, 2 + 5) << "packed: two bytes for ten coils";
    EXPECT_EQ(m.ResponseBuffer[2], 2);
    EXPECT_EQ(m.ResponseBuffer[3], 0x4A); // coils 2, 4, 7 of the first eight
    EXPECT_EQ(m.ResponseBuffer[4], 0x02); // coil 10
}

TEST_F(PymodbusRtuPeer, ExceptionAndSilenceAreTold) {
    exchange(201, 1, 3);
    EXPECT_EQ(m.ResponseValid, 1);
    EXPECT_EQ(reply().left(3), QByteArray("\x01\x83\x02", 3)) << "illegal data address";
    EXPECT_FALSE(m.ReplyOk(3));

    m.CurrentSlaveId = 2;
    const int missed = m.NoReplyCount;
    ASSERT_EQ(m.Request(1, 1, 3), 0);
    EXPECT_EQ(m.ResponseLength, 0);
    EXPECT_EQ(m.NoReplyCount - missed, 1);

    m.CurrentSlaveId = 1;
    exchange(1, 1, 3);
    EXPECT_TRUE(m.ReplyOk(3)) << "the line serves the peer again";
    EXPECT_EQ(m.FailureCount, 0);
}

} // namespace
