// What the Japanese identity, protection, three-phase and shipment panels show for the words the device
// holds (the bundled maps, changed case by case): texts, radios, colours, and the reads an unusable reply
// skips.
#include "tests/pages/japan_panels_fixture.h"
#include "tests/support/run_byte_reply.h"

namespace hvn {
namespace {

// Labels are preset to this marker, so a row that expects Kept proves the poll wrote nothing to
// that label.
const char *const Kept = "<kept>";

// Loads the single-phase bundled map.
class SinglePhase : public Family2bTest {
public:
    void SetUp() override { load("family2a.ini"); }
};

// Loads the three-phase bundled map.
class ThreePhase : public Family2bTest {
public:
    void SetUp() override { load("family2_3p.ini"); }
};

// One row: Function picks input registers (4) or holding registers (anything else) for the single
// Word written at Register.
struct WordCase {
    PollSlot Slot;
    int Function; // 3 holding, 4 input
    int Register;
    int Word;
    const char *Label;
    const char *Shown; // Kept: the label keeps its text
};

// For each row, marks the label, writes one word on slave 1, polls the slot and compares the label
// text. ASSERT stops the test at the first poll that returns non-zero. Words written by earlier
// rows stay on the device.
void checkWords(Family2bTest &t, const std::vector<WordCase> &cases) {
    for (const WordCase &c : cases) {
        const QString label = QString::fromLatin1(c.Label);
        SetLabelText(t.child(label), Kept);
        if (c.Function == 4)
            t.inputs(c.Register, {c.Word});
        else
            t.holdings(c.Register, {c.Word});
        ASSERT_EQ(t.poll(c.Slot), 0);
        EXPECT_EQ(t.text(label), QString::fromUtf8(c.Shown)) << c.Label << " " << c.Word;
    }
}

// Versions are high byte dot low byte, padded to two digits: 0x0105 gives "V1.05", 0x010A gives
// "V1.10", and 0x01FF gives "V1.255". Dates split the same way: 0x1503 gives year 21, week 03.
// 65535 shows unsigned, as "65535 s".
TEST_F(SinglePhase, VersionsDatesAndCountsShowAsWritten) {
    checkWords(*this, {
                          {PollSlot::JapanVersion, 4, 40963, 0x0105, "Label_JapanVersionCOM", "V1.05"},
                          {PollSlot::JapanVersion, 4, 40965, 0x010A, "Label_JapanVersionDSP", "V1.10"},
                          {PollSlot::JapanVersion, 3, 25665, 0x01FF, "Label_JapanVersionSBMS", "V1.255"},
                          {PollSlot::JapanVersion, 4, 1615, 0x0203, "Label_JapanVersionRBMS", "V2.03"},
                          {PollSlot::JapanSet, 4, 1041, 0x1503, "Label_DSPDate", "Y21W03"},
                          {PollSlot::JapanSet, 4, 1044, 0x010A, "Label_CommVer", "V1.10"},
                          {PollSlot::JapanSet, 4, 20840, 0, "Label_DeratingTime", "0 min"},
                          {PollSlot::JapanSet, 4, 1049, 65535, "Label_JapanCountdown", "65535 s"},
                          {PollSlot::JapanSet, 3, 33597, 5500, "Label_Rating", "5500"},
                      });
    EXPECT_EQ(colour("Label_Rating"), ValueColour::Blue);
}

// Only the 1P serial is filtered. The KavelSN1 label on the panel and the KavelSN label beside it
// show the same bytes unfiltered.
TEST_F(SinglePhase, SerialAndNameTextsFilterOnlyTheFilteredSerial) {
    SetLabelText(child("Label_ModelName"), Kept);
    SetLabelText(child("Label_KavelSN"), Kept);
    ASSERT_EQ(poll(PollSlot::JapanVersion), 0);
    ASSERT_EQ(poll(PollSlot::JapanSet), 0);
    // Bytes 24..38 are "HJ55K-1p <B>", 0xE9, "4", 0: hyphen, small letter, blank, 0xE9 and the zero go.
    EXPECT_EQ(text("Label_Japan1P_SN"), QStringLiteral("HJ55K1<B>4"));
    // Bytes 0..13 of 40975 as they are: 0xE9 as its Latin-1 letter.
    const QString unfiltered = QStringLiteral("HJ55K-1p <B>") + QChar(0xE9) + QStringLiteral("4");
    EXPECT_EQ(text("Label_KavelSN1"), unfiltered);
    EXPECT_EQ(text("Label_KavelSN"), unfiltered);
    // The name stops at its zero byte (byte 11); "<B>" is text, never markup.
    const QString name = QStringLiteral("JP-55k <B>") + QChar(0xE9);
    for (const char *label : {"Label_Japan1P_MN", "Label_ModelName2", "Label_ModelName"}) {
        EXPECT_EQ(text(QLatin1String(label)), name) << label;
        EXPECT_EQ(child<QLabel>(QLatin1String(label))->textFormat(), Qt::PlainText) << label;
    }
    // Each word gives its high byte first. The third word's low byte is zero, so the name ends
    // after five letters.
    holdings(44032, {0x4142, 0x4344, 0x4500, 0x4647});
    ASSERT_EQ(poll(PollSlot::JapanVersion), 0);
    EXPECT_EQ(text("Label_Japan1P_MN"), QStringLiteral("ABCDE")); // a zero at byte 5
}

// The run coil 24576 chooses Stop or running. When running, the stand-alone coil 24577 chooses
// "Stand alone" or "On Grid". An exception on the run coil counts as Stop. The radio follows the
// stand-alone coil even when the state is Stop.
TEST_F(SinglePhase, RunStateFollowsTheTwoCoilsAndAnUnusableRunCoilCountsAsStop) {
    const struct {
        bool Run, StandAlone, RunFails;
        const char *State, *Checked;
    } cases[] = {
        {false, false, false, "Stop", "Radio_24577GT"},      {false, true, false, "Stop", "Radio_24577SA"},
        {true, true, false, "Stand alone", "Radio_24577SA"}, {true, false, false, "On Grid", "Radio_24577GT"},
        {true, false, true, "Stop", "Radio_24577GT"},
    };
    for (const auto &c : cases) {
        chain.setCoil(1, 24576, c.Run);
        chain.setCoil(1, 24577, c.StandAlone);
        // Removes the previous row's fault, so only the last row's run coil fails.
        chain.clearFaults();
        if (c.RunFails)
            chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 2, 0, 24576, 1});
        ASSERT_EQ(poll(PollSlot::JapanSet), 0);
        EXPECT_EQ(text("Label_JapanState"), QLatin1String(c.State)) << c.Run << c.StandAlone << c.RunFails;
        EXPECT_TRUE(checked(QLatin1String(c.Checked))) << c.Checked;
    }
}

