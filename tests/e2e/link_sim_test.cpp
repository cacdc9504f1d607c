// The program's Modbus master against the simulated inverter chain over a pseudo-terminal, over
// 127.0.0.1 and through the radio modem. Real time: every wait here is a wait of the link itself.
#include "link/crc16.h"
#include "link/modbus.h"
#include "sim/sim_server.h"
#include "tests/support/recording_link_host.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

using namespace hvn;
using namespace hvn::sim;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Computes the Modbus CRC-16 over the whole frame and appends it low byte first, then high byte,
// so the result matches the byte order the master sends and expects.
Bytes withCrc(Bytes f) {
    const std::uint16_t crc = Crc16Modbus(f.data(), static_cast<int>(f.size()));
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

// Builds the six-byte frame shared by reads and single writes: ID, function, address high and low,
// value or count high and low, then the CRC. For example, frame(1, 3, 99, 2) gives 01 03 00 63 00
// 02 followed by two CRC bytes.
Bytes frame(int id, int function, int wireAddress, int value) {
    return withCrc({static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(function),
                    static_cast<std::uint8_t>(wireAddress >> 8),
                    static_cast<std::uint8_t>(wireAddress & 0xFF), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF)});
}

// Renders bytes as uppercase two-digit hex separated by single spaces, so {0x01, 0x8D} becomes "01
// 8D" and an empty vector becomes "". Failure messages then show whole frames in a form that is
// easy to compare.
std::string hex(const Bytes &b) {
    std::string s;
    for (const std::uint8_t x : b) {
        static const char digits[] = "0123456789ABCDEF";
        // A separator is added before every byte except the first, because s is empty only before
        // the first byte.
        s += s.empty() ? "" : " ";
        s += digits[x >> 4];
        s += digits[x & 0x0F];
    }
    return s;
}

// Copies the first ResponseLength bytes of the master's response buffer. A negative length is
// clamped to zero, which gives an empty reply instead of an invalid range.
Bytes reply(const Modbus &m) {
    return Bytes(m.ResponseBuffer.begin(), m.ResponseBuffer.begin() + std::max(0, m.ResponseLength));
}

// Keeps log order, so back() of the result is the latest entry for that channel and direction.
std::vector<LogEntry> select(const std::vector<LogEntry> &log, Channel ch, Direction dir) {
    std::vector<LogEntry> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [&](const LogEntry &e) { return e.Chan == ch && e.Dir == dir; });
    return out;
}

// Counts only Event entries whose text matches exactly, so "baud 19200" never matches "baud 4800".
int countEvents(const std::vector<LogEntry> &log, Channel ch, const std::string &text) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const LogEntry &e) {
        return e.Chan == ch && e.Dir == Direction::Event && e.Text == text;
    }));
}

// Takes a snapshot of the master's counters so a test can compare them before and after a single
// request.
struct Counters {
    int tx, noReply, error, failure, noConnection;
    static Counters of(const Modbus &m) {
        return {m.TxCount, m.NoReplyCount, m.ErrorCount, m.FailureCount, m.NoConnectionCount};
    }
};

