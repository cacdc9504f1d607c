// The Main page inside the real window, polled by the window's loop against the simulated inverter of
// resources/sim/main_page.ini: every panel filled, a typed setting written and read back, values refused,
// and the stale marking of the shown values.
#include "pages/main/main_page.h"
#include "panels/value_label.h"
#include "sim/chain_file.h"
#include "tests/support/window_on_line.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace hvn {
namespace {

class MainPageWindow : public test::WindowOnLine {
protected:
    void SetUp() override {
        std::vector<sim::SimDevice> devices;
        std::string error;
        // Builds the devices from a one-device chain text whose map file is main_page.ini under
        // resources/sim; a parse error fails the setup with its message.
        ASSERT_TRUE(sim::parseChain("[Device]\nId=1\nBaudCode=3\nMap=main_page.ini\n",
                                    HVN_SOURCE_DIR "/resources/sim", devices, error))
            << error;
        for (sim::SimDevice &d : devices)
            chain.addDevice(d);
        createPolledWindow(MainPagePanelNames());
    }

    // Every pass asked for runs: nothing here ends the loop early.
    void runAllPasses(int count) {
        // passes counts the passes that really ran, so checking it against count catches a loop
        // that stopped early.
        runPasses(count);
        ASSERT_EQ(passes, count);
    }

    QLabel *label(const char *name) const { return form->findChild<QLabel *>(QLatin1String(name)); }

    // Every value label of the Main page that is shown in its panel.
    std::vector<QLabel *> valueLabels() const {
        // Labels hidden in their panel are left out, so the checks cover only labels a pass is
        // expected to fill.
        std::vector<QLabel *> labels;
        for (const QString &name : MainPagePanelNames())
            for (auto *l : form->panel(name)->findChildren<ValueLabel *>())
                if (!l->isHidden())
                    labels.push_back(l);
        return labels;
    }