TEST_F(SinglePhase, ARunByteOtherThanZeroOrOneShowsNoState) {
    for (const bool standAlone : {false, true}) {
        SCOPED_TRACE(standAlone);
        chain.setCoil(1, 24577, standAlone);
        chain.addFrameKind(test::runByteReply(2));
        SetLabelText(child("Label_JapanState"), Kept);
        ASSERT_EQ(poll(PollSlot::JapanSet), 0);
        EXPECT_EQ(text("Label_JapanState"), QStringLiteral("??"));
    }
}

// An exception on 44032 leaves only the name label at the marker. Version, countdown and radio
// values read in the same poll still update.
TEST_F(SinglePhase, AnUnusableReplySkipsOnlyItsOwnLabels) {
    chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 2, 0, 44032, 3});
    SetLabelText(child("Label_ModelName2"), Kept);
    ASSERT_EQ(poll(PollSlot::JapanSet), 0);
    EXPECT_EQ(text("Label_ModelName2"), QLatin1String(Kept));
    EXPECT_EQ(text("Label_DSPVer"), QStringLiteral("V2.03"));
    EXPECT_EQ(text("Label_JapanCountdown"), QStringLiteral("65535 s"));
    EXPECT_TRUE(checked(QStringLiteral("Radio_GfONJapan")));
}

