// The serial run on virtual time through the in-process chain: version-2 devices one by one, version-3
// devices together, the internal process, the version check and the outcome the dialog shows. A run is
// never "completed" while a selected device's flash differs from the image.
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "tests/upgrade/bin_boot_device.h"
#include "tests/upgrade/image_files.h"
#include "tests/upgrade/procedure_fixture.h"
#include "upgrade/upgrade_run.h"

#include <optional>

namespace hvn::test {
namespace {

// Command codes the frame counters filter by: the mixed-chain test expects one Program10 pass per
// version-2 device and a single Program20 pass shared by both version-3 devices.
constexpr int Program10 = 0x10;
constexpr int Program20 = 0x20;
// Counted in the stuck-process test, which expects exactly UpgradeRun::ProgressQueries of these
// before the run gives up, and in the bin run, which must send none.
constexpr int ReadProgressCommand = 0x90;

// Fixture that runs UpgradeRun against the in-process chain on virtual time and records what the
// run reports through its host callbacks and dialogs.
class UpgradeRunTest : public ProcedureFixture {
protected:
    // The image claims software 4.00, the version fitting devices report after restart, so the
    // version check passes unless a fault says otherwise; BaseDelay 100 is the delay of the first
    // program attempt.
    void SetUp() override {
        ProcedureFixture::SetUp();
        Tool.Meta.SwMajor = 4;
        Tool.Meta.SwMinor = 0;
        Tool.Meta.BaseDelay = 100;
    }

    // A device of the given bootloader version that fits the image and reports 4.00 after an upgrade.
    static sim::SimDevice fitting(int id, int version) {
        sim::SimDevice d = device(id);
        d.Boot->Version = version;
        d.Boot->Hw[9] = {2, 10};
        d.Boot->Sw[9] = {3, 7};
        // SwAfter is set at indexes 1 and 9 so the check after restart reads 4.00 either way; the
        // tests that set Meta.Processor to 9 rely on the index-9 entries.
        d.Boot->SwAfter[1] = {4, 0};
        d.Boot->SwAfter[9] = {4, 0};
        return d;
    }

    // Each shown outcome is appended in order, each save is counted and returns an empty path, and
    // only the last EnableStart value is kept.
    UpgradeRunHost runHost() {
        UpgradeRunHost h;
        h.ShowResult = [this](UpgradeOutcome o) { Shown.push_back(o); };
        h.SaveLog = [this] {
            ++Saved;
            return QString();
        };
        h.EnableStart = [this](bool on) { StartEnabled = on; };
        return h;
    }

    // A fresh UpgradeRun per call, so a second run in the same test starts from whatever state the
    // first left in Tool.
    int run() {
        UpgradeRun r(Tool, Image, Log, Host, runHost(), Boxes);
        return r.RunUpgrade();
    }

    // What a new listing leaves: each device in its bootloader or not, selected again.
    void relist(std::initializer_list<int> ids, bool inBoot) {
        // Resets the per-device flags a listing would set, so a later run treats the device as
        // selected, not yet programmed, and in or out of its bootloader as given.
        for (const int id : ids) {
            const auto i = static_cast<std::size_t>(id);
            Tool.Selected[i] = 1;
            Tool.StepOk[i] = 1;
            Tool.Programmed[i] = 0;
            Tool.AppRunning[i] = inBoot ? 0 : 1;
        }
    }

    bool flashIsImage(int id) const {
        const std::vector<std::uint8_t> flash = Boot->flash(id);
        // A shorter flash fails because the compared prefix is then shorter than the image, while
        // a longer flash, such as a last row filled out with padding, still passes when its prefix
        // matches.
        return std::vector<std::uint8_t>(flash.begin(),
                                         flash.begin() + std::min(flash.size(), Image.Bytes.size())) ==
                   Image.Bytes &&
               flash.size() >= Image.Bytes.size();
    }

    // Adds the silence once the log shows this line.
    void silenceAt(const QString &line, int id) {
        // The hook runs on every clock pump; Armed makes it add the NoReply fault only once, after
        // which the slave stays silent until Chain.clearFaults().
        Clock.setPumpHook([this, line, id] {
            if (Armed || linesWith(line) == 0)
                return;
            Armed = true;
            sim::Fault f;
            f.Kind = sim::FaultKind::NoReply;
            f.SlaveId = id;
            Chain.addFault(f);
        });
    }

