// The Wi-Fi run end to end in the window: the helvarion-sim program serving the module on 127.0.0.1;
// the page on the TCP transport, the HEX file chosen, Start. Device 1's flash equals srec_cat's reading
// of the file, and the run ends with its dialog and saved log. The waits are those of the field; a device
// that falls silent is run on virtual time in window_run_test.cpp.
#include "tests/upgrade/sim_program.h"

#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

constexpr std::uint32_t Start = 0x08000000;
constexpr int ImageBytes = 2500; // 20 rows of 128, the last one filled up
constexpr int Rows = 20;

class WifiRunOnSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        test::MetaFields meta;
        meta.StartAddress = Start;
        meta.StopAddress = Start + ImageBytes;
        meta.BlockSize = 128;
        test::HexWriter w(test::Extended::Linear04, false);
        w.data(Start, test::Pattern(ImageBytes, 3), 16);
        w.data(meta.StopAddress, test::MetaBlockBytes(meta, false), 16);
        ASSERT_TRUE(test::WriteFile(hexPath(), w.finish()));
    }

    QString hexPath() const { return Sim.path("image.hex"); }

    // Device 1 behind the module, its internal process at 100 from the first poll until it restarts 5 s
    // after Done; the page opened on TCP, the file loaded and Start clicked.
    void run() {
        const QByteArray chain =
            QStringLiteral("[Device1]\nId=1\nBaudCode=3\nDeviceType=0x00012345\nHR.802=1\nBoot.Version=3\n"
                           "Boot.Hw.1=2.10\nBoot.Sw.1=3.7\nBoot.SwAfter.1=4.0\nBoot.ProgressStep=100\nBoot."
                           "ProgressMs=5000\n"
                           "Boot.FlashFile=%1\n")
                .arg(Sim.path("flash1.bin"))
                .toUtf8();
        const int port = test::SimProgram::tcpPort(Sim.start(chain, {"--tcp", "0"}));
        ASSERT_GT(port, 0);
        Window = std::make_unique<test::UpgradeWindow>(Sim, 1.0);
        ASSERT_NE(Window->Page, nullptr);
        Window->openTcp(port);
        Window->openPageAndLoad(hexPath());
        ASSERT_TRUE(Window->Page->Btn_UpgradeStart->isEnabled());
        Window->Page->Btn_UpgradeStartClick();
    }

    test::SimProgram Sim;
    std::unique_ptr<test::UpgradeWindow> Window;
};

TEST_F(WifiRunOnSimulator, Device1sFlashIsTheImageAndTheRunEndsWithItsDialogAndLog) {
    run();

    EXPECT_EQ(Window->resultText(), "FIRMWARE UPGRADE / COMPLETED") << Window->logText();
    const QByteArray peer = test::SrecCatImage(hexPath(), Start, Start + ImageBytes, 0xFF);
    ASSERT_EQ(peer.size(), ImageBytes);
    EXPECT_EQ(test::ReadFile(Sim.path("flash1.bin")), peer + QByteArray(Rows * 128 - ImageBytes, '\xFF'));
    EXPECT_FALSE(Window->Page->Btn_UpgradeStart->isEnabled());
    EXPECT_EQ(Sim.frames().filter(QRegularExpression("tcp rx 01 01 FF FF 89 20 ")).size(), Rows)
        << "every block acknowledged at the first send";

    const QString html = Sim.savedLogHtml();
    for (const char *line : {"Programming Begin", "8. Internal Procedure", "Upgrade Finish", "Total Time: "})
        EXPECT_TRUE(html.contains(line)) << line;
    EXPECT_FALSE(html.contains("Retry..."));
}

} // namespace
} // namespace hvn
