// The simulator on its real transports: pseudo-terminals for the serial line and the radio modem, and
// 127.0.0.1 for the Wi-Fi module.
#include "line_ends.h"
#include "sim/sim_server.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace hvn::sim;
using simtest::Bytes;
using simtest::hex;
using simtest::PtyEnd;
using simtest::request;
using simtest::TcpEnd;
using simtest::withCrc;

namespace {

// True when the log holds an event on channel ch whose text is exactly text.
bool hasEvent(const std::vector<LogEntry> &log, Channel ch, const std::string &text) {
    return std::any_of(log.begin(), log.end(), [&](const LogEntry &e) {
        return e.Chan == ch && e.Dir == Direction::Event && e.Text == text;
    });
}

// Returns the frames sent on ch, in log order.
std::vector<LogEntry> sent(const SimChain &chain, Channel ch) {
    std::vector<LogEntry> out;
    for (const LogEntry &e : chain.log().entries()) {
        if (e.Chan == ch && e.Dir == Direction::Tx) {
            out.push_back(e);
        }
    }
    return out;
}

class SimServerTest : public ::testing::Test {
protected:
    // Device 1 has baud code 3 and device 2 has code 2, and the serial test shows them answering
    // at 38400 and 19200. Device 2's Rssi and Snr end the radio report.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SimDevice first(1, 3, 0x00010001);
        first.Holding[100] = 0x1111;
        Chain.addDevice(first);
        SimDevice second(2, 2, 0x00020002);
        second.Holding[100] = 0x2222;
        second.Input[40963] = 0x0A0B;
        second.Rssi = -71;
        second.Snr = 5;
        Chain.addDevice(second);
    }
    // A failed ASSERT here ends only this helper, not the calling test.
    void start(ServerOptions o) {
        std::string error;
        ASSERT_TRUE(Server.start(o, error)) << error;
    }
    std::string path(const char *name) const { return Dir.filePath(name).toStdString(); }

    QTemporaryDir Dir;
    SimChain Chain;
    SimServer Server{Chain};
};

} // namespace

TEST_F(SimServerTest, SerialLineAnswersOnlyDevicesAtTheSpeedTheProgramSet) {
    ServerOptions o;
    o.Serial = true;
    o.SerialLink = path("rs485");
    start(o);
    char target[256] = {};
    // The link created at SerialLink must point to the pseudo-terminal the server reports.
    ASSERT_GT(readlink(o.SerialLink.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), Server.serialPath());

    {
        PtyEnd line(o.SerialLink, B38400);
        ASSERT_TRUE(line.ok());
        struct Step {
            speed_t speed;
            int id;
            Bytes reply;
        };
        // At each speed only the device whose baud code matches answers. For the silent steps, 150
        // ms is long enough to see that nothing came.
        const Step steps[] = {
            {B38400, 1, withCrc({0x01, 0x03, 0x02, 0x11, 0x11})},
            {B38400, 2, {}},
            {B19200, 2, withCrc({0x02, 0x03, 0x02, 0x22, 0x22})},
            {B19200, 1, {}},
        };
        for (const Step &s : steps) {
            line.setSpeed(s.speed);
            ASSERT_TRUE(line.send(request(s.id, 3, 100, 1)));
            EXPECT_EQ(hex(line.receive(7, s.reply.empty() ? 150 : 1000)), hex(s.reply)) << "ID " << s.id;
        }
        // The server keeps the code of the last speed the program set, which is 2 after 19200.
        EXPECT_EQ(Server.serialBaudCode(), 2);
    }
    // Closing the pseudo-terminal when the block ends logs "port closed". waitFor allows up to
    // 1000 ms for all three events.
    EXPECT_TRUE(Chain.log().waitFor(
        [](const std::vector<LogEntry> &log) {
            return hasEvent(log, Channel::Serial, "port opened") &&
                   hasEvent(log, Channel::Serial, "baud 19200") &&
                   hasEvent(log, Channel::Serial, "port closed");
        },
        1000));
    Server.stop();
    struct stat st {};
    EXPECT_NE(lstat(o.SerialLink.c_str(), &st), 0) << "the link is removed at stop";
}