TEST_F(SinglePhase, ProtectionMasksCheckEveryBitsRadioAndOddWholeValuesMoveNothing) {
    ASSERT_EQ(poll(PollSlot::JapanProtectSet), 0);
    // 33648 = 0x0203: only the two islanding bits have switches; 33658 = 0x0006.
    for (const char *on : {"JapanAntiActive", "JapanAntiPassive", "JapanFlicker1_SW", "JapanFlicker2_SW"})
        EXPECT_TRUE(checked("Radio_" + QLatin1String(on) + "ON")) << on;
    for (const char *off :
         {"JapanInherent", "JapanAdditional", "JapanL1L2OVR", "JapanL1L2UVR", "JapanL1L2OFR", "JapanL1L2UFR",
          "JapanLNOVR", "OrrinBatteryStandy", "OrrinReverseDetect", "JapanEnaBackToNormalMode"})
        EXPECT_TRUE(checked("Radio_" + QLatin1String(off) + "OFF")) << off;
    EXPECT_TRUE(checked(QStringLiteral("Radio_JapanInitAction3")));
    EXPECT_TRUE(checked(QStringLiteral("Radio_JapanThermalProtectOff")));

    // With 3 at 33659, the poll leaves InitAction3 checked. With 2 at 25366, it checks the
    // ground-fault On radio.
    holdings(33659, {3});
    holdings(25366, {2});
    ASSERT_EQ(poll(PollSlot::JapanProtectSet), 0);
    EXPECT_TRUE(checked(QStringLiteral("Radio_JapanInitAction3"))); // 3 moves no radio
    EXPECT_TRUE(checked(QStringLiteral("Radio_JapanGroundFaultOn")));
}

// Three-phase identity texts come from the map as is, with the serial filtered the same way as the
// 1P serial.
TEST_F(ThreePhase, IdentityShowsVersionsDatesSerialAndName) {
    ASSERT_EQ(poll(PollSlot::JapanSet3P), 0);
    const struct {
        const char *Label, *Shown;
    } cases[] = {{"Label_Version_COMM", "V2.03"}, {"Label_Date_COMM", "Y21W03"},
                 {"Label_Version_DSP", "V1.05"},  {"Label_Date_DSP", "Y21W07"},
                 {"Label_Version_RED", "V1.10"},  {"Label_Date_RED", "Y21W18"},
                 {"Label_InvSN3", "HJ10K3<B>0"}};
    for (const auto &c : cases)
        EXPECT_EQ(text(QLatin1String(c.Label)), QLatin1String(c.Shown)) << c.Label;
    EXPECT_EQ(text("Label_Japan3P_ModelName"), QStringLiteral("JP-10k <B>") + QChar(0xE9));
}

// Mode word bits: 13 (bits 0, 2, 3) gives the first text, 15 gives both texts, 2 (bit 1) gives the
// second text, and 4 gives "OFF". 0x8000 shows as "Cap 327.68", which is 32768 hundredths, and 90
// as "Ind 0.90". 3050 shows as "30 sec", 1151 as "115.1 V", and 5 as "0.05 Sec". 33616 = 2 keeps
// the marker.
TEST_F(ThreePhase, UserSettingsShowTheirWordsAndPaintThemBlue) {
    PaintRed(child("Label_Japan3P_UHighOff"));
    checkWords(
        *this,
        {
            {PollSlot::UserSetJapan3P, 3, 33648, 13, "Label_Japan3P_RunST_Mode", "能動方式"},
            {PollSlot::UserSetJapan3P, 3, 33648, 15, "Label_Japan3P_RunST_Mode", "能動方式&受動方式"},
            {PollSlot::UserSetJapan3P, 3, 33648, 2, "Label_Japan3P_RunST_Mode", "受動方式"},
            {PollSlot::UserSetJapan3P, 3, 33648, 4, "Label_Japan3P_RunST_Mode", "OFF"},
            {PollSlot::UserSetJapan3P, 3, 48769, 0x8000, "Label_Japan3P_PowerSuppress", "Cap 327.68"},
            {PollSlot::UserSetJapan3P, 3, 48769, 90, "Label_Japan3P_PowerSuppress", "Ind 0.90"},
            {PollSlot::UserSetJapan3P, 3, 799, 0xFFF6, "Label_Japan3P_PowerManage", "-10 %"},
            {PollSlot::UserSetJapan3P, 3, 33616, 8, "Label_Japan3P_VoltageSuppressionMode", "系統電圧上昇抑"},
            {PollSlot::UserSetJapan3P, 3, 33616, 2, "Label_Japan3P_VoltageSuppressionMode", Kept},
            {PollSlot::UserSetJapan3P, 3, 48154, 3050, "Label_Japan3P_ReclosureTime", "30 sec"},
            {PollSlot::UserSetJapan3P, 3, 48163, 300, "Label_Japan3P_InvID", "300"},
            {PollSlot::UserSetJapan3P, 3, 798, 7, "Label_Japan3P_ActivePowerMode", "Enable"},
            {PollSlot::UserSetJapan3P, 3, 33552, 1151, "Label_Japan3P_UHighOff", "115.1 V"},
            {PollSlot::UserSetJapan3P, 3, 33569, 5, "Label_Japan3P_FHighOffTime", "0.05 Sec"},
            {PollSlot::UserSetJapan3P, 3, 48791, 95, "Label_Japan3P_ReactivePF", "0.95"},
            {PollSlot::UserSetJapan3P, 3, 48793, 50, "Label_Japan3P_SuppressLevel", "50%"},
        });
    // The red paint on this label is replaced by blue after the polls.
    EXPECT_EQ(colour("Label_Japan3P_UHighOff"), ValueColour::Blue);
}

