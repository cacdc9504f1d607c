// One serial run end to end in the window: the helvarion-sim program on a pseudo-terminal with two
// version-2 devices (one in its bootloader), two version-3 devices and one whose hardware does not fit;
// the page lists them, the run programs the four in real time with its waits scaled down, the dialog
// says "COMPLETED", every flash equals srec_cat's reading of the file, the version-3 blocks went out
// once, and the saved log read back by unrtf keeps its red line red.
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "tests/upgrade/image_files.h"
#include "upgrade/upgrade_page.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

constexpr std::uint32_t Start = 0x08000000;
constexpr int ImageBytes = 2500; // 20 rows of 128, the last one filled up
constexpr int Rows = 20;

struct SimProgram {
    QTemporaryDir Dir;
    QProcess Sim;
    ~SimProgram() {
        Sim.terminate();
        Sim.waitForFinished(5000);
    }
    QString path(const QString &name) const { return Dir.filePath(name); }
};

TEST(UpgradeRunOnSimulator, MixedChainIsCompletedAndEveryFlashIsTheImage) {
    SimProgram sim;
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
    const char *extra[] = {"Boot.Version=2\nBoot.Start=1", "Boot.Version=2", "Boot.Version=3",
                           "Boot.Version=3", "Boot.Version=2\nBoot.Hw.1=2.11"};
    for (int id = 1; id <= 5; ++id)
        chain +=
            QStringLiteral("[Device%1]\nId=%1\nBaudCode=3\nDeviceType=0x00012345\nHR.802=1\nBoot.BaudCode=3\n"
                           "Boot.Hw.1=2.10\nBoot.Sw.1=3.7\nBoot.SwAfter.1=4.0\nBoot.ProgressMs=20\n"
                           "Boot.FlashFile=%2\n%3\n")
                .arg(id)
                .arg(sim.path(QStringLiteral("flash%1.bin").arg(id)), QString::fromLatin1(extra[id - 1]))
                .toUtf8();
    ASSERT_TRUE(test::WriteFile(sim.path("chain.ini"), chain));
    sim.Sim.start(HVN_SIM_PROGRAM, {"--pty", sim.path("line"), "--chain", sim.path("chain.ini"), "--log",
                                    sim.path("frames.log")});
    ASSERT_TRUE(sim.Sim.waitForStarted(5000));
    QString text;
    while (!text.contains("devices") && sim.Sim.waitForReadyRead(5000))
        text += QString::fromUtf8(sim.Sim.readAllStandardOutput());
    ASSERT_TRUE(text.contains("devices 5")) << text.toStdString();

    ScriptedDialogs dlg;
    ScopedDialogs useDialogs(dlg);
    TForm_Main form(sim.path("program"));
    QDir().mkpath(sim.path("program"));
    ASSERT_EQ(form.Bus.OpenSerial(sim.path("line")), 0);
    form.Bus.SetBaudCode(3);
    form.Bus.TransportMode = TransportSerial;
    form.OpenPort->setEnabled(false);
    form.Edit_StartID->setText("1");
    form.Edit_EndID->setText("5");
    auto *page = form.findChild<UpgradePage *>();
    ASSERT_NE(page, nullptr);
    // Scaled, but the block pace stays above a block's time on the wire at 38400 baud.
    page->setWaitScale(0.4);
    page->Form_Message->Modal = false;

    page->Image_FirmwareClick();
    dlg.Paths.push_back(hexPath);
    page->Btn_LoadHEXClick();
    ASSERT_EQ(page->Grid_Dev->rowCount(), 6);
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(page->ticked(r), r != 5) << r;
    ASSERT_TRUE(page->Btn_UpgradeStart->isEnabled());

    page->Btn_UpgradeStartClick();
    EXPECT_EQ(page->Form_Message->Label1->text(), "FIRMWARE UPGRADE");
    EXPECT_EQ(page->Form_Message->Label2->text(), "COMPLETED");
    EXPECT_FALSE(page->Btn_UpgradeStart->isEnabled());

    const QByteArray peer = test::SrecCatImage(hexPath, Start, Start + ImageBytes, 0xFF);
    ASSERT_EQ(peer.size(), ImageBytes);
    const QByteArray reference = peer + QByteArray(Rows * 128 - ImageBytes, '\xFF');
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ(test::ReadFile(sim.path(QStringLiteral("flash%1.bin").arg(id))), reference) << id;
    EXPECT_TRUE(test::ReadFile(sim.path("flash5.bin")).isEmpty());

    // Program20 blocks to the broadcast address, one per row, for both version-3 devices together.
    const QString log = QString::fromLatin1(test::ReadFile(sim.path("frames.log")));
    EXPECT_EQ(log.count(QStringLiteral("serial rx 00 E0 FF FF 89 20 ")), Rows) << "one pass of the image";

    const QStringList saved = QDir(sim.path("program/UpgradeLog")).entryList({"Log*_1.txt"});
    ASSERT_EQ(saved.size(), 1);
    QProcess unrtf;
    unrtf.start("unrtf", {"--html", sim.path("program/UpgradeLog/" + saved.first())});
    ASSERT_TRUE(unrtf.waitForFinished(10000));
    const QString html = QString::fromUtf8(unrtf.readAllStandardOutput());
    const int red = html.indexOf("ID5: HW Version");
    ASSERT_GE(red, 0) << html.toStdString();
    EXPECT_EQ(html.mid(html.lastIndexOf("<font color=\"", red) + 13, 7), "#ff0000");
    EXPECT_TRUE(html.contains("COMPLETED") || html.contains("Total Time: "));
}

} // namespace
} // namespace hvn
