// The per-device procedure end to end: a HEX file loaded by the program, the helvarion-sim program on a
// pseudo-terminal with version-2 bootloaders that write their flash to files, the waits as in the field.
// The flash is compared with srec_cat's reading of the file. Faults, retries and lost blocks run on
// virtual time against the same bootloaders in process, where a busy machine cannot move them.
#include "tests/upgrade/boot_sim_run.h"
#include "upgrade/device_procedure.h"

#include <gtest/gtest.h>

using namespace hvn;
using namespace hvn::test;

namespace {

constexpr double WaitScale = 1.0;
constexpr int ImageBytes = 2500; // 20 rows of 128, the last one filled up

struct SimRun : BootSimRun {
    void writeImage() { BootSimRun::writeImage(ImageBytes, 5); }

    // Devices 1..n at 38400 baud, bootloaders at 38400; extra[i] adds chain lines to device i + 1.
    void startSim(int devices, const std::vector<QString> &extra) {
        QByteArray chain;
        for (int id = 1; id <= devices; ++id) {
            chain += QStringLiteral("[Device%1]\nId=%1\nBaudCode=3\nDeviceType=0x00012345\nBoot.Version=2\n"
                                    "Boot.BaudCode=3\nBoot.Hw.1=2.10\nBoot.Sw.1=3.7\nBoot.FlashFile=%2\n")
                         .arg(id)
                         .arg(path(QStringLiteral("flash%1.bin").arg(id)))
                         .toUtf8();
            if (static_cast<std::size_t>(id) <= extra.size())
                chain += extra[static_cast<std::size_t>(id - 1)].toUtf8() + "\n";
        }
        BootSimRun::startSim(chain, devices);
    }

    // What the device list learns through the bootloader: product ID, hardware version, boot version.
    void list(UpgradeProcedure &p, int id) {
        BootSession &s = p.Session;
        Master.SetBaudCode(3);
        const auto at = static_cast<std::size_t>(id);
        s.Build(BootFrame::Make(static_cast<std::uint16_t>(id), BootCommand::ReadProductId));
        ASSERT_EQ(s.ExchangeBoot(5, 200), 0);
        Tool.ProductIds[at] = s.Rx()[6] | s.Rx()[7] << 8 | s.Rx()[8] << 16 | s.Rx()[9] << 24;
        s.Build(BootFrame::Make(static_cast<std::uint16_t>(id), BootCommand::ReadHwVersion, {1}));
        ASSERT_EQ(s.ExchangeBoot(5, 200), 0);
        Tool.HwVersions[at][1] = {s.Rx()[8], s.Rx()[7]};
        s.Build(BootFrame::Make(static_cast<std::uint16_t>(id), BootCommand::QueryBootMode));
        ASSERT_EQ(s.ExchangeBoot(2, 200), 0);
        Tool.BootVersions[at] = s.Rx()[6];
        Tool.DeviceIds[at] = static_cast<std::uint8_t>(id);
        Tool.Selected[at] = 1;
        Tool.BaudCodes[at] = 3;
        Tool.AppRunning[at] = 1;
    }

    UpgradeProcedure procedure() { return UpgradeProcedure(Tool, Grid.image(), Log, View, WaitScale); }

    // srec_cat's reading of the image range, the last row filled up with 0xFF.
    QByteArray reference() const {
        const QByteArray peer = srecCat(ImageBytes);
        return peer + QByteArray(Tool.Meta.Length10 - peer.size(), '\xFF');
    }
};

TEST(UpgradeOnSimulator, ProgramsAFittingDeviceAndSendsNothingToOneThatDoesNotFit) {
    SimRun run;
    run.writeImage();
    run.startSim(2, {"", "Boot.Hw.1=2.11"});
    UpgradeProcedure p = run.procedure();
    for (int id = 1; id <= 2; ++id)
        run.list(p, id);
    ASSERT_EQ(run.reference().size(), 2560);

    EXPECT_EQ(p.RunDeviceProcedure(1), 0) << run.Log.Lines.back().toStdString();
    EXPECT_EQ(p.RunDeviceProcedure(2), 1);
    EXPECT_EQ(run.flash(1), run.reference());
    EXPECT_EQ(run.Tool.Programmed[1], 1);
    EXPECT_TRUE(run.flash(2).isEmpty());
    EXPECT_EQ(run.Tool.Selected[2], 1);
    // A step of device 1 that a busy machine made try again may have left a red line of its own.
    QStringList red;
    for (const int i : run.Log.RedLines)
        red << run.Log.Lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(red.filter("ID2"), QStringList{"ID2: HW Version  No Match"});
    EXPECT_FALSE(run.simLog().contains("serial rx 02 00 FF FF 08 05")) << "no EnterBoot1 to device 2";
}

} // namespace