// Rows accumulate: the country-47 row runs on the flipped words. It leaves the 50 Hz radio checked
// from the earlier 45, and the unlock button disabled.
TEST_F(ThreePhase, RadiosAndTheUnlockButtonFollowTheirBits) {
    const struct {
        const char *What;
        std::function<void(sim::SimChain &)> Set;
        std::vector<const char *> Checked;
        bool UnlockEnabled;
    } cases[] = {
        {"as mapped",
         [](sim::SimChain &) {},
         {"Radio_Japan3P_InsulationON", "Radio_Japan3P_GroundCurrentOFF", "Radio_Japan3P_RemoteON",
          "Radio_Japan3P_GridLockON", "Radio_Japan3P_Country60Hz"},
         true},
        {"flipped",
         [](sim::SimChain &c) {
             c.setCoil(1, 24641, false);
             c.setCoil(1, 24642, true);
             c.setCoil(1, 24576, false);
             c.setHolding(1, 48158, 0xFFFD);
             c.setHolding(1, 25411, 0xFFFE);
             c.setHolding(1, 797, 45);
         },
         {"Radio_Japan3P_InsulationOFF", "Radio_Japan3P_GroundCurrentON", "Radio_Japan3P_RemoteOFF",
          "Radio_Japan3P_GridLockOFF", "Radio_Japan3P_Country50Hz"},
         false},
        {"country 47 moves neither",
         [](sim::SimChain &c) { c.setHolding(1, 797, 47); },
         {"Radio_Japan3P_Country50Hz"},
         false},
    };
    for (const auto &c : cases) {
        c.Set(chain);
        ASSERT_EQ(poll(PollSlot::UserSetJapan3P), 0);
        for (const char *radio : c.Checked)
            EXPECT_TRUE(checked(QLatin1String(radio))) << c.What << " " << radio;
        EXPECT_EQ(child("Btn_Japan3P_GridUnlock")->isEnabled(), c.UnlockEnabled) << c.What;
    }
}

// Coil 24627 on checks the LED test ON radio, and off checks OFF. Each state is polled in turn.
TEST_F(ThreePhase, LedTestRadiosFollowTheCoil) {
    for (const bool on : {true, false}) {
        chain.setCoil(1, 24627, on);
        ASSERT_EQ(poll(PollSlot::ShipmentTest), 0);
        EXPECT_TRUE(checked(on ? QStringLiteral("Radio_LEDTestON") : QStringLiteral("Radio_LEDTestOFF")));
    }
}

// With every Japanese panel hidden, each of the six poll items returns 0 and the serial log gains
// no frame.
TEST_F(ThreePhase, HiddenPanelsReadNothing) {
    for (const PanelLayout &l : JapanLayouts())
        child(l.Panel)->setHidden(true);
    const std::size_t before = link.Serial->Writes.size();
    for (PollSlot s : {PollSlot::JapanVersion, PollSlot::JapanSet, PollSlot::JapanProtectSet,
                       PollSlot::JapanSet3P, PollSlot::UserSetJapan3P, PollSlot::ShipmentTest})
        EXPECT_EQ(poll(s), 0);
    EXPECT_EQ(link.Serial->Writes.size(), before);
}

} // namespace
} // namespace hvn
