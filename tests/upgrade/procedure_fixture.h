/*
 * Sets up the upgrade procedure against a simulated device chain on virtual time. The scripted
 * serial link records every frame written with its time, and sent() and blockAddresses() read
 * those frames back by command byte. RecordingUpgradeHost keeps every status text, progress value
 * and device-list cell, so tests can check them in order. SetUp fills the tool's metadata to match
 * the devices that device() creates. A test calls start() with its devices before running
 * procedure().
 */
#pragma once
// The upgrade procedure against the in-process simulated chain on virtual time: the port is a scripted
// serial port whose every frame the chain answers, the bootloaders read the same clock.
#include "link/crc16.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "sim/bootloader.h"
#include "tests/support/sim_serial_link.h"
#include "upgrade/device_procedure.h"

#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

namespace hvn::test {

// Every status text and progress value in order, and the device list's cells.
class RecordingUpgradeHost : public LinkHost, public UpgradeView {
public:
    // Texts are kept per panel in the order they were set.
    void setStatusText(int panel, const QString &text) override { Status[panel] << text; }
    void setProgress(int percent) override { Progress.push_back(percent); }
    void setDeviceCell(int id, int column, const QString &text) override { Cells[{id, column}] = text; }

    QMap<int, QStringList> Status;
    std::vector<int> Progress;
    QMap<QPair<int, int>, QString> Cells;
};

struct SentFrame {
    qint64 AtMs;
    QByteArray Bytes;
    // The command is byte 5 of the frame; sent() only calls this on frames longer than five bytes.
    int command() const { return static_cast<std::uint8_t>(Bytes.at(5)); }
    // Reads four bytes from at, least significant first.
    std::uint32_t word(int at) const {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(Bytes.at(at + i));
        return v;
    }
};

class ProcedureFixture : public ::testing::Test {
protected:
    static constexpr int Id = 3;
    static constexpr std::uint32_t Start = 0x08000000;

    // Members initialise in declaration order, so Chain and Link exist before Link and Master use
    // them.
    ProcedureFixture() : Link(Chain), Master(Link.Serial) {}

    void SetUp() override {
        Master.setHost(&Host);
        // The tool shares the master's port and link. The metadata mirrors device(): product
        // 0x00012345 and hardware 2.10.
        ASSERT_EQ(Master.Port.Open(QStringLiteral("line")), 0);
        Tool.Port = Master.Port;
        Tool.Link = &Master;
        Tool.Meta.ProductId = QStringLiteral("0x00012345");
        Tool.Meta.Processor = 1;
        Tool.Meta.HwMajor = 2;
        Tool.Meta.HwMinor = 10;
        Tool.Meta.BaudRate = 9600;
        Tool.Meta.Delay = 100;
        Tool.Meta.StartAddress = QStringLiteral("0x08000000");
        // 10 rows of 128 bytes make 1280 bytes, so the stop address is 0x08000500.
        setImage(10, 128);
    }

    // rows x width bytes from Start, every row numbered.
    void setImage(int rows, int width) {
        Image.clear();
        Image.Width = width;
        for (int r = 0; r < rows; ++r) {
            Image.Addresses.push_back(Start + static_cast<std::uint32_t>(r * width));
            Image.Numbered.push_back(1);
            for (int i = 0; i < width; ++i)
                Image.Bytes.push_back(static_cast<std::uint8_t>(r * 7 + i * 13 + 1));
        }
        Tool.Meta.BlockSize = width;
        Tool.Meta.StopAddress = QStringLiteral("0x%1").arg(Start + static_cast<std::uint32_t>(rows * width),
                                                           8, 16, QLatin1Char('0'));
        // Both length fields and both CRC fields describe the whole image, and the block size
        // equals the row width.
        Tool.Meta.Length10 = Tool.Meta.Length20 = rows * width;
        Tool.Meta.Crc10 = Tool.Meta.Crc20 =
            Crc16Modbus(Image.Bytes.data(), static_cast<int>(Image.Bytes.size()));
    }

    // A version-2 device with a bootloader at 9600 baud that fits the image; the application at 38400.
    static sim::SimDevice device(int id) {
        sim::SimDevice d(id, 3, 0x00012345);
        sim::BootSettings b;
        b.BaudCode = 1;
        b.Hw[1] = {2, 10};
        b.Sw[1] = {3, 7};
        d.Boot = b;
        return d;
    }

    // Adds the devices, starts their bootloaders and lists them in the tool as the device list would.
    void start(std::vector<sim::SimDevice> devices) {
        // The tool arrays are indexed by device ID. Each device is read before it is moved into
        // the chain.
        for (sim::SimDevice &d : devices) {
            const auto i = static_cast<std::size_t>(d.Id);
            Tool.DeviceIds[i] = static_cast<std::uint8_t>(d.Id);
            Tool.Selected[i] = 1;
            Tool.BaudCodes[i] = d.BaudCode;
            Tool.BootVersions[i] = d.Boot ? d.Boot->Version : 0;
            Tool.AppRunning[i] = 1;
            // Uses the bootloader's product ID when it has one, otherwise the device type.
            Tool.ProductIds[i] = d.Boot && d.Boot->ProductId ? static_cast<std::int32_t>(*d.Boot->ProductId)
                                                             : static_cast<std::int32_t>(d.DeviceType);
            if (d.Boot)
                Tool.HwVersions[i][1] = {d.Boot->Hw[1].Major, d.Boot->Hw[1].Minor};
            Chain.addDevice(std::move(d));
        }
        // Bootloaders are added only after every device is in the chain, and they read time from
        // appClock().
        Boot = sim::addBootloaders(Chain);
        Boot->setClock([] { return appClock().nowMs(); });
    }

    UpgradeProcedure procedure() { return UpgradeProcedure(Tool, Image, Log, Host); }

    std::vector<SentFrame> sent(int command = -1) const {
        std::vector<SentFrame> out;
        for (const auto &w : Link.Serial->Writes) {
            SentFrame f{w.atMs, w.bytes};
            // With no filter, every write is returned, including frames too short to have a
            // command byte.
            if (command < 0 || (f.Bytes.size() > 5 && f.command() == command))
                out.push_back(f);
        }
        return out;
    }

    // Gives the word at byte 6 of each frame with that command, 0x10 by default.
    std::vector<std::uint32_t> blockAddresses(int command = 0x10) const {
        std::vector<std::uint32_t> out;
        for (const SentFrame &f : sent(command))
            out.push_back(f.word(6));
        return out;
    }

    std::vector<std::uint8_t> imageBytes() const { return Image.Bytes; }

    QStringList redLines() const {
        QStringList out;
        // RedLines holds indexes into Lines.
        for (const int i : Log.RedLines)
            out << Log.Lines[static_cast<std::size_t>(i)];
        return out;
    }
    int linesWith(const QString &text) const {
        // Counts lines containing text anywhere, not only exact matches.
        return static_cast<int>(std::count_if(Log.Lines.begin(), Log.Lines.end(),
                                              [&](const QString &l) { return l.contains(text); }));
    }

    VirtualClock Clock;
    ScopedClock UseClock{Clock};
    sim::SimChain Chain;
    SimSerialLink Link;
    Modbus Master;
    RecordingUpgradeHost Host;
    upgradeTool Tool;
    VectorLineSink Log;
    HexImage Image;
    std::shared_ptr<sim::Bootloaders> Boot;
};

} // namespace hvn::test
