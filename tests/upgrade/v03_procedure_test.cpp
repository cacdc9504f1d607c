// Devices above bootloader version 2 programmed together on virtual time against the simulated chain:
// steps addressed by ID, the image broadcast once, a device that misses a step dropped from the later
// ones, the internal process after Done and the restart that follows it.
#include "tests/upgrade/procedure_fixture.h"
#include "upgrade/broadcast_procedures.h"

using namespace hvn;
using namespace hvn::test;

namespace {

// Each test starts its devices through the fixture's start and then builds fresh
// BroadcastProcedure objects over the same Tool, Image, Log and Host, so what one procedure object
// leaves in Tool, such as LastDoneId, is what the next one works from.
class V03ProcedureTest : public ProcedureFixture {
protected:
    // Turns the fixture's device into one this procedure programs: bootloader version 3, and
    // processor 1 reporting 4.2 after its restart, which swVersion reads as 402.
    static sim::SimDevice v3(int id) {
        sim::SimDevice d = device(id);
        d.Boot->Version = 3;
        d.Boot->SwAfter[1] = {4, 2};
        d.Boot->ProgressMs = 0; // a step per query
        return d;
    }

    // A new object on each call; state that lasts between runs is kept in Tool, Log and Host.
    BroadcastProcedure broadcast() { return BroadcastProcedure(Tool, Image, Log, Host); }

    // Frames addressed to id (not the broadcast blocks) with this command.
    int sentTo(int id, int command) const {
        int n = 0;
        for (const SentFrame &f : sent(command))
            n += (static_cast<std::uint8_t>(f.Bytes.at(0)) | static_cast<std::uint8_t>(f.Bytes.at(1)) << 8) ==
                 id;
        return n;
    }

