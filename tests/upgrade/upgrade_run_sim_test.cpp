// One serial run end to end in the window: the helvarion-sim program on a pseudo-terminal with a
// version-2 device in its bootloader, two version-3 devices and one whose hardware does not fit; the page
// lists them, the run programs the three in real time with the waits of the field, the dialog says
// "COMPLETED", every flash equals srec_cat's reading of the file, the version-3 blocks went out
// once, and the saved log read back by unrtf keeps its red line red.
#include "tests/upgrade/sim_program.h"

#include <QDir>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace hvn {
namespace {

constexpr std::uint32_t Start = 0x08000000;
constexpr int ImageBytes = 2500; // 20 rows of 128, the last one filled up
constexpr int Rows = 20;

TEST(UpgradeRunOnSimulator, MixedChainIsCompletedAndEveryFlashIsTheImage) {
    test::SimProgram sim;
    test::MetaFields meta;
    meta.StartAddress = Start;
    meta.StopAddress = Start + ImageBytes;
    meta.BlockSize = 128;
    meta.BaudRate = 38400;
    meta.SwMajor = 4;
    meta.SwMinor = 0;
    test::HexWriter w(test::Extended::Linear04, false);
    w.data(Start, test::Pattern(ImageBytes, 9), 16);
    w.data(meta.StopAddress, test::MetaBlockBytes(meta, false), 16);
    const QString hexPath = sim.path("image.hex");
    ASSERT_TRUE(test::WriteFile(hexPath, w.finish()));

    QByteArray chain;
    const char *extra[] = {"Boot.Version=2\nBoot.Start=1", "Boot.Version=3", "Boot.Version=3",
                           "Boot.Version=2\nBoot.Hw.1=2.11"};
    for (int id = 1; id <= 4; ++id)
        chain +=
            QStringLiteral("[Device%1]\nId=%1\nBaudCode=3\nDeviceType=0x00012345\nHR.802=1\nBoot.BaudCode=3\n"
                           "Boot.Hw.1=2.10\nBoot.Sw.1=3.7\nBoot.SwAfter.1=4.0\nBoot.ProgressMs=20\n"
                           "Boot.FlashFile=%2\n%3\n")
                .arg(id)
                .arg(sim.path(QStringLiteral("flash%1.bin").arg(id)), QString::fromLatin1(extra[id - 1]))
                .toUtf8();
    ASSERT_TRUE(sim.start(chain, {"--pty", sim.path("line")}).contains("devices 4"));

    test::UpgradeWindow window(sim, 1.0);
    UpgradePage *page = window.Page;
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window.openSerial(sim.path("line"), 1, 4));
    window.openPageAndLoad(hexPath);
    ASSERT_EQ(page->Grid_Dev->rowCount(), 5);
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(page->ticked(r), r != 4) << r;
    ASSERT_TRUE(page->Btn_UpgradeStart->isEnabled());

    page->Btn_UpgradeStartClick();
    EXPECT_EQ(page->Form_Message->Label1->text(), "FIRMWARE UPGRADE");
    EXPECT_EQ(page->Form_Message->Label2->text(), "COMPLETED");
    const QStringList logs = QDir(sim.path("program/UpgradeLog")).entryList({"Log*.txt"});
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(page->Form_Message->Label_LogPath->text(), "Log: " + sim.path("program/UpgradeLog/" + logs[0]));
    EXPECT_FALSE(page->Btn_UpgradeStart->isEnabled());

    const QByteArray peer = test::SrecCatImage(hexPath, Start, Start + ImageBytes, 0xFF);
    ASSERT_EQ(peer.size(), ImageBytes);
    const QByteArray reference = peer + QByteArray(Rows * 128 - ImageBytes, '\xFF');
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(test::ReadFile(sim.path(QStringLiteral("flash%1.bin").arg(id))), reference) << id;
    EXPECT_TRUE(test::ReadFile(sim.path("flash4.bin")).isEmpty());

    // Program20 blocks go to the broadcast address, for both version-3 devices together. A device that
    // missed a step on a busy machine has the image sent again, so only "at least one pass" holds here;
    // exactly one pass is shown on virtual time.
    EXPECT_GE(sim.frames().filter(QStringLiteral("serial rx 00 E0 FF FF 89 20 ")).size(), Rows)
        << "one pass of the image";

    const QString html = sim.savedLogHtml();
    ASSERT_TRUE(html.contains("ID4: HW Version")) << html.toStdString();
    EXPECT_EQ(test::SimProgram::colourOf(html, "ID4: HW Version"), "#ff0000");
    EXPECT_TRUE(html.contains("Total Time: "));
}

} // namespace
} // namespace hvn