// Fixture for these tests: a chain of two simulated devices, a server that exposes the chain over
// serial, TCP or radio, and a Modbus master that reports stale and recovery marks, status slots
// and log lines to a recording host.
class LinkSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // The scan test later reports the second and third arguments of each device as its baud
        // code and device type.
        SimDevice first(1, 3, 0x00010001);
        first.Holding[100] = 0x1234;
        first.Holding[101] = 0x5678;
        first.Holding[200] = 0;
        // Register numbers are one above the wire address throughout, so input register 40995 is
        // requested at wire address 40994.
        first.Input[40995] = 0x0A0B;
        first.Input[40963] = 0x0102;
        // Packed least significant bit first, these eight coils give 1 + 4 + 8 + 128 = 0x8D. The
        // first three alone give 1 + 4 = 0x05, the data bytes the function cases expect.
        const bool coils[] = {true, false, true, true, false, false, false, true};
        for (int i = 0; i < 8; ++i) {
            first.Coils[static_cast<std::uint16_t>(24649 + i)] = coils[i];
        }
        // The radio test expects these values to show up as "RSSI: -71" and "SNR: 5" in host
        // status slots 9 and 10.
        first.Rssi = -71;
        first.Snr = 5;
        Chain.addDevice(first);
        SimDevice second(2, 2, 0x00020002);
        second.Holding[100] = 0x2222;
        Chain.addDevice(second);
        // Without the host, the stale marks, recovery marks, status texts and error log lines that
        // the tests check would have nowhere to be recorded.
        Bus.setHost(&Host);
    }
    // Closes the master's serial port and its sockets before the server stops.
    void TearDown() override {
        Bus.Port.Close();
        Bus.Client.CloseAll();
        Server.stop();
    }

    // Opens the pseudo-terminal in the temporary directory with the port at code 3 (38400 baud).
    // Device 2 is recorded at code 2, so any talk with it at the port's speed fails until the port
    // is reopened.
    void startSerial() {
        ServerOptions o;
        o.Serial = true;
        o.SerialLink = Dir.filePath("rs485").toStdString();
        std::string error;
        ASSERT_TRUE(Server.start(o, error)) << error;
        ASSERT_EQ(Bus.OpenSerial(QString::fromStdString(o.SerialLink)), 0);
        Bus.SetBaudCode(3);
        Bus.BaudCodeById[1] = 3;
        Bus.BaudCodeById[2] = 2;
        Bus.CurrentSlaveId = 1;
    }
    // The master is given the port the server reports, and it addresses the module's own slave ID
    // instead of a device on the chain.
    void startTcp() {
        ServerOptions o;
        o.Tcp = true;
        std::string error;
        ASSERT_TRUE(Server.start(o, error)) << error;
        Bus.Client.Startup();
        Bus.TransportMode = TransportTcp;
        Bus.TcpHost = QStringLiteral("127.0.0.1");
        Bus.TcpPort = QString::number(Server.tcpPort());
        Bus.CurrentSlaveId = SimChain::ModuleSlaveId;
        Bus.NoConnectionCount = -1;
    }
    // The modem starts on the fallback frequency. The radio test expects SetRadioFrequency(9289)
    // to produce a main frequency of 928900000.
    void startRadio() {
        ServerOptions o;
        o.Radio = true;
        o.RadioLink = Dir.filePath("radio").toStdString();
        std::string error;
        ASSERT_TRUE(Server.start(o, error)) << error;
        ASSERT_EQ(Bus.OpenSerial(QString::fromStdString(o.RadioLink)), 0);
        Bus.TransportMode = TransportRadio;
        Bus.SetBaudCode(3);
        Bus.RadioFallbackFrequency = 900000000;
        Bus.InitRadioModem();
        Bus.SetRadioFrequency(9289);
        Bus.CurrentSlaveId = 1;
    }
    // Waits until the simulator has sent everything it had scheduled (a late or slow reply); the limit only
    // keeps a stuck server from hanging the test, a busy machine may take long.
    void settle() {
        // Polls every 5 ms and stops after 30 s at most.
        QElapsedTimer t;
        t.start();
        while (Server.pendingOutput() > 0 && t.elapsed() < 30000) {
            QThread::msleep(5);
        }
    }
    // Sets the slave ID, reads holding register 100, and checks the value seeded for that device.
    // The chain of conditions short-circuits, so a failed request is never followed by reading
    // Word(0).
    bool goodRead(int id = 1) {
        Bus.CurrentSlaveId = static_cast<std::uint8_t>(id);
        return Bus.Request(100, 1, 3) == 0 && Bus.ReplyOk(3) && Bus.Word(0) == (id == 1 ? 0x1234 : 0x2222);
    }

    QTemporaryDir Dir;
    SimChain Chain;
    SimServer Server{Chain};
    Modbus Bus;
    test::RecordingLinkHost Host;
};

// For reads, countOrValue is the register or coil count; for writes, it is the value to write
// (0xFF00 switches a coil on). address is a register number, one above the wire address used in
// request.
struct FunctionCase {
    const char *name;
    std::uint16_t address;
    std::uint16_t countOrValue;
    std::uint8_t function;
    Bytes request; // as it must go out, built by hand
    Bytes answer;  // the device's reply, built by hand
};

