// The "Upgrade" page as the README has a newcomer try it: the bundled chain served by the helvarion-sim
// program, the ID scan and listing over its seven devices, the bundled image chosen in the open dialog;
// only the bundled bootloader device is ticked, and the run programs it.
#include "tests/upgrade/sim_program.h"

#include <QRegularExpression>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace hvn {
namespace {

const QString Resources = QStringLiteral(HVN_SOURCE_DIR "/resources");

// The bundled chain file with its maps named by full path, so it runs from another folder.
QByteArray bundledChain() {
    QString text = QString::fromUtf8(test::ReadFile(Resources + "/sim/chain.ini"));
    static const QRegularExpression map(QStringLiteral("^Map = "), QRegularExpression::MultilineOption);
    return text.replace(map, "Map = " + Resources + "/sim/").toUtf8();
}

TEST(BundledUpgrade, TheBundledImageProgramsTheBundledBootloaderDevice) {
    test::SimProgram sim;
    ASSERT_TRUE(sim.start(bundledChain(), {"--pty", sim.path("line")}).contains("devices 7"));

    test::UpgradeWindow window(sim, 0.4);
    UpgradePage *page = window.Page;
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window.openSerial(sim.path("line"), 1, 6));
    window.openPageAndLoad(Resources + "/firmware/HV10K3P_V4.00.hex");
    ASSERT_EQ(page->Grid_Dev->rowCount(), 7) << window.logText();
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(page->ticked(r), r == 1) << r;
    ASSERT_TRUE(page->Btn_UpgradeStart->isEnabled()) << window.logText();

    page->Btn_UpgradeStartClick();
    EXPECT_EQ(window.resultText(), "FIRMWARE UPGRADE / COMPLETED") << window.logText();
}

} // namespace
} // namespace hvn