    ScriptedDialogs Boxes;
    std::vector<UpgradeOutcome> Shown;
    int Saved = 0;
    // An optional, so a run that never called EnableStart is told apart from one that turned the
    // button off.
    std::optional<bool> StartEnabled;
    bool Armed = false;
};

TEST_F(UpgradeRunTest, MixedChainIsCompletedWithVersionThreeBlocksSentOnce) {
    sim::SimDevice inBoot = fitting(1, 2);
    inBoot.Boot->StartInBoot = true;
    start({std::move(inBoot), fitting(2, 2), fitting(4, 3), fitting(5, 3)});
    // Device 1 starts in its bootloader, so the run is told its application is not running.
    Tool.AppRunning[1] = 0;

    EXPECT_EQ(run(), static_cast<int>(UpgradeOutcome::Completed));
    EXPECT_EQ(Shown, std::vector<UpgradeOutcome>{UpgradeOutcome::Completed});
    for (const int id : {1, 2, 4, 5}) {
        EXPECT_TRUE(flashIsImage(id)) << id;
        EXPECT_EQ(Tool.Programmed[static_cast<std::size_t>(id)], 1) << id;
        EXPECT_EQ(Tool.SwVersions[static_cast<std::size_t>(id)][1].Major, 4) << id;
    }
    EXPECT_EQ(blockAddresses(Program20).size(), static_cast<std::size_t>(Image.rowCount()))
        << "one broadcast pass for both version-3 devices";
    // Two version-2 devices, each programmed on its own, give two full passes of Program10 blocks.
    EXPECT_EQ(blockAddresses(Program10).size(), static_cast<std::size_t>(2 * Image.rowCount()));
    EXPECT_EQ(Saved, 1);
    EXPECT_EQ(StartEnabled, std::optional<bool>(false));
    EXPECT_EQ(linesWith("Programming Begin"), 1);
    EXPECT_EQ(linesWith("Total Time: "), 1);
    EXPECT_TRUE(redLines().isEmpty()) << redLines().join('|').toStdString();
}

TEST_F(UpgradeRunTest, RefusesWithoutAnImageOrASelection) {
    start({fitting(1, 2)});
    // With both lengths at 999 the run asks for a HEX file; raising only Length20 gets past that
    // check, so the second refusal comes from the empty selection.
    Tool.Meta.Length10 = Tool.Meta.Length20 = 999;
    EXPECT_EQ(run(), -1);
    Tool.Meta.Length20 = 1000;
    Tool.Selected[1] = 0;
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(Boxes.Messages,
              (QStringList{"Please Load Hex File First", "Please Select least one inverter"}));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(Saved, 0);
}

TEST_F(UpgradeRunTest, AttemptsProgramWithRisingDelays) {
    Tool.Meta.BaseDelay = 150;
    sim::SimDevice d = fitting(1, 2);
    // Each attempt is logged with a "Step5 - Programming" line; the hook records Meta.Delay as
    // each new one appears, giving 150, 170 and 190: 20 more per retry, and the third attempt
    // succeeds.
    d.Boot->Faults.Silent[0x13] = 10; // bank close: two attempts fail
    start({std::move(d)});
    std::vector<int> delays;
    Clock.setPumpHook([&] {
        if (linesWith("Step5 - Programming") > static_cast<int>(delays.size()))
            delays.push_back(Tool.Meta.Delay);
    });
    EXPECT_EQ(run(), static_cast<int>(UpgradeOutcome::Completed));
    EXPECT_EQ(delays, (std::vector<int>{150, 170, 190}));
    EXPECT_EQ(linesWith("Procedure Fail"), 2);
    EXPECT_TRUE(flashIsImage(1));
}

// One fault case: Spoil changes only device 2, and OthersProgrammed says whether devices 1 and 3
// must still end with the image.
struct RunFault {
    const char *Name;
    int Version;
    std::function<void(sim::SimDevice &)> Spoil; // on device 2 of 1, 2, 3
    UpgradeOutcome Outcome;
    bool OthersProgrammed;
};

// Prints the case name so gtest output shows the case and not its raw bytes.
void PrintTo(const RunFault &f, std::ostream *os) {
    *os << f.Name;
}

class UpgradeRunFault : public UpgradeRunTest, public ::testing::WithParamInterface<RunFault> {};

TEST_P(UpgradeRunFault, OutcomeFollowsTheWorstDeviceAndNoFlashPassesUnlessItIsTheImage) {
    const RunFault &f = GetParam();
    sim::SimDevice spoilt = fitting(2, f.Version);
    f.Spoil(spoilt);
    start({fitting(1, f.Version), std::move(spoilt), fitting(3, f.Version)});
    const int outcome = run();
    EXPECT_EQ(outcome, static_cast<int>(f.Outcome));
    ASSERT_EQ(Shown.size(), 1u);
    if (f.OthersProgrammed) {
        EXPECT_TRUE(flashIsImage(1));
        EXPECT_TRUE(flashIsImage(3));
    }
    // The rule every case keeps: any device whose flash is not the image rules out a Completed
    // outcome.
    for (const int id : {1, 2, 3}) {
        if (!flashIsImage(id)) {
            EXPECT_NE(outcome, static_cast<int>(UpgradeOutcome::Completed)) << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpgradeRunFault,
    ::testing::Values(
        RunFault{"EnterBoot2NeverConfirmed", 3, [](sim::SimDevice &d) { d.Boot->Faults.Silent[0x06] = 1000; },
                 UpgradeOutcome::Failed, true},
        RunFault{"WrongChecksumFiveTimes", 3, [](sim::SimDevice &d) { d.Boot->Faults.WrongChecksum = 5; },
                 UpgradeOutcome::Completed, true},
        RunFault{"OldVersionAfterRestart", 3,
                 [](sim::SimDevice &d) { d.Boot->Faults.OldVersionAfter = true; }, UpgradeOutcome::Uncertain,
                 true},
        RunFault{"OldVersionAfterRestartVersion2", 2,
                 [](sim::SimDevice &d) { d.Boot->Faults.OldVersionAfter = true; }, UpgradeOutcome::Uncertain,
                 true},
        RunFault{"BootloaderBelowVersion2", 1, [](sim::SimDevice &) {}, UpgradeOutcome::Failed, false}),
    [](const ::testing::TestParamInfo<RunFault> &info) { return std::string(info.param.Name); });

TEST_F(UpgradeRunTest, BootloaderBelowVersionTwoIsNeverProgrammedAndFails) {
    sim::SimDevice old = fitting(2, 1);
    start({fitting(1, 2), std::move(old)});
    EXPECT_EQ(run(), static_cast<int>(UpgradeOutcome::Failed));
    EXPECT_TRUE(flashIsImage(1));
    // The version-1 device receives no blocks at all, while device 1 beside it is still
    // programmed.
    EXPECT_TRUE(Boot->flash(2).empty());
    EXPECT_TRUE(redLines().contains("   ID2: Not Programmed"));
}

TEST_F(UpgradeRunTest, DeviceSilentMidProgrammingFailsAndASecondRunCompletesIt) {
    start({fitting(1, 2)});
    silenceAt(QStringLiteral("Step5 - Programming"), 1);
    EXPECT_EQ(run(), static_cast<int>(UpgradeOutcome::Failed));
    EXPECT_EQ(Tool.Programmed[1], 0);

    // The hook and the fault are cleared, and relist reports the device as left in its bootloader,
    // as a new listing would after the failed run.
    Clock.setPumpHook({});
    Chain.clearFaults();
    relist({1}, true);
    EXPECT_EQ(run(), static_cast<int>(UpgradeOutcome::Completed));
    EXPECT_TRUE(flashIsImage(1));
    EXPECT_EQ(Shown, (std::vector<UpgradeOutcome>{UpgradeOutcome::Failed, UpgradeOutcome::Completed}));
}

TEST_F(UpgradeRunTest, StuckInternalProcessIsLeftAfterFourHundredQueries) {
    Tool.Meta.Processor = 9;
    sim::SimDevice d = fitting(1, 3);
    d.Boot->Faults.ProgressStuck = 50;
    start({std::move(d)});
    // Processor 9 makes the run use the index-9 entries; this hardware version matches the
    // device's 2.10 so the hardware check passes.
    Tool.HwVersions[1][9] = {2, 10};
    const int outcome = run();
    EXPECT_EQ(static_cast<int>(sent(ReadProgressCommand).size()), UpgradeRun::ProgressQueries);
    EXPECT_EQ(linesWith("Waiting for Internal Process"), 1);
    // The run went on to the version check, which the device still busy inside cannot pass.
    EXPECT_EQ(outcome, static_cast<int>(UpgradeOutcome::Uncertain));
    EXPECT_EQ(linesWith("Check SV Error"), 1);
}

TEST_F(UpgradeRunTest, InternalProcessIsFollowedUntilItReportsAHundred) {
    Tool.Meta.Processor = 9;
    start({fitting(1, 3)});
    Tool.HwVersions[1][9] = {2, 10};
    EXPECT_EQ(run(), static_cast<int>(UpgradeOutcome::Completed));
    EXPECT_EQ(Host.Status[8].last(), QStringLiteral("Processing: 100%"));
    EXPECT_EQ(Host.Progress.back(), 100);
}

TEST_F(UpgradeRunTest, BinRunWhoseDeviceMissedDoneFailsNamingItWithoutProgressQueries) {
    Bytes file = Pattern(2 * 512, 4);
    const Bytes meta = MetaBlockBytes(MetaFields{}, true);
    // The meta block sits at offset 100 of a two-block 512-byte file of pattern bytes.
    std::copy(meta.begin(), meta.end(), file.begin() + 100);
    ASSERT_EQ(Tool.LoadBinBytes(QByteArray(reinterpret_cast<const char *>(file.data()),
                                           static_cast<qsizetype>(file.size())),
                                Image, ImageLogs()),
              0);
    sim::SimDevice d = test::BinBootDevice(0x00012345);
    // The device stays silent to command 0x14 for the whole run.
    d.Boot->Faults.Silent[0x14] = 1000;
    start({std::move(d)});
    // Device 1 finished by an earlier run.
    Tool.Programmed[1] = 1;

    UpgradeRun r(Tool, Image, Log, Host, runHost(), Boxes);
    EXPECT_EQ(r.RunBinUpgrade(), static_cast<int>(UpgradeOutcome::Failed));
    EXPECT_TRUE(redLines().contains("   ID1: Not Programmed")) << redLines().join('\n').toStdString();
    // A bin run never follows an internal process, so no progress queries go out even though it
    // fails.
    EXPECT_TRUE(sent(ReadProgressCommand).empty());
    EXPECT_EQ(Shown, std::vector<UpgradeOutcome>{UpgradeOutcome::Failed});
    EXPECT_EQ(Saved, 1);
}

} // namespace
} // namespace hvn::test
