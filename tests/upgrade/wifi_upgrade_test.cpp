// The Wi-Fi upgrade over 127.0.0.1 against the simulated module's TCP server: device 1 in its
// bootloader by TCP frames, every block acknowledged, reconnects after a drop, and the runs that fail.
#include "link/crc16.h"
#include "link/modbus.h"
#include "sim/bootloader.h"
#include "sim/sim_server.h"
#include "upgrade/wifi_upgrade.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace hvn;

namespace {

// With Rows and Width the image spans 12 * 128 = 1536 bytes from here, which is why the stop
// address below is 0x08000600.
constexpr std::uint32_t Start = 0x08000000;
constexpr int Rows = 12;
constexpr int Width = 128;

// Serves as both link host and upgrade view; lines appended to it are collected in Events so a
// test can look for link messages such as a failed connect.
class EventHost : public LinkHost, public UpgradeView {
public:
    void appendLogLine(const QString &text) override { Events << text; }
    QStringList Events;
};

class WifiUpgradeTest : public ::testing::Test {
protected:
    // Builds the image in memory as twelve 128-byte rows, each marked as numbered, so the mode
    // 0x20 length and CRC cover every byte.
    void SetUp() override {
        Image.Width = Width;
        for (int r = 0; r < Rows; ++r) {
            Image.Addresses.push_back(Start + static_cast<std::uint32_t>(r * Width));
            Image.Numbered.push_back(1);
            for (int i = 0; i < Width; ++i)
                Image.Bytes.push_back(static_cast<std::uint8_t>(r * 11 + i * 3 + 7));
        }
        HexInfo &m = Tool.Meta;
        m.ProductId = QStringLiteral("0x00012345");
        m.Processor = 1;
        m.StartAddress = QStringLiteral("0x08000000");
        m.StopAddress = QStringLiteral("0x08000600");
        m.BlockSize = Width;
        m.Length20 = Rows * Width;
        m.Crc20 = Crc16Modbus(Image.Bytes.data(), static_cast<int>(Image.Bytes.size()));
        // The master reports to Host, and the tool talks through the master.
        Master.setHost(&Host);
        Tool.Link = &Master;
    }

    void TearDown() override {
        // Client connections are closed before the server stops.
        Master.Client.CloseAll();
        Server.stop();
    }

    // Called once per test and before run: it adds device 1 with the given product ID and its
    // bootloader settings, then starts the TCP server on a port of the server's choosing.
    void start(std::uint32_t productId, void (*spoil)(sim::BootSettings &) = nullptr) {
        sim::SimDevice d(1, 3, productId);
        sim::BootSettings b;
        b.Version = 3;
        b.Sw[1] = {3, 7};
        b.SwAfter[1] = {4, 0};
        b.ProgressMs = 0;
        // spoil edits the settings before the device gets them, so its faults are in place from
        // the first frame.
        if (spoil)
            spoil(b);
        d.Boot = b;
        Chain.addDevice(std::move(d));
        // Attached after the device is added, so that device 1 has a bootloader.
        Boot = sim::addBootloaders(Chain);
        sim::ServerOptions o;
        o.Tcp = true;
        std::string error;
        ASSERT_TRUE(Server.start(o, error)) << error;
        Master.TcpHost = QStringLiteral("127.0.0.1");
        // The master connects to whatever port the server took.
        Master.TcpPort = QString::number(Server.tcpPort());
    }

    int run() { return WifiUpgrade(Tool, Image, Log, Host, 0.0).RunWifiUpgrade(); }

    // The frames device 1 received over TCP with this command.
    std::vector<std::vector<std::uint8_t>> received(int command = -1) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const sim::LogEntry &e : Chain.log().entries())
            if (e.Chan == sim::Channel::Tcp && e.Dir == sim::Direction::Rx && e.Bytes.size() > 5 &&
                (command < 0 || e.Bytes[5] == command))
                out.push_back(e.Bytes);
        return out;
    }

    QStringList lines() const { return QStringList(Log.Lines.begin(), Log.Lines.end()); }

    sim::SimChain Chain;
    sim::SimServer Server{Chain};
    std::shared_ptr<sim::Bootloaders> Boot;
    Modbus Master;
    EventHost Host;
    upgradeTool Tool;
    VectorLineSink Log;
    HexImage Image;
};

