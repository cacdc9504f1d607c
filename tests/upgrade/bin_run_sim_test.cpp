// A BIN run end to end in the window: the helvarion-sim program on a pseudo-terminal with device 1 at
// 19200 baud; the page on the serial line, the .bin file chosen (and so the ID scan), Start. The run ends
// with its own dialog and saved log, and device 1's flash is the file. The waits are those of the field;
// a device of another product ID is refused on virtual time in window_run_test.cpp.
#include "tests/upgrade/sim_program.h"

#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

constexpr int Rows = 4;
constexpr std::uint32_t ImageProductId = 0x00012345;

class BinRunOnSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        test::MetaFields meta;
        meta.ProductId = ImageProductId;
        meta.SwMajor = 4;
        meta.SwMinor = 0;
        test::Bytes bytes = test::Pattern(Rows * 512, 5);
        const test::Bytes block = test::MetaBlockBytes(meta, true);
        std::copy(block.begin(), block.end(), bytes.begin() + 700);
        File = QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        ASSERT_TRUE(test::WriteFile(Sim.path("image.bin"), File));
    }

    // Device 1 with a BIN bootloader, its application at 19200 baud, its internal process at 100 from the
    // first query until it restarts 5 s after Done, well before the version check; the page opened, the file
    // loaded and Start clicked.
    void run(std::uint32_t deviceProductId, Dialogs::Answer answer) {
        const QByteArray chain =
            QStringLiteral("[Device1]\nId=1\nBaudCode=2\nDeviceType=0x%1\nHR.802=1\nBoot.Version=3\n"
                           "Boot.BaudCode=2\nBoot.Bin=1\nBoot.Sw.9=3.7\nBoot.SwAfter.9=4.0\n"
                           "Boot.ProgressStep=100\nBoot.ProgressMs=5000\n"
                           "Boot.FlashFile=%2\n")
                .arg(deviceProductId, 8, 16, QLatin1Char('0'))
                .arg(Sim.path("flash1.bin"))
                .toUtf8();
        ASSERT_TRUE(Sim.start(chain, {"--pty", Sim.path("line")}).contains("devices 1"));
        Window = std::make_unique<test::UpgradeWindow>(Sim, 1.0);
        ASSERT_NE(Window->Page, nullptr);
        ASSERT_TRUE(Window->openSerial(Sim.path("line"), 1, 1));
        Window->openPageAndLoad(Sim.path("image.bin"));
        ASSERT_TRUE(Window->Page->Btn_UpgradeStart->isEnabled());
        FramesBeforeStart = static_cast<int>(Sim.frames().size());
        Window->Boxes.Answers.push_back(answer);
        Window->Page->Btn_UpgradeStartClick();
    }

    // The frames device 1 heard after Start.
    QStringList heardAfterStart() const {
        return Sim.frames().mid(FramesBeforeStart).filter(QStringLiteral("serial rx "));
    }

    test::SimProgram Sim;
    QByteArray File;
    std::unique_ptr<test::UpgradeWindow> Window;
    int FramesBeforeStart = 0;
};

TEST_F(BinRunOnSimulator, Device1sFlashIsTheFileAndTheRunEndsWithItsOwnDialogAndLog) {
    run(ImageProductId, Dialogs::Answer::No);

    EXPECT_EQ(Window->resultText(), "FIRMWARE UPGRADE / COMPLETED") << Window->logText();
    EXPECT_EQ(test::ReadFile(Sim.path("flash1.bin")), File);
    EXPECT_FALSE(Window->Page->Btn_UpgradeStart->isEnabled());
    EXPECT_TRUE(Window->Boxes.Messages.isEmpty()) << "no run after it asks for a selection";
    // Sixteen blocks of 128 bytes, addressed from 0x80000000 to the broadcast address.
    EXPECT_EQ(heardAfterStart().filter(QStringLiteral("serial rx 00 E0 FF FF 89 20 ")).size(), Rows * 4);

    const QString html = Sim.savedLogHtml();
    for (const char *line : {"In BIN Procedure", "Step7 - Done", "Total Time: "})
        EXPECT_TRUE(html.contains(line)) << line;
    EXPECT_FALSE(html.contains("Please Select")) << html.toStdString();
}

} // namespace
} // namespace hvn