    int writesTo(int reg) const {
        int n = 0;
        for (const auto &w : link.Serial->Writes) {
            // A Modbus RTU write-single-register frame is eight bytes: unit, function 6, register,
            // value and CRC. The register on the wire is one below the number the tests use.
            const auto *b = reinterpret_cast<const std::uint8_t *>(w.bytes.constData());
            if (w.bytes.size() == 8 && b[1] == 6 && ((b[2] << 8) | b[3]) == reg - 1)
                ++n;
        }
        return n;
    }
};

TEST_F(MainPageWindow, EveryControlNameThePageUsesExistsInTheWindow) {
    const auto *page = form->findChild<MainPage *>();
    ASSERT_NE(page, nullptr);
    // missingNames lists control names the page looks up but cannot find in the window; an empty
    // list means all of them exist.
    EXPECT_EQ(page->missingNames(), QStringList());
}

TEST_F(MainPageWindow, OnePassFillsEveryPanelOfTheMainPage) {
    runAllPasses(1);
    for (QLabel *l : valueLabels())
        EXPECT_NE(l->text(), QStringLiteral("??")) << l->objectName().toStdString();
    const struct {
        const char *Label;
        const char *Text;
    } spot[] = {{"Label_KavelSN", "HV10K3P2412001"},
                {"Label_ModelName", "HV-10K-3P"},
                {"Label_Display_Rev", "V3.18"},
                {"Label_InvProtocol", "Kavel"},
                {"Label_InvStatus", "On Grid(2)"},
                {"Label_MaxPower", "10,000 W"},
                {"Label_VacR_Grid", "230.5 V"},
                {"Label_TotalOutputCurrent", "28.45A"},
                {"Label_TodayWh", "42.100 KWh"},
                {"Label_TotalRuntime", "1508:55:0"},
                {"Label_Q_Sum", "Cap 120 Var"},
                {"Label_PowerFactor", "Ind 0.99"},
                {"Label_MaxFreqOccurTime", "2021/03/09 11:37:36"},
                {"Label_MinFreqOccurTime", "2023/11/14 22:13:20"},
                {"Label_OutL2_N", "119.9 V"},
                {"Label_TotalInputCurrent", "11.68A"},
                {"Label_PBus", "360.2 V"},
                {"Label_TotalBus", "720.0 V"},
                {"Label_RLimit", "1000"},
                {"Label_DcInjAmp", "0.50 A"},
                {"Label_InstallYMD", "2023/06/12"}};
    for (const auto &s : spot)
        EXPECT_EQ(text(s.Label), QString::fromUtf8(s.Text)) << s.Label;
    EXPECT_EQ(form->statusText(7), QStringLiteral("Type:0x1203"));
}

TEST_F(MainPageWindow, TypedSettingIsSentAfterThePassAndReadBackInBlue) {
    auto *edit = form->findChild<QLineEdit *>(QStringLiteral("Edit_DcInjAmp"));
    ValueColour whileQueued = ValueColour::None;
    // Runs between passes. After the first pass it types a value and presses Return inside the
    // running loop, then records the label colour while the write is still queued.
    betweenPasses = [&](int pass) {
        if (pass != 1)
            return;
        edit->setText(QStringLiteral("0.35"));
        QTest::keyClick(edit, Qt::Key_Return); // the user, inside the running loop
        whileQueued = GetValueColour(label("Label_DcInjAmp"));
    };
    runAllPasses(2);
    EXPECT_EQ(whileQueued, ValueColour::Red);
    // Exactly one write frame goes to 33576, and the device then holds 35, the typed 0.35 in
    // hundredths.
    EXPECT_EQ(writesTo(33576), 1);
    EXPECT_EQ(chain.holding(1, 33576), std::optional<std::uint16_t>(35));
    EXPECT_EQ(text("Label_DcInjAmp"), QStringLiteral("0.35 A"));
    EXPECT_EQ(GetValueColour(label("Label_DcInjAmp")), ValueColour::Blue);
}

TEST_F(MainPageWindow, ValueThatDoesNotFitIsRefusedAndNeverSent) {
    auto *edit = form->findChild<QLineEdit *>(QStringLiteral("Edit_DcInjAmp"));
    betweenPasses = [&](int pass) {
        if (pass != 1)
            return;
        // 700 is above 655.35, the largest number of hundredths a word holds (65535). A message is
        // shown, nothing is written, and the holding keeps its 50.
        edit->setText(QStringLiteral("700"));
        QTest::keyClick(edit, Qt::Key_Return);
    };
    runAllPasses(2);
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Please input 0.00~655.35")});
    EXPECT_EQ(writesTo(33576), 0);
    EXPECT_EQ(chain.holding(1, 33576), std::optional<std::uint16_t>(50));
    EXPECT_EQ(text("Label_DcInjAmp"), QStringLiteral("0.50 A"));
}

TEST_F(MainPageWindow, TenthMissingReplyMarksValuesStaleAndTheNextValidReplyClearsThem) {
    runAllPasses(1);
    const std::vector<QLabel *> labels = valueLabels();
    std::vector<QLabel *> blue;
    for (QLabel *l : labels)
        if (GetValueColour(l) == ValueColour::Blue)
            blue.push_back(l);
    ASSERT_GT(blue.size(), 200u);
    // Reopens the port so requests can be sent by hand outside the loop.
    ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("sim")), 0); // the loop closed the port when it ended
    form->Bus.SetBaudCode(3);

    // From here on no request is answered. Nine misses leave the labels as they are; the tenth
    // marks them stale.
    chain.addFault({sim::FaultKind::NoReply, 0, -1, 0, 0});
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(form->Bus.Request(21504, 12, 4), 0);
    for (QLabel *l : blue)
        EXPECT_NE(l->text(), QStringLiteral("??")) << l->objectName().toStdString();
    ASSERT_EQ(form->Bus.Request(21504, 12, 4), 0); // the tenth
    for (QLabel *l : blue) {
        EXPECT_EQ(l->text(), QStringLiteral("??")) << l->objectName().toStdString();
        EXPECT_EQ(GetValueColour(l), ValueColour::Red) << l->objectName().toStdString();
    }
    EXPECT_EQ(GetValueColour(label("Label_InvProtocol")), ValueColour::Green); // not a read value

    chain.clearFaults();
    ASSERT_EQ(form->Bus.Request(21504, 12, 4), 0);
    for (QLabel *l : blue) {
        EXPECT_EQ(l->text(), QStringLiteral("??")) << l->objectName().toStdString();
        EXPECT_EQ(GetValueColour(l), ValueColour::Blue) << l->objectName().toStdString();
    }
    runAllPasses(1); // and the next pass fills them again
    EXPECT_EQ(text("Label_KavelSN"), QStringLiteral("HV10K3P2412001"));
    EXPECT_EQ(text("Label_TestVal0"), QStringLiteral("512"));
}

} // namespace
} // namespace hvn