TEST_F(WifiUpgradeTest, TheFlashEqualsTheImageAndEveryBlockWasAcknowledged) {
    start(0x00012345);
    ASSERT_EQ(run(), 0) << lines().join('\n').toStdString();

    EXPECT_EQ(Boot->flash(1), Image.Bytes);
    EXPECT_EQ(Log.Lines.back(), "Upgrade Finish");
    const QStringList steps = lines().filter(QRegularExpression("^\\d\\. "));
    EXPECT_EQ(steps, QStringList({"1. Check PID", "2. Enter Bootloader Mode", "3. Processor Select",
                                  "4. Bank Select", "5. Programming Data", "6. Bank Close", "7. Done",
                                  "8. Internal Procedure"}));
    // 74565 is 0x00012345 written in decimal.
    EXPECT_TRUE(lines().contains("PID: 74565"));
    const auto blocks = received(0x20);
    // One frame per row means no block was resent.
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(Rows));
    for (const auto &f : blocks) {
        EXPECT_EQ(f[0], 1);
        EXPECT_EQ(f[1], 1) << "over TCP both address bytes carry the ID";
    }
    EXPECT_EQ(received(0x00).front()[1], 0) << "the product-ID read: ID, then 0";
    EXPECT_TRUE(Log.RedLines.empty()) << lines().join('\n').toStdString();
    // Once the internal procedure ends, the device has left its bootloader.
    EXPECT_FALSE(Boot->inBootloader(1));
}

TEST_F(WifiUpgradeTest, RepliesWithTheIdInBothBytesAreTakenToo) {
    start(0x00012345, [](sim::BootSettings &b) { b.ReplyIdTwice = true; });
    ASSERT_EQ(run(), 0) << lines().join('\n').toStdString();
    EXPECT_EQ(Boot->flash(1), Image.Bytes);
}

TEST_F(WifiUpgradeTest, ABlockLostToADroppedConnectionIsSentAgainAndTheRunCompletes) {
    // The connection drops after the fifth block.
    start(0x00012345, [](sim::BootSettings &b) { b.Faults.DropAfterBlock = 5; });
    ASSERT_EQ(run(), 0) << lines().join('\n').toStdString();

    EXPECT_EQ(Boot->flash(1), Image.Bytes);
    const auto blocks = received(0x20);
    // One block more than there are rows, so the lost block is the only resend.
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(Rows + 1));
    EXPECT_EQ(blocks[4], blocks[5]) << "the fifth block went out twice, in a row";
    EXPECT_EQ(lines().count("     ..."), 1);
    EXPECT_TRUE(Host.Events.filter("Could not connect").isEmpty());
}

TEST_F(WifiUpgradeTest, AcknowledgementsOfAnotherAddressFailEveryRun) {
    // 1000 wrong acknowledgements outlast all three runs.
    start(0x00012345, [](sim::BootSettings &b) { b.Faults.WrongAck = 1000; });
    for (int runNo = 1; runNo <= 3; ++runNo) {
        SCOPED_TRACE(runNo);
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(Log.Lines.back(), "5. Programming Data - Error");
    }
    EXPECT_EQ(lines().count("   ID1: Programming Error"), 9) << "three sends of the first block per run";
    EXPECT_EQ(received(0x20).size(), 9u);
    // No run gets as far as the bank close.
    EXPECT_EQ(received(0x13).size(), 0u);
    EXPECT_NE(Boot->flash(1), Image.Bytes);
}

TEST_F(WifiUpgradeTest, AnotherProductIdSendsOnlyTheProductIdRead) {
    start(0x00099999);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(lines().filter(QRegularExpression("^(1|P)")),
              QStringList({"1. Check PID", "PID: 629145", "PID don't match"}));
    for (const auto &f : received())
        EXPECT_EQ(f[5], 0x00);
    // One frame in all, the product-ID read.
    EXPECT_EQ(received().size(), 1u);
    // The tool keeps the ID the device reported, not the image's.
    EXPECT_EQ(Tool.ProductIds[1], 0x00099999);
}

} // namespace
