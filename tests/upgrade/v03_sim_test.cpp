// The broadcast procedure end to end: a HEX file loaded by the program, the helvarion-sim program on a
// pseudo-terminal with version-3 bootloaders from its chain file, the waits as in the field. The flashes
// are compared with srec_cat's reading of the file; the internal process is followed to the restart. A
// device that misses a step is run on virtual time in v03_procedure_test.cpp.
#include "tests/upgrade/boot_sim_run.h"
#include "upgrade/broadcast_procedures.h"

#include <gtest/gtest.h>

using namespace hvn;
using namespace hvn::test;

namespace {

constexpr double WaitScale = 1.0;
constexpr int ImageBytes = 2048;

struct V03Run : BootSimRun {
    void writeImage() { BootSimRun::writeImage(ImageBytes, 11); }

    // Devices 1 and 2, version 3, applications and bootloaders at 38400 baud.
    void startSim() {
        QByteArray chain;
        for (int id = 1; id <= 2; ++id)
            chain += QStringLiteral("[Device%1]\nId=%1\nBaudCode=3\nDeviceType=0x00012345\nBoot.Version=3\n"
                                    "Boot.BaudCode=3\nBoot.Hw.1=2.10\nBoot.Sw.1=3.7\nBoot.SwAfter.1=4.5\n"
                                    "Boot.ProgressMs=0\nBoot.FlashFile=%2\n")
                         .arg(id)
                         .arg(path(QStringLiteral("flash%1.bin").arg(id)))
                         .toUtf8();
        BootSimRun::startSim(chain, 2);
        for (int id = 1; id <= 2; ++id) {
            const auto at = static_cast<std::size_t>(id);
            Tool.DeviceIds[at] = static_cast<std::uint8_t>(id);
            Tool.Selected[at] = 1;
            Tool.StepOk[at] = 1;
            Tool.BaudCodes[at] = 3;
            Tool.BootVersions[at] = 3;
            Tool.ProductIds[at] = 0x00012345;
            Tool.HwVersions[at][1] = {2, 10};
        }
        Master.SetBaudCode(3);
    }

    BroadcastProcedure procedure() {
        return BroadcastProcedure(Tool, Grid.image(), Log, View, nullptr, WaitScale);
    }

    QByteArray reference() const { return srecCat(ImageBytes); }

    // The software version device id reports at its application rate after the restart.
    int swVersion(int id) {
        BootSession s(Tool, Log, WaitScale);
        Master.SetBaudCode(3);
        s.Build(BootFrame::Make(static_cast<std::uint16_t>(id), BootCommand::ReadSwVersion, {1}));
        return s.ExchangeBoot(5, 200) == 0 ? s.Rx()[8] * 100 + s.Rx()[7] : -1;
    }
};

TEST(V03OnSimulator, BothFlashesEqualTheFileAndTheDevicesRestartWithTheNewVersion) {
    V03Run run;
    run.writeImage();
    run.startSim();
    ASSERT_EQ(run.reference().size(), ImageBytes);
    BroadcastProcedure p = run.procedure();
    ASSERT_EQ(p.RunV03Procedure(), 0) << run.Log.Lines.back().toStdString();
    for (const int id : {1, 2}) {
        EXPECT_EQ(run.flash(id), run.reference()) << id;
        EXPECT_EQ(run.Tool.Programmed[id], 1);
    }
    int progress = 0;
    for (int i = 0; i < 10 && progress < 100; ++i)
        ASSERT_EQ(p.ReadProgress(progress), 0);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(run.swVersion(2), 405);
}

} // namespace
