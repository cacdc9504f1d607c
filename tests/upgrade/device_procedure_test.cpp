// The per-device procedure on virtual time against the simulated bootloader: the frames of each step,
// the waits between them, the tries, and what the device is left with.
#include "tests/upgrade/procedure_fixture.h"

using namespace hvn;
using namespace hvn::test;

namespace {

class DeviceProcedureTest : public ProcedureFixture {};

// Adds nothing to ProcedureFixture beyond the tests' own suite name.
TEST_F(DeviceProcedureTest, ProgramsTheDeviceWithTheStepWaitsAndLeavesItDone) {
    start({device(Id)});
    // Taken before the run, so the first frame's gap in the table below is measured from the start
    // of the procedure.
    const qint64 t0 = Clock.nowMs();
    // A failure reports the last line the procedure logged, which is where it stopped.
    ASSERT_EQ(procedure().RunDeviceProcedure(Id), 0) << Log.Lines.back().toStdString();

    // A finished device has the whole image in flash and has left the bootloader; its flags show
    // it deselected, programmed and with its last step confirmed, and its row reads Done in column
    // 10 and Normal in column 4.
    EXPECT_EQ(Boot->flash(Id), imageBytes());
    EXPECT_FALSE(Boot->inBootloader(Id));
    EXPECT_EQ(Tool.Selected[Id], 0);
    EXPECT_EQ(Tool.Programmed[Id], 1);
    EXPECT_EQ(Tool.StepOk[Id], 1);
    EXPECT_EQ(Tool.LastDoneId, Id);
    EXPECT_EQ(Host.Cells.value({Id, 10}), "Done");
    EXPECT_EQ(Host.Cells.value({Id, 4}), "Normal");
    EXPECT_TRUE(redLines().isEmpty()) << redLines().join('\n').toStdString();

    // Each frame with the time since the one before: the step's wait before writing, the previous
    // step's wait before reading and the 5000 ms between steps.
    const std::vector<SentFrame> frames = sent();
    // Pairs each frame's command with its distance from the frame before, the first one from t0,
    // so one changed wait shows up as one wrong number.
    std::vector<std::pair<int, qint64>> got;
    qint64 last = t0;
    for (const SentFrame &f : frames) {
        got.push_back({f.command(), f.AtMs - last});
        last = f.AtMs;
    }
    // Select Processor (0x11) follows EnterBoot2 by that step's 120 ms read wait, the 5000 ms
    // between steps and its own 20 ms write wait; the first programming frame (0x10) follows
    // Select Bank by its 4000 ms read wait and 5000 ms, with no write wait of its own.
    std::vector<std::pair<int, qint64>> want = {
        {0x05, 20}, {0x06, 140}, {0x11, 120 + 5000 + 20}, {0x12, 200 + 5000 + 20}, {0x10, 4000 + 5000}};
    // The other nine programming frames follow 250 ms apart; the checksum step (0x13) then adds
    // two 5000 ms pauses and 20 ms to the last block's 250.
    for (int block = 1; block < 10; ++block)
        want.push_back({0x10, 250});
    want.push_back({0x13, 250 + 5000 + 5000 + 20});
    want.push_back({0x14, 500 + 2000 + 20});
    EXPECT_EQ(got, want);
    // Entered at the device's own rate, programmed at the image's.
    EXPECT_EQ(Link.Serial->Speeds, (std::vector<int>{4800, 38400, 9600}));
    // frames[2] is Select Processor, the first frame after the two that enter the bootloader.
    EXPECT_EQ(frames[2].Bytes.left(2), QByteArray("\x00\xE0", 2)) << "the steps after entering are broadcast";

    const QStringList lines(Log.Lines.begin(), Log.Lines.end());
    // Only the step headings, in the order logged, so a skipped or repeated step fails the
    // comparison.
    QStringList steps;
    for (const QString &l : lines)
        if (l.startsWith("Step"))
            steps << l;
    EXPECT_EQ(steps, QStringList({"Step1 - Check Device", "Step2 - Enter bootloader mode",
                                  "Step3 - Select Processor", "Step4 - Select Bank", "Step5 - Programming",
                                  "Step6 - Bank Close", "Step7 - Done"}));
    // The image's CRC10 as the log prints it: upper-case hexadecimal padded to four digits, so
    // 0xABC becomes "0ABC"; both the host's and the device's checksum lines must show it.
    const QString crc = QString::number(Tool.Meta.Crc10, 16).toUpper().rightJustified(4, '0');
    for (const QString &line :
         {QString("   ID3: Enter bootloader mode1 - OK"), QString("   ID3: Enter bootloader mode2 - OK"),
          QString("   ID:3 Select Processor 1 OK"), QString("   Bank select: 1"),
          QString("   This Device Starts address: 0x08000000"), QString("   ID3: Bank select OK"),
          QString("   Total Hex Length: 1280"), "   PC_CheckSUM - 0x" + crc,
          "   ID3: INV_CheckSUM - 0x" + crc, QString("   ID3: Check SUM CRC & Bank Close OK"),
          QString("   ID3: Done - Bank = 1")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
}

// Each case sets the image's product ID and the device's hardware version and product ID, and
// expects either 0 with no red line or 1 with exactly one. The last three cases show the listed
// pair is accepted only as image 0x00010201 on device 0x00010203, not the other way round, and
// that image 0x00020000 is taken for device 0x00777777.
TEST_F(DeviceProcedureTest, CheckDeviceRefusesWhatDoesNotFitBeforeAnyFrame) {
    struct Case {
        const char *Name;
        std::uint8_t HwMajor, HwMinor;
        std::uint32_t ImageId, DeviceId;
        const char *Red; // nullptr: accepted
    };
    // The red texts are compared whole, spacing included, since redLines() must equal the one-line
    // list.
    const Case cases[] = {
        {"major", 3, 10, 0x00012345, 0x00012345, "ID3: HW Version No Match"},
        {"minor", 2, 11, 0x00012345, 0x00012345, "ID3: HW Version  No Match"},
        {"other product", 2, 10, 0x00012345, 0x00012346, "ID3: PID No Match "},
        {"listed pair", 2, 10, 0x00010201, 0x00010203, nullptr},
        {"not the listed pair", 2, 10, 0x00010201, 0x00010102, "ID3: PID No Match "},
        {"image for any device", 2, 10, 0x00020000, 0x00777777, nullptr},
        {"the other way round", 2, 10, 0x00010203, 0x00010201, "ID3: PID No Match "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh sink per case, so redLines() holds only this case's refusal.
        Log = VectorLineSink();
        // arg() writes eight zero-padded hex digits and toUpper() also raises the prefix, so
        // 0x12345 gives "0X00012345"; the next line puts the lower-case 'x' back to make
        // "0x00012345".
        Tool.Meta.ProductId = QStringLiteral("0x%1").arg(c.ImageId, 8, 16, QLatin1Char('0')).toUpper();
        Tool.Meta.ProductId[1] = 'x';
        Tool.HwVersions[Id][1] = {c.HwMajor, c.HwMinor};
        Tool.ProductIds[Id] = static_cast<std::int32_t>(c.DeviceId);
        EXPECT_EQ(procedure().CheckDevice(Id), c.Red ? 1 : 0);
        EXPECT_EQ(redLines(), c.Red ? QStringList{c.Red} : QStringList());
    }
    // The same product ID mismatch through the whole procedure returns 1 with sent() still empty:
    // the check runs before any frame.
    Tool.Meta.ProductId = "0x00012345";
    Tool.ProductIds[Id] = 0x00012346;
    start({});
    EXPECT_EQ(procedure().RunDeviceProcedure(Id), 1);
    EXPECT_TRUE(sent().empty());
}

TEST_F(DeviceProcedureTest, EnterBootloaderAlternatesTheOwnRateWith9600) {
    // The device hears EnterBoot1 only at 9600, and misses the first EnterBoot2 there.
    sim::SimDevice d = device(Id);
    d.Boot->Faults.IgnoreEnterAtOwnRate = true;
    d.Boot->Faults.Silent[0x06] = 1;
    start({d});
    ASSERT_EQ(procedure().EnterBootloader(Id), 0);
    EXPECT_TRUE(Boot->inBootloader(Id));
    EXPECT_EQ(Tool.StepOk[Id], 1);

    std::vector<std::pair<int, int>> got; // command, speed it went out at
    // speed counts the writes seen so far and indexes sent() with it, so each write event takes
    // the next sent frame.
    std::size_t speed = 0;
    const auto &events = Link.Serial->Events;
    int bps = 0;
    for (const auto &e : events) {
        if (e.what.startsWith("speed "))
            bps = e.what.mid(6).toInt();
        if (e.what == "write")
            got.push_back({sent()[speed++].command(), bps});
    }
    // Attempt 1 at 38400: not heard. Attempt 2 at 9600: EnterBoot2 unanswered, 2000 ms. Attempt 3 at
    // 38400: not heard. Attempt 4 at 9600: both confirmed.
    EXPECT_EQ(got,
              (std::vector<std::pair<int, int>>{
                  {0x05, 38400}, {0x05, 9600}, {0x06, 9600}, {0x05, 38400}, {0x05, 9600}, {0x06, 9600}}));
    const std::vector<SentFrame> frames = sent();
    // The unanswered EnterBoot2 costs its 120 ms read wait, the 2000 ms pause and the 20 ms before
    // the next EnterBoot1.
    EXPECT_EQ(frames[3].AtMs - frames[2].AtMs, 120 + 2000 + 20);
    EXPECT_EQ(linesWith("Enter bootloader mode1 - OK"), 2);
}

// With EnterBoot1 unsupported by the bootloader, each of five attempts logs an error, EnterBoot2
// is never sent and the step is not confirmed.
TEST_F(DeviceProcedureTest, AnUnsupportedEnterBoot1IsAnErrorEveryAttempt) {
    sim::SimDevice d = device(Id);
    d.Boot->Unsupported.insert(0x05);
    start({d});
    EXPECT_EQ(procedure().EnterBootloader(Id), 1);
    EXPECT_EQ(redLines(), QStringList(5, "   ID3: Enter bootloader mode1 - ERROR"));
    EXPECT_EQ(sent(0x06).size(), 0u);
    EXPECT_EQ(Tool.StepOk[Id], 0);
}

// A step that fails some tries recovers within its five; one that fails all five ends the procedure with
// the device still selected and not done.
struct StepFault {
    const char *Name;
    void (*Fault)(sim::BootFaults &);
    // The value RunDeviceProcedure must return: 0 when the step recovered, 1 when it gave up.
    int Result;
    int Command;  // the step's frame
    int Frames;   // how many of them went out
    qint64 Retry; // time between the first two
    // A line that must be among the red lines; nullptr skips that check.
    const char *Red;
};

// Lets googletest name a failing case instead of printing the struct's bytes.
void PrintTo(const StepFault &c, std::ostream *os) {
    *os << c.Name;
}

class StepFaultTest : public ProcedureFixture, public ::testing::WithParamInterface<StepFault> {};

TEST_P(StepFaultTest, RecoversWithinItsTriesOrFailsLeavingTheDeviceSelected) {
    const StepFault &c = GetParam();
    sim::SimDevice d = device(Id);
    c.Fault(d.Boot->Faults);
    start({d});
    EXPECT_EQ(procedure().RunDeviceProcedure(Id), c.Result);
    const std::vector<SentFrame> frames = sent(c.Command);
    // ASSERT stops on a wrong count, so frames[1] below is read only when it is expected to exist.
    ASSERT_EQ(static_cast<int>(frames.size()), c.Frames);
    if (c.Frames > 1) {
        EXPECT_EQ(frames[1].AtMs - frames[0].AtMs, c.Retry);
    }
    if (c.Red) {
        EXPECT_TRUE(redLines().contains(c.Red)) << redLines().join('\n').toStdString();
    }
    // A recovered step still leaves the whole image flashed and the device deselected.
    if (c.Result == 0) {
        EXPECT_EQ(Boot->flash(Id), imageBytes());
        EXPECT_EQ(Tool.Selected[Id], 0);
        return;
    }
    EXPECT_EQ(Tool.Selected[Id], 1);
    EXPECT_EQ(Tool.StepOk[Id], 0);
    EXPECT_EQ(Tool.Programmed[Id], 0);
    EXPECT_NE(Host.Cells.value({Id, 10}), "Done");
}

// Retry is the gap between the step's first two frames: Select Processor retries after 20 + 200 +
// 2000 ms, Select Bank after 20 + 4000 + 6000, the checksum step after 20 + 500 and Done after 20
// + 200. One bad CRC costs Select Processor one more frame like a silent reply, while stray bytes
// cost none. SilentFromBlock4 surfaces at the checksum step (0x13), which fails all five tries.
INSTANTIATE_TEST_SUITE_P(
    Faults, StepFaultTest,
    ::testing::Values( // Unanswered twice: EnterBoot1 again at 9600, then once more at the own rate
                       // (not heard by the bootloader) and at 9600, each after 2000 ms.
        StepFault{"EnterBoot2SilentTwice", [](sim::BootFaults &f) { f.Silent[0x06] = 2; }, 0, 0x06, 3,
                  120 + 2000 + 20 + 120 + 20, nullptr},
        StepFault{"SelectProcessorSilentTwice", [](sim::BootFaults &f) { f.Silent[0x11] = 2; }, 0, 0x11, 3,
                  20 + 200 + 2000, "   ID:3 Select Processor 1 Error"},
        StepFault{"SelectBankSilent", [](sim::BootFaults &f) { f.Silent[0x12] = 5; }, 1, 0x12, 5,
                  20 + 4000 + 6000, "   ID3: Bank select Error"},
        StepFault{"WrongChecksumTwice", [](sim::BootFaults &f) { f.WrongChecksum = 2; }, 0, 0x13, 3, 20 + 500,
                  "   ID3: Check SUM CRC& Bank Close Error"},
        StepFault{"BadCrc", [](sim::BootFaults &f) { f.BadCrc = 1; }, 0, 0x11, 2, 20 + 200 + 2000,
                  "   ID:3 Select Processor 1 Error"},
        StepFault{"StrayBytes", [](sim::BootFaults &f) { f.StrayBytes = 3; }, 0, 0x11, 1, 0, nullptr},
        StepFault{"DoneSilentTwice", [](sim::BootFaults &f) { f.Silent[0x14] = 2; }, 0, 0x14, 3, 20 + 200,
                  nullptr},
        StepFault{"DoneSilent", [](sim::BootFaults &f) { f.Silent[0x14] = 5; }, 1, 0x14, 5, 20 + 200,
                  nullptr},
        StepFault{"SilentFromBlock4", [](sim::BootFaults &f) { f.SilentFromBlock = 4; }, 1, 0x13, 5, 20 + 500,
                  "   ID3: Check SUM CRC& Bank Close Error"}),
    [](const ::testing::TestParamInfo<StepFault> &info) { return std::string(info.param.Name); });

// Done unanswered on all five tries: five error lines, and the row keeps its progress of 0.00 and
// state Boot instead of Done and Normal.
TEST_F(DeviceProcedureTest, ADoneThatNeverComesLeavesTheRowAsItWas) {
    sim::SimDevice d = device(Id);
    d.Boot->Faults.Silent[0x14] = 5;
    start({d});
    EXPECT_EQ(procedure().RunDeviceProcedure(Id), 1);
    EXPECT_EQ(linesWith("   ID3: Done - ERROR"), 5);
    EXPECT_EQ(Host.Cells.value({Id, 10}), "0.00");
    EXPECT_EQ(Host.Cells.value({Id, 4}), "Boot");
    EXPECT_EQ(Tool.Selected[Id], 1);
    EXPECT_EQ(Tool.StepOk[Id], 0);
}

TEST_F(DeviceProcedureTest, ExchangeBootTakesOnlyAWholeBufferReply) {
    // Scripted replies, no chain: a reply behind a stray byte, then under six bytes, then the reply.
    Link.Serial->OnWrite = nullptr;
    const QByteArray reply =
        withCrc(QByteArray::fromHex("ffff030005") + QByteArray("\x00\x45\x23\x01\x00", 5));
    Link.Serial->queueReply(QByteArray(1, '\x00') + reply, 10);
    Link.Serial->queueReply(QByteArray::fromHex("ffff03"), 10);
    Link.Serial->queueReply(reply, 10);
    UpgradeProcedure p = procedure();
    p.Session.Build(BootFrame::Make(Id, BootCommand::ReadProductId));
    const qint64 t0 = Clock.nowMs();
    // Returns 0 on the third try, the first that finds the whole reply at the start of the buffer.
    EXPECT_EQ(p.Session.ExchangeBoot(5, 200), 0);
    const std::vector<SentFrame> frames = sent();
    ASSERT_EQ(frames.size(), 3u);
    // Try 0 at 30; its stray byte costs 120 + 200; try 1 at +30 waits 170 and, with too few bytes, goes
    // straight on; try 2 at +30.
    EXPECT_EQ(frames[0].AtMs - t0, 30);
    EXPECT_EQ(frames[1].AtMs - frames[0].AtMs, 120 + 200 + 30);
    EXPECT_EQ(frames[2].AtMs - frames[1].AtMs, 170 + 30);
    EXPECT_EQ(Clock.nowMs() - frames[2].AtMs, 220);
    // Rx keeps exactly the accepted reply, without the stray byte that came before it on the first
    // try.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(p.Session.Rx()), p.Session.RxCount()), reply);

    // Two silent tries with two allowed: the exchange gives up and returns 1.
    Link.Serial->queueSilence();
    Link.Serial->queueSilence();
    EXPECT_EQ(p.Session.ExchangeBoot(2, 200), 1);
}

} // namespace

namespace {

// Devices 2 and 4 start in their bootloader, marked as not running their application and found at
// the bootloader's rate; RunBootProcedure takes those two and RunV02Procedure the other three. The
// EnterBoot2 order 2, 4, 1, 3, 5 holds one frame per device, so none is entered twice, and each
// ends with the image and marked programmed.
TEST_F(DeviceProcedureTest, BootProcedureTakesTheDevicesInTheirBootloaderFirstAndNoneTwice) {
    std::vector<sim::SimDevice> devices;
    for (int id = 1; id <= 5; ++id)
        devices.push_back(device(id));
    devices[1].Boot->StartInBoot = true;
    devices[3].Boot->StartInBoot = true;
    start(devices);
    for (const int id : {2, 4}) {
        Tool.AppRunning[id] = 0;
        Tool.BaudCodes[id] = 1; // found at the bootloader's rate
    }
    UpgradeProcedure p = procedure();
    ASSERT_EQ(p.RunBootProcedure(), 0);
    ASSERT_EQ(p.RunV02Procedure(), 0);

    std::vector<int> order; // the device each EnterBoot2 went to
    for (const SentFrame &f : sent(0x06))
        order.push_back(static_cast<std::uint8_t>(f.Bytes.at(0)));
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3, 5}));
    EXPECT_EQ(linesWith("In Boot Procedure"), 2);
    EXPECT_EQ(linesWith("In V02 Procedure"), 3);
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(Boot->flash(id), imageBytes()) << id;
        EXPECT_EQ(Tool.Programmed[id], 1) << id;
    }
}

} // namespace