// The expected frames carry the given ID, so one table serves both serial (ID 1) and TCP (ID 255).
// Single writes expect their own request echoed back as the answer.
std::vector<FunctionCase> functionCases(int id) {
    const auto i = static_cast<std::uint8_t>(id);
    return {
        {"read two holding registers", 100, 2, 3, frame(id, 3, 99, 2),
         withCrc({i, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78})},
        {"read an input register", 40995, 1, 4, frame(id, 4, 40994, 1), withCrc({i, 0x04, 0x02, 0x0A, 0x0B})},
        {"read eight coils", 24649, 8, 1, frame(id, 1, 24648, 8), withCrc({i, 0x01, 0x01, 0x8D})},
        {"read three coils, packed", 24649, 3, 1, frame(id, 1, 24648, 3), withCrc({i, 0x01, 0x01, 0x05})},
        {"switch a coil on", 24650, 0xFF00, 5, frame(id, 5, 24649, 0xFF00), frame(id, 5, 24649, 0xFF00)},
        {"write a register", 200, 0xBEEF, 6, frame(id, 6, 199, 0xBEEF), frame(id, 6, 199, 0xBEEF)},
    };
}

} // namespace

// Checks each function both ways: the simulator's latest received frame must equal the hand-built
// request, and the master's reply must equal the hand-built answer.
TEST_F(LinkSimTest, SerialRequestsOfEveryFunctionReachTheDevice) {
    startSerial();
    int sent = 0;
    for (const FunctionCase &c : functionCases(1)) {
        ASSERT_EQ(Bus.Request(c.address, c.countOrValue, c.function), 0) << c.name;
        ++sent;
        EXPECT_TRUE(Bus.ReplyOk(c.function)) << c.name;
        EXPECT_EQ(hex(reply(Bus)), hex(c.answer)) << c.name;
        const auto rx = select(Chain.log().entries(), Channel::Serial, Direction::Rx);
        ASSERT_FALSE(rx.empty());
        EXPECT_EQ(hex(rx.back().Bytes), hex(c.request)) << c.name;
    }
    // The two writes must have changed the device's state, not just drawn an echo.
    EXPECT_EQ(Chain.coil(1, 24650), true);
    EXPECT_EQ(Chain.holding(1, 200), 0xBEEF);
    const Counters after = Counters::of(Bus);
    // Each of the six requests counts one transmission, and none of them may count as a failure of
    // any kind.
    EXPECT_EQ(after.tx, sent);
    EXPECT_EQ(after.noReply + after.error + after.failure, 0);
}

// The fault silences device 1 for ten transactions. Request still returns 0 for each one, and only
// the tenth marks values as stale.
TEST_F(LinkSimTest, TenthTransactionWithoutReplyMarksValuesStale) {
    startSerial();
    Chain.addFault({FaultKind::NoReply, 1, 10, 0, 0});
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(Bus.Request(100, 1, 3), 0);
        EXPECT_EQ(Host.StaleMarks, i == 10 ? 1 : 0) << "transaction " << i;
    }
    EXPECT_EQ(Bus.FailureCount, 10);
    // The "unset" default shows up only if slot 0 was never written, so this checks that the
    // status text was written and left empty.
    EXPECT_EQ(Host.Status.value(0, QStringLiteral("unset")), QString());
    EXPECT_EQ(Host.RecoveryMarks, 0);
    // The first good reply marks recovery once and resets the failure count to zero.
    EXPECT_TRUE(goodRead());
    EXPECT_EQ(Host.RecoveryMarks, 1);
    EXPECT_EQ(Bus.FailureCount, 0);
}

