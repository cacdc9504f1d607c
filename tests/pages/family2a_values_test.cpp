// What the two user-setting panels show for the words the device holds: texts, colours, and the steps a
// reply that cannot be used skips.
#include "sim/chain_file.h"
#include "tests/pages/family2a_fixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace hvn {
namespace {

// Sentinel text set before each poll: if the label still shows it, the decoder left the label
// untouched for that word.
const char *const Kept = "<kept>";

struct DecodeCase {
    std::int32_t Mode;
    int Register;
    int Word;
    const char *Label;
    // Expected label text, or Kept.
    const char *Shown; // Kept: the label keeps its text
};

void checkDecodes(Family2aTest &t, PollSlot slot, const std::vector<DecodeCase> &cases) {
    for (const DecodeCase &c : cases) {
        const QString label = QString::fromLatin1(c.Label);
        // Each case starts from the sentinel, so a kept text can be told apart from a decoded one.
        SetLabelText(t.widget(label), Kept);
        t.holdings(c.Register, {c.Word});
        // Mode is passed to the poll item, and some rows decode the same word differently by mode.
        ASSERT_EQ(t.poll(slot, c.Mode), 0);
        EXPECT_EQ(t.text(label), QString::fromUtf8(c.Shown))
            << c.Label << " " << c.Word << " mode " << c.Mode;
        EXPECT_EQ(t.colour(label), ValueColour::Blue) << c.Label;
        // The register is reset to zero so the next case does not inherit this word.
        t.holdings(c.Register, {0});
    }
}

TEST_F(Family2aTest, UserSettingPanelDecodesEveryRowAsItsTableSays) {
    checkDecodes(*this, PollSlot::JapUserSet,
                 {
                     {0, 25344, 0, "Label_JapOVR", "110 V"},
                     {0, 25344, 10, "Label_JapOVR", "120 V"},
                     {0, 25344, 11, "Label_JapOVR", Kept},
                     {0, 25345, 12, "Label_JapUVR", "92 V"},
                     {0, 25346, 1, "Label_JapVST", "1.0 sec"},
                     {0, 25347, 3, "Label_JapOFR60", "60.8 Hz"},
                     {0, 25347, 0, "Label_JapOFR60", "60.5 Hz"},
                     {3, 25347, 0, "Label_JapOFR60", "60.6 Hz"},
                     {1, 25348, 14, "Label_JapUFR60", "58.4 Hz"},
                     {3, 25348, 13, "Label_JapUFR60", "59.5 Hz"},
                     {3, 25348, 14, "Label_JapUFR60", "57.0 Hz"},
                     {3, 25348, 25, "Label_JapUFR60", "58.1 Hz"},
                     {5, 25348, 14, "Label_JapUFR60", "58.4 Hz"},
                     {0, 25354, 15, "Label_JapOFR50", "52.0 Hz"},
                     {3, 25354, 0, "Label_JapOFR50", "50.5 Hz"},
                     {2, 25355, 11, "Label_JapUFR50", "48.1 Hz"},
                     {3, 25355, 10, "Label_JapUFR50", "49.5 Hz"},
                     {3, 25355, 11, "Label_JapUFR50", "47.0 Hz"},
                     {3, 25355, 25, "Label_JapUFR50", "48.4 Hz"},
                     {0, 25350, 4, "Label_JapRT", "Set"},
                     {0, 25351, 0, "Label_JapSuppVolt", "OFF"},
                     {0, 25351, 2, "Label_JapSuppVolt", "107.5 V"},
                     {0, 25351, 12, "Label_JapSuppVolt", Kept},
                     {0, 25352, 2, "Label_JapIslandPass", "OFF"},
                     {0, 25352, 1, "Label_JapIslandPass", "ON"},
                     {0, 25353, 7, "Label_JapSupLevel", "0 %"},
                     {0, 25356, 9, "Label_JapRCMU", "ON"},
                     {0, 25357, 2, "Label_JapInOutDoor", "Out-door"},
                     {0, 25358, 1, "Label_JapConstPF", "Ind 0.8"},
                     {0, 25358, 22, "Label_JapConstPF", "Cap 0.99"},
                     {0, 25358, 41, "Label_JapConstPF", "Cap 0.80"},
                     {0, 25358, 42, "Label_JapConstPF", "??"},
                     {0, 25359, 1, "Label_JapQU_PU", "105.0/107.0V"},
                     {0, 25359, 12, "Label_JapQU_PU", Kept},
                     {0, 25360, 15, "Label_JapQU_PF", "1.00"},
                     {0, 25360, 300, "Label_JapQU_PF", "3.85"},
                     {0, 25361, 1, "Label_JapPMM", "Rated"},
                     {0, 25362, 65535, "Label_JapAPP", "65535 %"},
                     {0, 25363, 600, "Label_JapAPS", "600"},
                     {0, 25364, 2, "Label_JapActiveIslanding", "Gain C"},
                     {0, 25364, 3, "Label_JapActiveIslanding", Kept},
                     {0, 25365, 5, "Label_JapRPRStandbyTime", "6000"},
                     {0, 25366, 1, "Label_JapGroundFault", "ON"},
                     {0, 25367, 1, "Label_JapanSetMainLoadCal", "ON"},
                     {0, 25368, 0x0101, "Label_JapanCurrBackflowProtect", "ON"},
                     {0, 25368, 0x0100, "Label_JapanCurrBackflowProtect", "OFF"},
                     {0, 25369, 0x0001, "Label_JapanTraceLoad", "ON"},
                     {0, 44040, 7, "Label_JapIDsetting", "7"},
                     {0, 48147, 200, "Label_JapUFRDelayTime", "2.0 sec"},
                     {0, 48147, 75, "Label_JapUFRDelayTime", "75??"},
                     {0, 48147, 0, "Label_JapUFRDelayTime", "0??"},
                     {0, 48235, 40000, "Label_JapanFreqFBGain", "40000"},
                     {0, 48236, 12, "Label_JapanMaxInjReactivePow", "12"},
                 });
    // The same pass fills the protocol label, in green rather than the blue of the values.
    EXPECT_EQ(text("Label_InvProtocol"), QStringLiteral("Kavel"));
    EXPECT_EQ(GetValueColour(protocol), ValueColour::Green);
}

TEST_F(Family2aTest, OldPanelDecodesWithItsOwnBasesAndLists) {
    // The old panel's bases differ: OFR60 word 0 shows 60.6 Hz in both mode 0 and mode 3. UFR50
    // counts 10 as 49.5 and 11 as 49.6 Hz. QU_PU shows an index text instead of volts.
    checkDecodes(*this, PollSlot::JapUserSet_Old,
                 {
                     {0, 25347, 0, "Label_JapOFR60_Old", "60.6 Hz"},
                     {3, 25347, 0, "Label_JapOFR60_Old", "60.6 Hz"},
                     {0, 25348, 0, "Label_JapUFR60_Old", "58.2 Hz"},
                     {0, 25354, 10, "Label_JapOFR50_Old", "51.5 Hz"},
                     {0, 25355, 10, "Label_JapUFR50_Old", "49.5 Hz"},
                     {0, 25355, 11, "Label_JapUFR50_Old", "49.6 Hz"},
                     {0, 25359, 3, "Label_JapQU_PU_Old", "Index3"},
                     {0, 25359, 12, "Label_JapQU_PU_Old", Kept},
                     {0, 25358, 41, "Label_JapConstPF_Old", "Cap 0.80"},
                     {0, 25358, 1, "Label_JapConstPF_Old", "Ind 0.8"},
                     {0, 25344, 11, "Label_JapOVR_Old", Kept},
                     {0, 25363, 300, "Label_JapAPS_Old", "300"},
                     {0, 44040, 40, "Label_JapIDsetting_Old", "40"},
                 });
}

TEST_F(Family2aTest, UnusableBlockSkipsItsStepsAndLeavesTextAndColour) {
    holdings(44040, {9});
    // Two consecutive words: 25368 and 25369 are both set to 1.
    holdings(25368, {1, 1});
    // Block not usable: the new panel goes on at 44040 and leaves the block's labels as they were.
    chain.addFault({sim::FaultKind::WrongFunction, 1, 2, 0, 0, 25344, 3});
    // Painting red beforehand shows which labels the poll leaves alone, because a read would
    // repaint them blue.
    PaintRed(widget("Label_JapOVR"));
    PaintRed(widget("Label_JapUFRDelayTime"));
    ASSERT_EQ(poll(PollSlot::JapUserSet), 0);
    EXPECT_EQ(text("Label_JapOVR"), QStringLiteral("??"));
    EXPECT_EQ(colour("Label_JapOVR"), ValueColour::Red);
    EXPECT_EQ(colour("Label_JapUFRDelayTime"), ValueColour::Red);
    // Both later reads still run: the ID setting shows 9, and trace load shows ON from word 25369.
    EXPECT_EQ(text("Label_JapIDsetting"), QStringLiteral("9"));
    EXPECT_EQ(text("Label_JapanTraceLoad"), QStringLiteral("ON"));
    // The old panel ends at its block: not even the ID setting is read or painted.
    PaintRed(widget("Label_JapIDsetting_Old"));
    ASSERT_EQ(poll(PollSlot::JapUserSet_Old), 0);
    EXPECT_EQ(text("Label_JapIDsetting_Old"), QStringLiteral("??"));
    EXPECT_EQ(colour("Label_JapIDsetting_Old"), ValueColour::Red);
    EXPECT_EQ(text("Label_JapOVR_Old"), QStringLiteral("??"));
}

TEST_F(Family2aTest, UnusableDelayReplyStillPaintsTheRowsBlue) {
    // OVR word 3 decodes to 113 V (110 plus 3).
    holdings(25344, {3});
    chain.addFault({sim::FaultKind::ExceptionReply, 1, 1, 2, 0, 48147, 3});
    PaintRed(widget("Label_JapUFRDelayTime"));
    PaintRed(widget("Label_JapIDsetting"));
    chain.addFault({sim::FaultKind::ExceptionReply, 1, 1, 2, 0, 44040, 3});
    ASSERT_EQ(poll(PollSlot::JapUserSet), 0);
    EXPECT_EQ(text("Label_JapOVR"), QStringLiteral("113 V"));
    EXPECT_EQ(text("Label_JapUFRDelayTime"), QStringLiteral("??"));
    EXPECT_EQ(colour("Label_JapUFRDelayTime"), ValueColour::Blue);
    EXPECT_EQ(colour("Label_JapIDsetting"), ValueColour::Blue);
    EXPECT_EQ(text("Label_JapIDsetting"), QStringLiteral("??"));
}

TEST_F(Family2aTest, TransportFailureEndsTheItemAndHiddenPanelsReadNothing) {
    const char *const panels[] = {"Group_JapUserSet", "Group_JapUserSet_Old", "Group_RPR_OVGR"};
    for (const char *p : panels)
        widget(QLatin1String(p))->hide();
    EXPECT_EQ(poll(PollSlot::JapUserSet), 0);
    EXPECT_EQ(poll(PollSlot::JapUserSet_Old), 0);
    EXPECT_EQ(poll(PollSlot::RPR_OVGR), 0);
    EXPECT_TRUE(link.Serial->Writes.empty());
    EXPECT_EQ(text("Label_InvProtocol"), QStringLiteral("???"));
    for (const char *p : panels)
        widget(QLatin1String(p))->show();
    // Once the panels are shown again, a failing serial write makes every item return 1.
    link.Serial->FailWrite = true;
    EXPECT_EQ(poll(PollSlot::JapUserSet), 1);
    EXPECT_EQ(poll(PollSlot::JapUserSet_Old), 1);
    EXPECT_EQ(poll(PollSlot::RPR_OVGR), 1);
}

} // namespace
} // namespace hvn