    // The software version device id reports for processor 1 at its application rate; -1 when it is silent.
    int swVersion(int id) {
        // The query is made at the application rate, since the device is read after its restart.
        Master.SetBaudCode(3);
        BootSession s(Tool, Log, 1.0);
        s.Build(BootFrame::Make(static_cast<std::uint16_t>(id), BootCommand::ReadSwVersion, {1}));
        // Any non-zero result is taken as no answer.
        if (s.ExchangeBoot(2, 200) != 0)
            return -1;
        // Major version in byte 8 and minor in byte 7, so version 4.2 gives 4 * 100 + 2 = 402.
        return s.Rx()[8] * 100 + s.Rx()[7];
    }
};

TEST_F(V03ProcedureTest, TwoDevicesGetEveryBlockOnceAndEachFlashEqualsTheImage) {
    start({v3(2), v3(5)});
    // On a failure the last log line says why.
    ASSERT_EQ(broadcast().RunV03Procedure(), 0) << Log.Lines.back().toStdString();

    for (const int id : {2, 5}) {
        EXPECT_EQ(Boot->flash(id), imageBytes()) << id;
        // A programmed device is unselected, marked programmed and has its step passed.
        EXPECT_EQ(Tool.Selected[id], 0);
        EXPECT_EQ(Tool.Programmed[id], 1);
        EXPECT_EQ(Tool.StepOk[id], 1);
        EXPECT_EQ(Host.Cells.value({id, 10}), "Done");
        EXPECT_EQ(Host.Cells.value({id, 4}), "Normal");
        // Each addressed step goes out once per device, so no step needed a retry.
        for (const int command : {0x05, 0x06, 0x11, 0x12, 0x13, 0x14})
            EXPECT_EQ(sentTo(id, command), 1) << id << " command " << command;
    }
    // Devices are worked in order, so device 5 finishes Done last and is the one later progress
    // queries go to.
    EXPECT_EQ(Tool.LastDoneId, 5);
    const std::vector<SentFrame> blocks = sent(0x20);
    // The ten image blocks are broadcast once for both devices, not once per device.
    ASSERT_EQ(blocks.size(), 10u) << "one broadcast per block for both devices";
    for (const SentFrame &f : blocks)
        EXPECT_EQ(f.Bytes.left(2), QByteArray("\x00\xE0", 2));
    // Ten blocks of 128 bytes from 0x08000000 end at 0x08000000 + 1280 = 0x08000500.
    EXPECT_EQ(blocks.back().word(10), 0x08000500u) << "the last block announces the stop address";
    EXPECT_TRUE(redLines().isEmpty()) << redLines().join('\n').toStdString();
    EXPECT_EQ(linesWith("In V03 Procedure"), 1);
    EXPECT_EQ(linesWith("   ID2: Check SUM CRC& Bank Close OK"), 1);
    EXPECT_EQ(linesWith("   ID5: Done - Bank = 1"), 1);
}

// Row 1 all 0xFF is left out of the image's mode 0x20 length and CRC, yet sent; the device leaves it out
// of its checksum by the same span test, so the bank closes with the image's CRC.
TEST_F(V03ProcedureTest, AnErasedFirstRowGoesOutButStaysOutOfTheChecksum) {
    // Only the first 128 bytes, one row, are erased, and Numbered[0] = 0 keeps that row out of the
    // counted image.
    std::fill(Image.Bytes.begin(), Image.Bytes.begin() + 128, 0xFF);
    Image.Numbered[0] = 0;
    Tool.Meta.Length20 = 9 * 128;
    // Length and CRC then cover the other nine rows only: 1152 bytes starting at offset 128.
    Tool.Meta.Crc20 = Crc16Modbus(Image.Bytes.data() + 128, 9 * 128);
    start({v3(2)});
    ASSERT_EQ(broadcast().RunV03Procedure(), 0) << redLines().join('\n').toStdString();
    // The erased row is still one of the ten frames sent.
    EXPECT_EQ(sent(0x20).size(), 10u);
    EXPECT_EQ(Boot->flash(2), imageBytes());
    EXPECT_EQ(Tool.Programmed[2], 1);
}

struct StepFailure {
    const char *Name;
    // Applied to device 4's bootloader settings before start, so only that device misbehaves.
    void (*Spoil)(sim::BootSettings &);
    int LastCommand; // the last command addressed to the failing device, sent five times
    // The red log line expected once per try, or nullptr where the step logs none.
    const char *RedLine;
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const StepFailure &c, std::ostream *os) {
    *os << c.Name;
}

class V03StepFailureTest : public V03ProcedureTest, public ::testing::WithParamInterface<StepFailure> {};

// A device that misses one step is left out of every later step; the others are programmed.
TEST_P(V03StepFailureTest, TheDeviceStaysSelectedAndGetsNoLaterFrame) {
    const StepFailure &c = GetParam();
    sim::SimDevice bad = v3(4);
    c.Spoil(*bad.Boot);
    start({v3(2), std::move(bad), v3(6)});
    ASSERT_EQ(broadcast().RunV03Procedure(), 0);

    EXPECT_EQ(Tool.Selected[4], 1);
    EXPECT_EQ(Tool.StepOk[4], 0);
    EXPECT_EQ(Tool.Programmed[4], 0);
    // Five frames of the failing command means every try went out before the device was dropped.
    EXPECT_EQ(sentTo(4, c.LastCommand), 5);
    for (const int later : {0x11, 0x12, 0x13, 0x14}) {
        // Commands before the failing one were answered, so only the later ones must be absent;
        // for 0x06 all four are checked.
        if (later > c.LastCommand) {
            EXPECT_EQ(sentTo(4, later), 0) << later;
        }
    }
    if (c.RedLine) {
        EXPECT_EQ(redLines().count(c.RedLine), 5);
    }
    for (const int id : {2, 6}) {
        EXPECT_EQ(Boot->flash(id), imageBytes()) << id;
        EXPECT_EQ(Tool.Programmed[id], 1) << id;
    }
    // Device 6 still finishes last, so a failure in the middle does not stop the devices after it.
    EXPECT_EQ(Tool.LastDoneId, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, V03StepFailureTest,
    ::testing::Values(StepFailure{"EnterBoot2NeverConfirmed",
                                  [](sim::BootSettings &b) { b.Faults.Silent[0x06] = 1000; }, 0x06, nullptr},
                      StepFailure{"BankSelectUnanswered",
                                  [](sim::BootSettings &b) { b.Faults.Silent[0x12] = 5; }, 0x12,
                                  "   ID4: Bank select Error"},
                      StepFailure{"WrongChecksumFiveTimes",
                                  [](sim::BootSettings &b) { b.Faults.WrongChecksum = 5; }, 0x13,
                                  "   ID4: Check SUM CRC& Bank Close Error"}),
    [](const ::testing::TestParamInfo<StepFailure> &info) { return std::string(info.param.Name); });

TEST_F(V03ProcedureTest, ADeviceLeftInItsBootloaderIsFinishedByASecondRun) {
    sim::SimDevice d = v3(4);
    // Five wrong checksums fail every try of the first run, which leaves the device in its
    // bootloader.
    d.Boot->Faults.WrongChecksum = 5;
    start({std::move(d)});
    ASSERT_EQ(broadcast().RunV03Procedure(), 0);
    ASSERT_EQ(Tool.StepOk[4], 0);
    ASSERT_TRUE(Boot->inBootloader(4));

    // The second run meets the same device with its five wrong checksums already given, and
    // finishes it.
    ASSERT_EQ(broadcast().RunV03Procedure(), 0);
    EXPECT_EQ(Tool.Programmed[4], 1);
    EXPECT_EQ(Tool.Selected[4], 0);
    EXPECT_EQ(Boot->flash(4), imageBytes());
}

class V03BelowVersion3Test : public V03ProcedureTest, public ::testing::WithParamInterface<int> {};

TEST_P(V03BelowVersion3Test, IsNoneOfItsBusiness) {
    sim::SimDevice d = device(4);
    d.Boot->Version = GetParam();
    start({std::move(d)});
    // The procedure leaves devices below version 3 alone: it returns 0 having logged and sent
    // nothing, and the device stays selected.
    EXPECT_EQ(broadcast().RunV03Procedure(), 0);
    EXPECT_TRUE(Log.Lines.empty());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(Tool.Selected[4], 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, V03BelowVersion3Test, ::testing::Values(0, 1, 2));

TEST_F(V03ProcedureTest, AFailedDeviceCheckStopsBeforeAnyFrame) {
    sim::SimDevice d = v3(4);
    start({v3(2), std::move(d)});
    // Changed after start so the tool's record no longer matches; the check fails before the first
    // frame and the run returns 1.
    Tool.HwVersions[4][1] = {2, 11};
    EXPECT_EQ(broadcast().RunV03Procedure(), 1);
    EXPECT_EQ(redLines(), QStringList{"ID4: HW Version  No Match"});
    EXPECT_TRUE(sent().empty());
}

TEST_F(V03ProcedureTest, BlocksWiderThanAProgram20FrameStopBeforeTheFirstFrame) {
    // Blocks of 248 bytes, wider than a Program20 frame takes, are refused before anything is
    // sent.
    setImage(4, 248);
    start({v3(2)});
    EXPECT_EQ(broadcast().RunV03Procedure(), 1);
    EXPECT_EQ(redLines(), QStringList{"   Block Size Error: 248"});
    EXPECT_TRUE(sent().empty());
}

TEST_F(V03ProcedureTest, ProgressRisesToFullThenTheDeviceRestartsWithTheNewVersion) {
    start({v3(2)});
    ASSERT_EQ(broadcast().RunV03Procedure(), 0);
    std::vector<int> seen;
    int progress = 0;
    BroadcastProcedure p = broadcast();
    // The size cap ends the loop if progress never reaches 100.
    while (progress < 100 && seen.size() < 10) {
        ASSERT_EQ(p.ReadProgress(progress), 0);
        seen.push_back(progress);
    }
    // With ProgressMs 0, each query moves progress on by a quarter.
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100}));
    const SentFrame query = sent(0x90).front();
    EXPECT_EQ(query.Bytes.size(), 9) << "length byte 1 and one data byte";
    // Once progress reaches 100 the device has restarted with 4.2.
    EXPECT_EQ(swVersion(2), 402);
}