// Nineteen failures leave the port open. The twentieth closes it and reopens it at the speed
// recorded for the current device.
TEST_F(LinkSimTest, TwentiethFailureReopensThePortAtTheSpeedRecordedForTheDevice) {
    startSerial();
    // Device 2 answers only at 19200 baud (code 2, as recorded), while the port runs at 38400.
    Bus.CurrentSlaveId = 2;
    for (int i = 1; i <= 19; ++i) {
        ASSERT_EQ(Bus.Request(100, 1, 3), 0);
        ASSERT_EQ(Bus.ResponseLength, 0);
    }
    EXPECT_EQ(countEvents(Chain.log().entries(), Channel::Serial, "port closed"), 0);
    // Entries logged before the twentieth request are skipped, so only its own traffic and the
    // reopening that follows are checked.
    const std::size_t logged = Chain.log().entries().size();
    ASSERT_EQ(Bus.Request(100, 1, 3), 0);
    EXPECT_EQ(Bus.FailureCount, 20);
    // The reopening may finish after Request returns, so the test waits up to 10 s for the new
    // speed to be logged.
    ASSERT_TRUE(Chain.log().waitFor(
        [](const std::vector<LogEntry> &log) { return countEvents(log, Channel::Serial, "baud 19200") == 1; },
        10000));
    const auto all = Chain.log().entries();
    const std::vector<LogEntry> tail(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end());
    // The simulator samples the speed: on a busy machine it may also see the 4800 baud a port opens at.
    std::vector<std::string> events;
    for (const LogEntry &e : tail) {
        if (e.Dir == Direction::Event && e.Text == "baud 4800")
            continue;
        // Events keep their text, and frames are reduced to their direction name. The expected
        // sequence is the twentieth request received, then close, open, and the new speed.
        events.push_back(e.Dir == Direction::Event ? e.Text : std::string(directionName(e.Dir)));
    }
    const std::vector<std::string> expected = {"rx", "port closed", "port opened", "baud 19200"};
    EXPECT_EQ(events, expected);
    // The server sees the port at code 2, the speed recorded for device 2, and a read from device
    // 2 then succeeds.
    EXPECT_EQ(Server.serialBaudCode(), 2);
    EXPECT_TRUE(goodRead(2));
    EXPECT_EQ(Bus.FailureCount, 0);
}

TEST_F(LinkSimTest, ScanFindsEveryDeviceAtItsOwnSpeed) {
    startSerial();
    Bus.ScanFirstId = 1;
    Bus.ScanLastId = 3;
    // Indexed by ID 0 to 3: devices 1 and 2 must be found with their own codes and types, while
    // IDs 0 and 3 stay at zero.
    const int found[] = {0, 1, 2, 0};
    const int codes[] = {0, 3, 2, 0};
    const std::int32_t types[] = {0, 0x00010001, 0x00020002, 0};
    // A simulator descheduled past a probe's wait costs that probe its reply, so a busy machine may need
    // another scan; what a scan finds is never wrong, and a few scans find everything.
    bool whole = false;
    for (int scan = 0; scan < 5 && !whole; ++scan) {
        EXPECT_EQ(Bus.ScanDevices(), 1);
        whole = true;
        // whole stays true only if every ID matches, including the two that must not be found. A
        // partial scan only triggers another pass.
        for (int id = 0; id <= 3; ++id) {
            const auto i = static_cast<std::size_t>(id);
            whole = whole && Bus.FoundIds[i] == found[id];
            // An ID a scan missed is left for the next pass, but anything a scan does report must
            // be correct.
            if (Bus.FoundIds[i] == 0)
                continue;
            EXPECT_EQ(Bus.FoundIds[i], found[id]) << id;
            EXPECT_EQ(Bus.BaudCodeById[i], codes[id]) << id;
            EXPECT_EQ(Bus.DeviceTypeById[i], types[id]) << id;
        }
        EXPECT_EQ(Server.serialBaudCode(), 3) << "the scan ends at 38400 baud";
    }
    EXPECT_TRUE(whole);
    // Every ID is probed with the presence frame, the first at the lowest speed.
    const auto rx = select(Chain.log().entries(), Channel::Serial, Direction::Rx);
    ASSERT_GE(rx.size(), 9u);
    EXPECT_EQ(hex(rx.front().Bytes), "01 00 FF FF 01 00 00 7E");
}

