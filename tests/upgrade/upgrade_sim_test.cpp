// The per-device procedure end to end: a HEX file loaded by the program, the helvarion-sim program on a
// pseudo-terminal with version-2 bootloaders that write their flash to files, every wait scaled down.
// The flash is compared with srec_cat's reading of the file.
#include "tests/upgrade/boot_sim_run.h"
#include "upgrade/device_procedure.h"

#include <gtest/gtest.h>

using namespace hvn;
using namespace hvn::test;

namespace {

constexpr double WaitScale = 0.3;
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

TEST(UpgradeOnSimulator, ProgramsEveryFittingDeviceAndSendsNothingToOneThatDoesNotFit) {
    SimRun run;
    run.writeImage();
    run.startSim(4, {"", "Boot.Hw.1=2.11"});
    UpgradeProcedure p = run.procedure();
    for (int id = 1; id <= 4; ++id)
        run.list(p, id);
    ASSERT_EQ(run.reference().size(), 2560);

    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ(p.RunDeviceProcedure(id), id == 2 ? 1 : 0) << id;
    for (const int id : {1, 3, 4}) {
        EXPECT_EQ(run.flash(id), run.reference()) << id;
        EXPECT_EQ(run.Tool.Programmed[id], 1);
    }
    EXPECT_TRUE(run.flash(2).isEmpty());
    EXPECT_EQ(run.Tool.Selected[2], 1);
    QStringList red;
    for (const int i : run.Log.RedLines)
        red << run.Log.Lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(red, QStringList{"ID2: HW Version  No Match"});
    EXPECT_FALSE(run.simLog().contains("serial rx 02 00 FF FF 08 05")) << "no EnterBoot1 to device 2";
}

struct LineFault {
    const char *Name;
    const char *Lines; // chain lines of device 1
    int Result;        // -1: either, as timing falls
};

void PrintTo(const LineFault &f, std::ostream *os) {
    *os << f.Name;
}

class UpgradeFaultOnSimulator : public ::testing::TestWithParam<LineFault> {};

// Recovered with a flash equal to the image, or failed with the device still selected: never success
// over a flash that differs.
TEST_P(UpgradeFaultOnSimulator, RecoversOrFailsButNeverPassesADifferentFlash) {
    const LineFault &f = GetParam();
    SimRun run;
    run.writeImage();
    run.startSim(1, {QString::fromLatin1(f.Lines)});
    UpgradeProcedure p = run.procedure();
    run.list(p, 1);
    const int result = p.RunDeviceProcedure(1);
    if (f.Result >= 0) {
        EXPECT_EQ(result, f.Result);
    }
    if (result == 0) {
        EXPECT_EQ(run.flash(1), run.reference());
        EXPECT_EQ(run.Tool.Programmed[1], 1);
    } else {
        // Which step gives up depends on the compressed timing of a busy machine (an early step also
        // deselects the device); a failed run never counts as programmed.
        EXPECT_EQ(run.Tool.Programmed[1], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, UpgradeFaultOnSimulator,
    ::testing::Values(LineFault{"EnterBoot1OnlyAt9600", "Boot.IgnoreEnterAtOwnRate=1", 0},
                      LineFault{"EnterBoot2SilentTwice", "Boot.Silent.EnterBoot2=2", 0},
                      LineFault{"SelectProcessorSilentTwice", "Boot.Silent.SelectProcessor=2", 0},
                      LineFault{"SelectBankSilent", "Boot.Silent.SelectBank=5", 1},
                      LineFault{"DoneSilentTwice", "Boot.Silent.Done=2", 0},
                      LineFault{"WrongChecksumTwice", "Boot.WrongChecksum=2", 0},
                      // With the waits compressed a busy machine can miss the retry request; the recovery
                      // itself is shown on virtual time.
                      LineFault{"BlockLost", "Boot.LoseBlock=7", -1},
                      LineFault{"RetryBeyondTheImage", "Boot.RetryBeyond=7", 1},
                      LineFault{"OverTwentyRetries", "Boot.LoseBlock=3\nBoot.LoseBlockTimes=1000", 1},
                      LineFault{"StrayBytes", "Boot.StrayBytes=4", 0},
                      LineFault{"BadCrc", "Boot.BadCrc=2", 0},
                      LineFault{"SilentFromBlock", "Boot.SilentFromBlock=8", 1},
                      LineFault{"BlocksSoonerThanProgrammed", "Boot.ProgramMs=20", -1}),
    [](const ::testing::TestParamInfo<LineFault> &info) { return std::string(info.param.Name); });

} // namespace