TEST_F(SimServerTest, TimedFaultsShowInTheLogTimes) {
    ServerOptions o;
    o.Serial = true;
    start(o);
    PtyEnd line(Server.serialPath());
    ASSERT_TRUE(line.ok());
    const Bytes good = withCrc({0x01, 0x03, 0x02, 0x11, 0x11});

    // With this split fault on device 1, the reader still gets the whole reply, but the log shows
    // three sends, each at least 30 ms after the one before.
    Chain.addFault({FaultKind::SplitReply, 1, 1, 3, 40});
    line.send(request(1, 3, 100, 1));
    EXPECT_EQ(hex(line.receive(7, 1000)), hex(good));
    const auto pieces = sent(Chain, Channel::Serial);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_GE(pieces[1].Ms - pieces[0].Ms, 30);
    EXPECT_GE(pieces[2].Ms - pieces[1].Ms, 30);

    Chain.log().clear();
    // Clearing the log first leaves only this request's two entries. The late reply must not
    // arrive within 60 ms, yet must arrive whole, and its logged send is at least 120 ms after the
    // received request.
    Chain.addFault({FaultKind::LateReply, 1, 1, 120, 0});
    line.send(request(1, 3, 100, 1));
    EXPECT_TRUE(line.receive(7, 60).empty());
    EXPECT_EQ(hex(line.receive(7, 1000)), hex(good));
    const auto entries = Chain.log().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_GE(entries[1].Ms - entries[0].Ms, 120);
}

TEST_F(SimServerTest, SerialLineDropsAFrameWithNoiseInItAndAnswersTheNextWholeOne) {
    ServerOptions o;
    o.Serial = true;
    start(o);
    PtyEnd line(Server.serialPath());
    // Two noise bytes and a request sent in one write form a single frame with junk at its front,
    // and that frame is dropped.
    Bytes noisy = {0x00, 0xFF};
    const Bytes q = request(1, 3, 100, 1);
    noisy.insert(noisy.end(), q.begin(), q.end());
    line.send(noisy);
    EXPECT_TRUE(Chain.log().waitFor(
        [](const std::vector<LogEntry> &log) {
            return !log.empty() && log.back().Text == "dropped: bytes before a frame";
        },
        1000));
    // Only 5 of the request's 8 bytes are sent, followed by silence, so the frame is dropped as
    // incomplete.
    line.send(Bytes(q.begin(), q.begin() + 5));
    EXPECT_TRUE(Chain.log().waitFor(
        [](const std::vector<LogEntry> &log) {
            return !log.empty() && log.back().Text == "dropped: incomplete";
        },
        1000));
    line.send(q);
    EXPECT_EQ(hex(line.receive(7, 1000)), hex(withCrc({0x01, 0x03, 0x02, 0x11, 0x11})));
    const auto entries = Chain.log().entries();
    // Only the last, whole request is answered.
    EXPECT_EQ(
        std::count_if(entries.begin(), entries.end(),
                      [](const LogEntry &e) { return e.Chan == Channel::Serial && e.Dir == Direction::Tx; }),
        1)
        << "only the whole frame is answered";
}

TEST_F(SimServerTest, WifiModuleAnswersForSlave255AndCanDropTheConnection) {
    ServerOptions o;
    o.Tcp = true;
    start(o);
    ASSERT_GT(Server.tcpPort(), 0);
    {
        TcpEnd module(Server.tcpPort());
        ASSERT_TRUE(module.ok());
        // Slave 255 reaches device 1.
        module.send(request(255, 3, 100, 1));
        EXPECT_EQ(hex(module.receive(7, 1000)), hex(withCrc({0xFF, 0x03, 0x02, 0x11, 0x11})));
        // The device at its own ID, whatever its baud code (a meter behind the module).
        module.send(request(2, 3, 100, 1));
        EXPECT_EQ(hex(module.receive(7, 1000)), hex(withCrc({0x02, 0x03, 0x02, 0x22, 0x22})));

        // The fault drops the connection instead of replying. The log names it connection 1, the
        // only connection opened so far.
        Chain.addFault({FaultKind::DropConnection, 0, 1, 0, 0});
        module.send(request(255, 3, 100, 1));
        EXPECT_TRUE(module.receive(7, 1000).empty());
        EXPECT_TRUE(module.peerClosed());
    }
    EXPECT_TRUE(hasEvent(Chain.log().entries(), Channel::Tcp, "connection 1 dropped"));
    // A new connection works after the drop. The function 6 reply echoes the request, and the
    // write lands on device 1.
    TcpEnd again(Server.tcpPort());
    again.send(request(255, 6, 100, 0x0102));
    EXPECT_EQ(hex(again.receive(8, 1000)), hex(request(255, 6, 100, 0x0102)));
    EXPECT_EQ(Chain.holding(1, 100), 0x0102);
}