// Over TCP every frame carries ID 255. The write lands on device 1 behind the module, and a single
// accepted connection shows that one socket serves the whole series.
TEST_F(LinkSimTest, TcpRequestsOfEveryFunctionReachTheDeviceBehindTheModule) {
    startTcp();
    for (const FunctionCase &c : functionCases(255)) {
        ASSERT_EQ(Bus.Request(c.address, c.countOrValue, c.function), 0) << c.name;
        EXPECT_TRUE(Bus.ReplyOk(c.function)) << c.name;
        EXPECT_EQ(hex(reply(Bus)), hex(c.answer)) << c.name;
        const auto rx = select(Chain.log().entries(), Channel::Tcp, Direction::Rx);
        ASSERT_FALSE(rx.empty());
        EXPECT_EQ(hex(rx.back().Bytes), hex(c.request)) << c.name;
    }
    EXPECT_EQ(Chain.holding(1, 200), 0xBEEF);
    EXPECT_EQ(countEvents(Chain.log().entries(), Channel::Tcp, "connection 1 accepted"), 1);
}

// The counter a fault is expected to advance: none, no-reply, or error.
enum Moved { None, NoReply, Error };
using K = FaultKind;

// valid is the expected ResponseValid flag, and usable is the expected ReplyOk result for the
// faulty reply.
struct FaultCase {
    const char *name;
    Fault fault;
    bool valid;
    bool usable;
    Moved moved;
};

// Each fault behind the Wi-Fi module (slave 0 there: the module answers for them all). The module's 6 s
// receive limit leaves load no say in any outcome; the serial line's faults, whose outcomes hang on
// milliseconds, run on virtual time in the link tests, as does a cut-short reply over TCP.
const FaultCase tcpFaultCases[] = {
    {"bad CRC", {K::BadCrc, 0, 1, 0, 0}, false, false, Error},
    // The reply's ID is not tested over TCP.
    {"another slave's ID", {K::WrongSlaveId, 0, 1, 0, 0}, true, true, None},
    {"exception reply", {K::ExceptionReply, 0, 1, 4, 0}, true, false, None},
    {"leading 0x00", {K::LeadingByte, 0, 1, 0x00, 0}, false, false, Error},
    {"trailing bytes", {K::TrailingBytes, 0, 1, 2, 0}, false, false, Error},
    // The rest of a reply that comes in pieces is awaited within the receive limit.
    {"in pieces", {K::SplitReply, 0, 1, 2, 100}, true, true, None},
    {"no reply: the 6 s receive limit", {K::NoReply, 0, 1, 0, 0}, false, false, NoReply},
};

// The first good request opens the connection. Every fault is then followed by a clean read, so no
// fault's effect spills into the next case.
TEST_F(LinkSimTest, TcpFaultsGiveTheirOutcomeAndTheNextRequestSucceeds) {
    const std::uint8_t slave = SimChain::ModuleSlaveId;
    startTcp();
    Bus.CurrentSlaveId = slave;
    ASSERT_EQ(Bus.Request(100, 1, 3), 0);
    ASSERT_TRUE(Bus.ReplyOk(3));
    for (const FaultCase &c : tcpFaultCases) {
        SCOPED_TRACE(c.name);
        Bus.CurrentSlaveId = slave;
        Chain.addFault(c.fault);
        const Counters before = Counters::of(Bus);
        ASSERT_EQ(Bus.Request(100, 1, 3), 0);
        // A reply can be valid but unusable; the exception reply is the case in this table.
        EXPECT_EQ(Bus.ResponseValid == 1, c.valid);
        EXPECT_EQ(Bus.ReplyOk(3), c.usable);
        if (c.fault.Kind == FaultKind::ExceptionReply) {
            EXPECT_EQ(hex(reply(Bus)), hex(withCrc({slave, 0x83, static_cast<std::uint8_t>(c.fault.Value)})));
        }
        const Counters after = Counters::of(Bus);
        EXPECT_EQ(after.tx, before.tx + 1);
        EXPECT_EQ(after.noReply - before.noReply, c.moved == NoReply ? 1 : 0);
        EXPECT_EQ(after.error - before.error, c.moved == Error ? 1 : 0);
        EXPECT_EQ(after.noConnection, before.noConnection);
        // The failure count rises by one on no reply, resets to zero on any valid reply, and stays
        // the same on an invalid one.
        EXPECT_EQ(after.failure, c.moved == NoReply ? before.failure + 1 : (c.valid ? 0 : before.failure));
        // Waiting for the simulator's scheduled output to drain keeps late bytes, such as the
        // second piece of a split reply, out of the follow-up read.
        settle();
        Bus.CurrentSlaveId = slave;
        EXPECT_TRUE(Bus.Request(100, 1, 3) == 0 && Bus.ReplyOk(3) && Bus.Word(0) == 0x1234)
            << "after the fault";
    }
    // Each fault applies to one transaction and is then used up.
    EXPECT_TRUE(Chain.faults().empty());
}

