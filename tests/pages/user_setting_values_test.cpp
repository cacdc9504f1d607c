// What the two user-setting panels show for the words the device holds: texts, colours, and the steps a
// reply that cannot be used skips.
#include "sim/chain_file.h"
#include "tests/pages/user_setting_fixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace hvn {
namespace {

// Sentinel text written into a label before each poll; a case that expects it proves the decode
// left the label alone instead of writing any text.
const char *const Kept = "<kept>";

// One expected reading: the mode passed to the poll, the single word stored in the label's
// register, and the text the label must then show.
struct Shown {
    std::int32_t Mode;
    int Word;
    const char *Text; // Kept: the label keeps its text
};

// The texts one label shows for the words of its register.
struct LabelCases {
    const char *Label;
    // Holding register address whose one word feeds the label; each row stores its word there and
    // the helper sets it back to 0 afterwards.
    int Register;
    std::vector<Shown> Rows;
};

// Runs every row of every label through a full poll of the given slot, so each case tests reading
// and decoding together rather than a decode function alone.
void checkDecodes(Family2aTest &t, PollSlot slot, const std::vector<LabelCases> &labels) {
    for (const LabelCases &l : labels) {
        const QString label = QString::fromLatin1(l.Label);
        for (const Shown &c : l.Rows) {
            // Presetting the label lets a Kept row tell "not written" apart from "written with the
            // same text".
            SetLabelText(t.widget(label), Kept);
            t.holdings(l.Register, {c.Word});
            // An ASSERT here returns from this helper only, so a failed poll skips the remaining
            // rows but the calling test still runs to its end.
            ASSERT_EQ(t.poll(slot, c.Mode), 0) << l.Label << " " << c.Word << " mode " << c.Mode;
            EXPECT_EQ(t.text(label), QString::fromUtf8(c.Text))
                << l.Label << " " << c.Word << " mode " << c.Mode;
            // The colour check covers Kept rows too: an unlisted word leaves the text, yet the
            // label is still repainted blue as read.
            EXPECT_EQ(t.colour(label), ValueColour::Blue) << l.Label;
            // Putting the word back to 0 means every row starts from registers that hold 0 apart
            // from its own word.
            t.holdings(l.Register, {0});
        }
    }
}

TEST_F(Family2aTest, UserSettingPanelDecodesEveryRowAsItsTableSays) {
    checkDecodes(*this, PollSlot::JapUserSet,
                 {
                     {"Label_JapOVR", 25344, {{0, 0, "110 V"}, {0, 10, "120 V"}, {0, 11, Kept}}},
                     {"Label_JapUVR", 25345, {{0, 12, "92 V"}}},
                     {"Label_JapVST", 25346, {{0, 1, "1.0 sec"}}},
                     {"Label_JapOFR60", 25347, {{0, 3, "60.8 Hz"}, {0, 0, "60.5 Hz"}, {3, 0, "60.6 Hz"}}},
                     {"Label_JapUFR60",
                      25348,
                      {{1, 14, "58.4 Hz"},
                       {3, 13, "59.5 Hz"},
                       {3, 14, "57.0 Hz"},
                       {3, 25, "58.1 Hz"},
                       {5, 14, "58.4 Hz"}}},
                     {"Label_JapOFR50", 25354, {{0, 15, "52.0 Hz"}, {3, 0, "50.5 Hz"}}},
                     {"Label_JapUFR50",
                      25355,
                      {{2, 11, "48.1 Hz"}, {3, 10, "49.5 Hz"}, {3, 11, "47.0 Hz"}, {3, 25, "48.4 Hz"}}},
                     {"Label_JapRT", 25350, {{0, 4, "Set"}}},
                     {"Label_JapSuppVolt", 25351, {{0, 0, "OFF"}, {0, 2, "107.5 V"}, {0, 12, Kept}}},
                     {"Label_JapIslandPass", 25352, {{0, 2, "OFF"}, {0, 1, "ON"}}},
                     {"Label_JapSupLevel", 25353, {{0, 7, "0 %"}}},
                     {"Label_JapRCMU", 25356, {{0, 9, "ON"}}},
                     {"Label_JapInOutDoor", 25357, {{0, 2, "Out-door"}}},
                     {"Label_JapConstPF",
                      25358,
                      {{0, 1, "Ind 0.8"}, {0, 22, "Cap 0.99"}, {0, 41, "Cap 0.80"}, {0, 42, "??"}}},
                     {"Label_JapQU_PU", 25359, {{0, 1, "105.0/107.0V"}, {0, 12, Kept}}},
                     {"Label_JapQU_PF", 25360, {{0, 15, "1.00"}, {0, 300, "3.85"}}},
                     {"Label_JapPMM", 25361, {{0, 1, "Rated"}}},
                     {"Label_JapAPP", 25362, {{0, 65535, "65535 %"}}},
                     {"Label_JapAPS", 25363, {{0, 600, "600"}}},
                     {"Label_JapActiveIslanding", 25364, {{0, 2, "Gain C"}, {0, 3, Kept}}},
                     {"Label_JapRPRStandbyTime", 25365, {{0, 5, "6000"}}},
                     {"Label_JapGroundFault", 25366, {{0, 1, "ON"}}},
                     {"Label_JapanSetMainLoadCal", 25367, {{0, 1, "ON"}}},
                     {"Label_JapanCurrBackflowProtect", 25368, {{0, 0x0101, "ON"}, {0, 0x0100, "OFF"}}},
                     {"Label_JapanTraceLoad", 25369, {{0, 0x0001, "ON"}}},
                     {"Label_JapIDsetting", 44040, {{0, 7, "7"}}},
                     {"Label_JapUFRDelayTime", 48147, {{0, 200, "2.0 sec"}, {0, 75, "75??"}, {0, 0, "0??"}}},
                     {"Label_JapanFreqFBGain", 48235, {{0, 40000, "40000"}}},
                     {"Label_JapanMaxInjReactivePow", 48236, {{0, 12, "12"}}},
                 });
    // The same poll also fills the protocol label, which is painted green rather than the blue of
    // the value labels.
    EXPECT_EQ(text("Label_InvProtocol"), QStringLiteral("Kavel"));
    EXPECT_EQ(GetValueColour(protocol), ValueColour::Green);
}

// The old panel reads the same registers with its own tables: OFR60_Old shows 60.6 Hz for word 0
// in both mode 0 and mode 3, where the new panel shows 60.5 Hz in mode 0, and QU_PU_Old names
// indexes instead of voltages.
TEST_F(Family2aTest, OldPanelDecodesWithItsOwnBasesAndLists) {
    checkDecodes(*this, PollSlot::JapUserSet_Old,
                 {
                     {"Label_JapOFR60_Old", 25347, {{0, 0, "60.6 Hz"}, {3, 0, "60.6 Hz"}}},
                     {"Label_JapUFR60_Old", 25348, {{0, 0, "58.2 Hz"}}},
                     {"Label_JapOFR50_Old", 25354, {{0, 10, "51.5 Hz"}}},
                     {"Label_JapUFR50_Old", 25355, {{0, 10, "49.5 Hz"}, {0, 11, "49.6 Hz"}}},
                     {"Label_JapQU_PU_Old", 25359, {{0, 3, "Index3"}, {0, 12, Kept}}},
                     {"Label_JapConstPF_Old", 25358, {{0, 41, "Cap 0.80"}, {0, 1, "Ind 0.8"}}},
                     {"Label_JapOVR_Old", 25344, {{0, 11, Kept}}},
                     {"Label_JapAPS_Old", 25363, {{0, 300, "300"}}},
                     {"Label_JapIDsetting_Old", 44040, {{0, 40, "40"}}},
                 });
}

TEST_F(Family2aTest, UnusableBlockSkipsItsStepsAndLeavesTextAndColour) {
    // The ID word and the two words from 25368 are stored so later steps have values to show if
    // they are read.
    holdings(44040, {9});
    holdings(25368, {1, 1});
    // Block not usable: the new panel goes on at 44040 and leaves the block's labels as they were.
    chain.addFault({sim::FaultKind::WrongFunction, 1, 2, 0, 0, 25344, 3});
    // Painting red first makes any repaint by the poll show as a change to blue.
    PaintRed(widget("Label_JapOVR"));
    PaintRed(widget("Label_JapUFRDelayTime"));
    ASSERT_EQ(poll(PollSlot::JapUserSet), 0);
    EXPECT_EQ(text("Label_JapOVR"), QStringLiteral("??"));
    EXPECT_EQ(colour("Label_JapOVR"), ValueColour::Red);
    // The delay-time label stays red as well, so the step that reads it is skipped along with the
    // block.
    EXPECT_EQ(colour("Label_JapUFRDelayTime"), ValueColour::Red);
    // The ID setting at 44040 is still read and shown, so the new panel carries on past the
    // unusable block.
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
    // OVR word 3 reads 113 V, between word 0 at 110 V and word 10 at 120 V in the table of the
    // first test.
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
    // Hiding the three group boxes must make their polls skip the bus entirely.
    const char *const panels[] = {"Group_JapUserSet", "Group_JapUserSet_Old", "Group_RPR_OVGR"};
    for (const char *p : panels)
        widget(QLatin1String(p))->hide();
    EXPECT_EQ(poll(PollSlot::JapUserSet), 0);
    EXPECT_EQ(poll(PollSlot::JapUserSet_Old), 0);
    EXPECT_EQ(poll(PollSlot::RPR_OVGR), 0);
    // No bytes reached the serial port, so a hidden panel sends no request at all.
    EXPECT_TRUE(link.Serial->Writes.empty());
    EXPECT_EQ(text("Label_InvProtocol"), QStringLiteral("???"));
    for (const char *p : panels)
        widget(QLatin1String(p))->show();
    // With writes failing at the transport, each visible panel's poll returns 1 instead of 0.
    link.Serial->FailWrite = true;
    EXPECT_EQ(poll(PollSlot::JapUserSet), 1);
    EXPECT_EQ(poll(PollSlot::JapUserSet_Old), 1);
    EXPECT_EQ(poll(PollSlot::RPR_OVGR), 1);
}

// The bundled map of the single-phase device fills every value label of the three panels in one pass.
TEST_F(Family2aTest, BundledMapFillsEveryValueLabelOfTheThreePanelsInOnePass) {
    // The chain file is written into a temporary directory that is removed when the test ends; its
    // Map line points at the map stored under the source tree.
    QTemporaryDir dir;
    QFile chainFile(dir.filePath("chain.ini"));
    ASSERT_TRUE(chainFile.open(QIODevice::WriteOnly));
    chainFile.write(
        ("[Device1]\nId = 1\nBaudCode = 3\nMap = " HVN_SOURCE_DIR "/resources/sim/family2a.ini\n"));
    chainFile.close();
    std::vector<sim::SimDevice> devices;
    std::string error;
    // The parsed list must hold exactly the one device the file declares; error carries the
    // parser's message when loading fails.
    ASSERT_TRUE(sim::loadChainFile(chainFile.fileName().toStdString(), devices, error)) << error;
    ASSERT_EQ(devices.size(), 1u);
    // The lock-command register is added to the loaded device before it is copied into the chain.
    sim::addLockCommandRegister(devices.front());

    // Device 0 of the simulated chain is replaced by the loaded device, so every poll below reads
    // the bundled map's values.
    chain.withDevice(0, [&](sim::SimDevice &d) { d = devices.front(); });
    for (PollSlot slot : {PollSlot::JapUserSet, PollSlot::JapUserSet_Old, PollSlot::RPR_OVGR})
        ASSERT_EQ(poll(slot), 0);
    int labels = 0;
    for (const char *panel : {"Group_JapUserSet", "Group_JapUserSet_Old", "Group_RPR_OVGR"}) {
        // Every ValueLabel in a panel counts, so a label the map leaves without a value fails both
        // here and in the total below.
        for (ValueLabel *l : widget(QLatin1String(panel))->findChildren<ValueLabel *>()) {
            ++labels;
            EXPECT_FALSE(l->text().contains("??")) << l->objectName().toStdString();
            EXPECT_EQ(GetValueColour(l), ValueColour::Blue) << l->objectName().toStdString();
        }
    }
    // 30, 21 and 6 are the value labels of the new panel, the old panel and the trip-input panel,
    // 57 in all.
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