TEST_F(SimServerTest, RadioModemRelaysTheRequestAndReportsTheReply) {
    ServerOptions o;
    o.Radio = true;
    o.RadioLink = path("radio");
    start(o);
    PtyEnd modem(o.RadioLink);
    ASSERT_TRUE(modem.ok());

    // Each accepted command is answered with "Ok", 2 characters, and an unknown one with "Error",
    // 5 characters.
    modem.send(std::string("rf set_freq 900000000"));
    EXPECT_EQ(modem.receiveText(2, 500), "Ok");
    EXPECT_EQ(Server.radioFrequency(), 900000000);
    for (const char *setting : {"rf set_sync 51", "rf set_sf 9", "rf set_bw 250", "rf set_pwr 15"}) {
        modem.send(std::string(setting));
        EXPECT_EQ(modem.receiveText(2, 500), "Ok") << setting;
    }
    modem.send(std::string("rf bogus"));
    EXPECT_EQ(modem.receiveText(5, 500), "Error");

    // The worked example's radio frame: slave 2, function 4, address 40963, count 1, 900 MHz.
    modem.send(std::string("rf tx 0204A002000135A4E900FF0A06"));
    EXPECT_EQ(modem.receiveText(2, 500), "Ok");
    // While rx_con is on, the relayed reply is reported as "radio_rx", followed by the reply's hex
    // and then device 2's Rssi and Snr.
    modem.send(std::string("rf rx_con on"));
    EXPECT_EQ(modem.receiveText(2, 500), "Ok");
    const Bytes reply = withCrc({0x02, 0x04, 0x02, 0x0A, 0x0B});
    // hex() separates bytes with spaces, but the report has none.
    const std::string report = "radio_rx " + [&] {
        std::string h = hex(reply);
        h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
        return h;
    }() + " -71 5";
    EXPECT_EQ(modem.receiveText(report.size(), 900), report);
    modem.send(std::string("rf rx_con off"));
    EXPECT_EQ(modem.receiveText(2, 500), "Ok");

    const auto entries = Chain.log().entries();
    EXPECT_TRUE(hasEvent(entries, Channel::Radio, "freq 900000000"));
    // The Air channel logs the request the modem sent on, which must equal a plain read of device
    // 2.
    const auto air = std::find_if(entries.begin(), entries.end(), [](const LogEntry &e) {
        return e.Chan == Channel::Air && e.Dir == Direction::Rx;
    });
    ASSERT_NE(air, entries.end());
    EXPECT_EQ(hex(air->Bytes), hex(request(2, 4, 40963, 1)));

    // A reply later than the receive window is never reported, not even after the window closed.
    Chain.addFault({FaultKind::LateReply, 2, 1, 1000, 0});
    modem.send(std::string("rf tx 0204A002000135A4E900FF0A06"));
    EXPECT_EQ(modem.receiveText(2, 500), "Ok");
    modem.send(std::string("rf rx_con on"));
    EXPECT_EQ(modem.receiveText(2, 500), "Ok");
    EXPECT_EQ(modem.receiveText(64, 900), "");
    modem.send(std::string("rf rx_con off"));
    EXPECT_EQ(modem.receiveText(2, 500), "Ok");
    EXPECT_EQ(modem.receiveText(64, 400), "");
}