// A dropped connection counts as no reply and as a failure, not as a failed connection. The next
// request opens connection 2 without logging an error.
TEST_F(LinkSimTest, TcpDroppedConnectionIsBuiltAgainByTheNextRequest) {
    startTcp();
    Bus.CurrentSlaveId = SimChain::ModuleSlaveId;
    ASSERT_EQ(Bus.Request(100, 1, 3), 0);
    ASSERT_TRUE(Bus.ReplyOk(3));
    Chain.addFault({FaultKind::DropConnection, 0, 1, 0, 0});
    const Counters before = Counters::of(Bus);
    ASSERT_EQ(Bus.Request(100, 1, 3), 0);
    EXPECT_EQ(Bus.ResponseLength, 0);
    EXPECT_EQ(Bus.NoReplyCount, before.noReply + 1);
    EXPECT_EQ(Bus.FailureCount, before.failure + 1);
    // The end of the stream closes the slot's socket: the next request connects again and is answered.
    ASSERT_EQ(Bus.Request(100, 1, 3), 0);
    EXPECT_TRUE(Bus.ReplyOk(3) && Bus.Word(0) == 0x1234);
    EXPECT_EQ(Bus.NoConnectionCount, before.noConnection);
    EXPECT_TRUE(Host.Log.filter(QStringLiteral("Error - ")).isEmpty()) << Host.Log.join('|').toStdString();
    const auto log = Chain.log().entries();
    EXPECT_EQ(countEvents(log, Channel::Tcp, "connection 1 dropped"), 1);
    EXPECT_EQ(countEvents(log, Channel::Tcp, "connection 2 accepted"), 1);
}

// A request with no reply on the main frequency is repeated on the fallback frequency. Only that
// last exchange is judged, so the no-reply count stays zero.
TEST_F(LinkSimTest, RadioRequestWithoutReplyIsRepeatedOnTheFallbackFrequency) {
    startRadio();
    // After initialisation the modem sits on the fallback frequency; a valid reply moves it to the main one.
    ASSERT_EQ(Bus.Request(40963, 1, 4), 0);
    ASSERT_TRUE(Bus.ReplyOk(4));
    EXPECT_EQ(Bus.ModemFrequency, 928900000);
    EXPECT_EQ(Server.radioFrequency(), 928900000);

    const std::size_t logged = Chain.log().entries().size();
    Chain.addFault({FaultKind::NoReply, 1, 1, 0, 0});
    ASSERT_EQ(Bus.Request(40963, 1, 4), 0);
    EXPECT_TRUE(Bus.ReplyOk(4));
    EXPECT_EQ(Bus.Word(0), 0x0102);
    EXPECT_EQ(Bus.NoReplyCount, 0) << "only the last exchange is judged";
    EXPECT_EQ(Host.Status.value(9), QStringLiteral("RSSI: -71"));
    EXPECT_EQ(Host.Status.value(10), QStringLiteral("SNR: 5"));

    const auto all = Chain.log().entries();
    std::vector<std::string> story;
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(logged); it != all.end(); ++it) {
        if (it->Chan == Channel::Air) {
            story.push_back(std::string("air ") + directionName(it->Dir));
        } else if (it->Dir == Direction::Event) {
            story.push_back(it->Text);
        }
    }
    // The request is heard on the main frequency but gets no answer. The modem moves to the
    // fallback, the request is heard again and answered there, and the modem returns to the main
    // frequency.
    const std::vector<std::string> expected = {"air rx", "freq 900000000", "air rx", "air tx",
                                               "freq 928900000"};
    EXPECT_EQ(story, expected);
    const auto air = select(all, Channel::Air, Direction::Rx);
    ASSERT_FALSE(air.empty());
    // The last frame heard on the air is the repeated request, still at wire address 40962 for
    // input register 40963.
    EXPECT_EQ(hex(air.back().Bytes), hex(frame(1, 4, 40962, 1)));
}