// The internal process runs by itself: the device asked (the last one finished) and the one before
// both restart with the new version, while only the last one is queried.
TEST_F(V03ProcedureTest, BothDevicesRestartAfterTheirInternalProcessWhileOneIsQueried) {
    sim::SimDevice first = v3(2);
    sim::SimDevice last = v3(5);
    // With 3000 ms per step and a 3000 ms sleep on the virtual clock after each query, every query
    // sees exactly one step more.
    first.Boot->ProgressMs = last.Boot->ProgressMs = 3000;
    start({std::move(first), std::move(last)});
    ASSERT_EQ(broadcast().RunV03Procedure(), 0);
    BroadcastProcedure p = broadcast();
    std::vector<int> seen;
    for (int progress = 0; progress < 100 && seen.size() < 10;) {
        ASSERT_EQ(p.ReadProgress(progress), 0);
        seen.push_back(progress);
        appClock().sleepMs(3000);
    }
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(swVersion(2), 402);
    EXPECT_EQ(swVersion(5), 402);
}

TEST_F(V03ProcedureTest, ASwitchKeepsTheOldVersionAfterTheRestart) {
    sim::SimDevice d = v3(2);
    d.Boot->Faults.OldVersionAfter = true;
    start({std::move(d)});
    ASSERT_EQ(broadcast().RunV03Procedure(), 0);
    int progress = 0;
    BroadcastProcedure p = broadcast();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(p.ReadProgress(progress), 0);
    EXPECT_EQ(progress, 100);
    // 307 is 3.7 by the same byte rule, the version from before the upgrade.
    EXPECT_EQ(swVersion(2), 307);
}

TEST_F(V03ProcedureTest, StuckProgressIsStillAnsweredAfter400Queries) {
    sim::SimDevice d = v3(2);
    // Progress halts at 60, so the device never reaches 100 and stays in its bootloader, yet every
    // one of the 400 queries is answered.
    d.Boot->Faults.ProgressStuck = 60;
    start({std::move(d)});
    ASSERT_EQ(broadcast().RunV03Procedure(), 0);
    BroadcastProcedure p = broadcast();
    int highest = 0;
    for (int i = 0; i < 400; ++i) {
        int progress = 0;
        ASSERT_EQ(p.ReadProgress(progress), 0) << i;
        highest = std::max(highest, progress);
    }
    EXPECT_EQ(highest, 60);
    EXPECT_TRUE(Boot->inBootloader(2));
}

TEST_F(V03ProcedureTest, ProgressWithoutAFinishedDeviceFails) {
    start({v3(2)});
    int progress = -1;
    // No device has finished Done, so there is no ID to ask; the call fails with a single log line
    // and sends no frame.
    EXPECT_EQ(broadcast().ReadProgress(progress), 1);
    EXPECT_EQ(Log.Lines, std::vector<QString>{"Error - No Inv ID"});
    EXPECT_TRUE(sent().empty());
}

} // namespace
