#pragma once
// A procedure run against the helvarion-sim program on a pseudo-terminal: the image loaded from a HEX file
// the test writes, the master on the simulator's line; the flashes the simulated bootloaders wrote.
#include "link/modbus.h"
#include "tests/support/recording_link_host.h"
#include "tests/upgrade/image_files.h"
#include "tests/upgrade/sim_program.h"
#include "upgrade/device_procedure.h"

#include <gtest/gtest.h>

namespace hvn::test {

struct BootSimRun {
    static constexpr std::uint32_t Start = 0x08000000;

    ~BootSimRun() { Master.Port.Close(); }

    QString path(const QString &name) const { return Program.path(name); }
    QByteArray flash(int id) const { return ReadFile(path(QStringLiteral("flash%1.bin").arg(id))); }
    QString simLog() const { return QString::fromLatin1(ReadFile(path("frames.log"))); }

    // `bytes` bytes of pattern from Start, then the meta block (128-byte blocks at 38400 baud), loaded.
    void writeImage(int bytes, std::uint32_t seed) {
        MetaFields meta;
        meta.StartAddress = Start;
        meta.StopAddress = Start + static_cast<std::uint32_t>(bytes);
        meta.BlockSize = 128;
        meta.BaudRate = 38400;
        HexWriter w(Extended::Linear04, false);
        w.data(Start, Pattern(bytes, seed), 16);
        w.data(meta.StopAddress, MetaBlockBytes(meta, false), 16);
        HexPath = path("image.hex");
        ASSERT_TRUE(WriteFile(HexPath, w.finish()));
        ASSERT_EQ(Tool.LoadHexFile(HexPath, Grid, ImageLogs()), 0);
        Tool.Meta.Delay = 100;
    }

    // The simulator on this chain of `devices` devices, the master on its line.
    void startSim(const QByteArray &chain, int devices) {
        const QString started = Program.start(chain, {"--pty", path("line")});
        ASSERT_TRUE(started.contains(QStringLiteral("devices %1").arg(devices))) << started.toStdString();
        Master.setHost(&Host);
        ASSERT_EQ(Master.OpenSerial(path("line")), 0);
        Tool.Port = Master.Port;
        Tool.Link = &Master;
    }

    // srec_cat's reading of the first `bytes` bytes from Start, gaps as 0xFF.
    QByteArray srecCat(int bytes) const {
        return SrecCatImage(HexPath, Start, Start + static_cast<std::uint32_t>(bytes), 0xFF);
    }

    SimProgram Program;
    QString HexPath;
    Modbus Master;
    RecordingLinkHost Host;
    upgradeTool Tool;
    HexGridModel Grid;
    VectorLineSink Log;
    UpgradeView View;
};

} // namespace hvn::test