namespace hvn {
namespace {

// The bundled map of the single-phase device fills every value label of the three panels in one pass.
TEST_F(Family2aTest, BundledMapFillsEveryValueLabelOfTheThreePanelsInOnePass) {
    QTemporaryDir dir;
    QFile chainFile(dir.filePath("chain.ini"));
    ASSERT_TRUE(chainFile.open(QIODevice::WriteOnly));
    // A one-device chain file points at the bundled map in the source tree.
    chainFile.write(
        ("[Device1]\nId = 1\nBaudCode = 3\nMap = " HVN_SOURCE_DIR "/resources/sim/family2a.ini\n"));
    chainFile.close();
    std::vector<sim::SimDevice> devices;
    std::string error;
    ASSERT_TRUE(sim::loadChainFile(chainFile.fileName().toStdString(), devices, error)) << error;
    ASSERT_EQ(devices.size(), 1u);
    // The loaded device also needs the lock-command register before it replaces the fixture's
    // first device.
    sim::addLockCommandRegister(devices.front());

    chain.withDevice(0, [&](sim::SimDevice &d) { d = devices.front(); });
    for (PollSlot slot : {PollSlot::JapUserSet, PollSlot::JapUserSet_Old, PollSlot::RPR_OVGR})
        ASSERT_EQ(poll(slot), 0);
    int labels = 0;
    for (const char *panel : {"Group_JapUserSet", "Group_JapUserSet_Old", "Group_RPR_OVGR"}) {
        for (ValueLabel *l : widget(QLatin1String(panel))->findChildren<ValueLabel *>()) {
            ++labels;
            EXPECT_FALSE(l->text().contains("??")) << l->objectName().toStdString();
            EXPECT_EQ(GetValueColour(l), ValueColour::Blue) << l->objectName().toStdString();
        }
    }
    // 57 labels in all: 30 in the new panel, 21 in the old one and 6 in the third. The count makes
    // a label added or lost fail the test.
    EXPECT_EQ(labels, 30 + 21 + 6);
    EXPECT_EQ(text("Label_JapOFR60"), QStringLiteral("61.2 Hz"));
    EXPECT_EQ(text("Label_JapUFR60_Old"), QStringLiteral("59.4 Hz"));
    EXPECT_EQ(text("Label_RPR1Status"), QString::fromUtf8("ロック"));
    // A combo choice reaches the device and reads back blue.
    choose("Combo_JapOVR", 10);
    runQueued();
    ASSERT_EQ(poll(PollSlot::JapUserSet), 0);
    EXPECT_EQ(text("Label_JapOVR"), QStringLiteral("120 V"));
    EXPECT_EQ(colour("Label_JapOVR"), ValueColour::Blue);
}

} // namespace
} // namespace hvn
