// Step 5 on virtual time: the pace of the blocks, the status panels, retry requests from the simulated
// bootloader and the BIN rows.
#include "tests/upgrade/procedure_fixture.h"

using namespace hvn;
using namespace hvn::test;

namespace {

class BlockProgrammingTest : public ProcedureFixture {
protected:
    // The device entered and its bank selected, as steps 1 to 4 leave it.
    void prepare(sim::SimDevice d) {
        d.Boot->StartInBoot = true;
        start({d});
        Tool.StepOk[Id] = 1;
        Tool.TargetId = Id;
        Master.SetBaudCode(1);
        UpgradeProcedure p = procedure();
        ASSERT_EQ(p.SelectBank(Id, Start), 0);
        Link.Serial->Writes.clear();
        Log = VectorLineSink();
    }

    std::vector<qint64> intervals(int command = 0x10) const {
        std::vector<qint64> out;
        const std::vector<SentFrame> frames = sent(command);
        for (std::size_t i = 1; i < frames.size(); ++i)
            out.push_back(frames[i].AtMs - frames[i - 1].AtMs);
        return out;
    }

    // The ten blocks' sends, timed in microseconds: no block's write starts sooner than paceUs after the
    // previous block's write returned. returnedUs holds when each of the port's writes returned, in the
    // order of the writes; empty: each returned as it started.
    void expectNoGapShorterThan(qint64 paceUs, int command,
                                const std::vector<qint64> &returnedUs = {}) const {
        std::vector<qint64> starts;
        std::vector<qint64> returns;
        const auto &writes = Link.Serial->Writes;
        ASSERT_TRUE(returnedUs.empty() || returnedUs.size() == writes.size());
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (writes[i].bytes.size() <= 5 || static_cast<std::uint8_t>(writes[i].bytes.at(5)) != command)
                continue;
            starts.push_back(writes[i].atUs);
            returns.push_back(returnedUs.empty() ? writes[i].atUs : returnedUs[i]);
        }
        ASSERT_EQ(starts.size(), 10u);
        for (std::size_t i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - returns[i - 1], paceUs) << "gap " << i;
    }

    std::vector<std::uint32_t> rowAddresses(std::initializer_list<int> rows) const {
        std::vector<std::uint32_t> out;
        for (const int r : rows)
            out.push_back(Start + static_cast<std::uint32_t>((r - 1) * Image.Width));
        return out;
    }
};

TEST_F(BlockProgrammingTest, PaceIsTheBlocksWireTimePlusDelayAndAMargin) {
    struct Case {
        int MetaBaud, PortCode, Delay, Devices, Expected;
    };
    const Case cases[] = {
        {9600, 3, 100, 1, 250},  // (128 x 10000 + 120000) / 9600 = 145, + 100 + 5
        {9600, 3, 100, 2, 295},  // + 50 with two devices
        {38400, 1, 100, 1, 141}, // 36 + 100 + 5
        {12345, 2, 0, 1, 77},    // a rate the line does not run at: the port's, 19200: 72 + 0 + 5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Expected);
        Link.Serial->Writes.clear();
        Tool.Meta.BaudRate = c.MetaBaud;
        Tool.Meta.Delay = c.Delay;
        Master.SetBaudCode(c.PortCode);
        for (int id = 1; id <= 2; ++id) {
            Tool.DeviceIds[id] = static_cast<std::uint8_t>(id);
            Tool.Selected[id] = id <= c.Devices;
            Tool.StepOk[id] = 1;
        }
        EXPECT_EQ(procedure().ProgramImage(UpgradeProcedure::Mode10), 0);
        EXPECT_EQ(intervals(), std::vector<qint64>(9, c.Expected));
    }
}

// A block that goes out late (a slow repaint or handler while the page processes events) must not shorten
// the gaps after it: each wait runs from the start of the previous block's send.
struct LateBlock {
    int Mode, Version, StallMs;
};

class LateBlockPacingTest : public BlockProgrammingTest, public testing::WithParamInterface<LateBlock> {};

TEST_P(LateBlockPacingTest, ALateBlockDelaysTheRestAndNoGapIsShorterThanThePace) {
    constexpr qint64 Pace = 250; // 145 + 100 + 5
    const LateBlock c = GetParam();
    sim::SimDevice d = device(Id);
    d.Boot->Version = c.Version;
    prepare(d);
    // Events stall once, right after the third block is shown.
    bool stalled = false;
    Clock.setPumpHook([&] {
        if (stalled || Host.Status.value(9).size() != 3)
            return;
        stalled = true;
        Clock.sleepMs(c.StallMs);
    });
    ASSERT_EQ(procedure().ProgramImage(c.Mode), 0);
    ASSERT_TRUE(stalled);
    const std::vector<qint64> gaps = intervals(c.Mode);
    ASSERT_EQ(gaps.size(), 9u);
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        if (i == 2)
            EXPECT_GE(gaps[i], std::max<qint64>(Pace, c.StallMs)) << "gap " << i;
        else
            EXPECT_EQ(gaps[i], Pace) << "gap " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothProcedures, LateBlockPacingTest,
    testing::Values(LateBlock{UpgradeProcedure::Mode10, 2, 30}, LateBlock{UpgradeProcedure::Mode10, 2, 290},
                    LateBlock{UpgradeProcedure::Mode20, 3, 30}, LateBlock{UpgradeProcedure::Mode20, 3, 290}),
    [](const testing::TestParamInfo<LateBlock> &info) {
        return std::string(info.param.Mode == UpgradeProcedure::Mode10 ? "PerDevice" : "Broadcast") +
               "Stall" + std::to_string(info.param.StallMs) + "ms";
    });

// Work between the end of a wait and the next send (event handling, reading the next block) takes part of a
// millisecond: a send can start late within a millisecond, and a wait measured from a start read in whole
// milliseconds would end that much early.
struct SlowWork {
    int Mode, Version;
    qint64 WorkUs; // taken by each event pump
};

class SubMillisecondPacingTest : public BlockProgrammingTest, public testing::WithParamInterface<SlowWork> {};

TEST_P(SubMillisecondPacingTest, NoGapIsShorterThanThePaceByPartOfAMillisecond) {
    constexpr qint64 PaceUs = 250 * 1000; // 145 + 100 + 5 ms
    const SlowWork c = GetParam();
    sim::SimDevice d = device(Id);
    d.Boot->Version = c.Version;
    prepare(d);
    Clock.setPumpHook([&] { Clock.passUs(c.WorkUs); });
    ASSERT_EQ(procedure().ProgramImage(c.Mode), 0);
    expectNoGapShorterThan(PaceUs, c.Mode);
}

INSTANTIATE_TEST_SUITE_P(
    BothProcedures, SubMillisecondPacingTest,
    testing::Values(SlowWork{UpgradeProcedure::Mode10, 2, 1}, SlowWork{UpgradeProcedure::Mode10, 2, 300},
                    SlowWork{UpgradeProcedure::Mode10, 2, 730}, SlowWork{UpgradeProcedure::Mode20, 3, 300},
                    SlowWork{UpgradeProcedure::Mode20, 3, 999}),
    [](const testing::TestParamInfo<SlowWork> &info) {
        return std::string(info.param.Mode == UpgradeProcedure::Mode10 ? "PerDevice" : "Broadcast") +
               std::to_string(info.param.WorkUs) + "usPerPump";
    });

// The port's write itself takes its time (a driver that returns once the frame is queued): the frame
// reaches the line as the call starts, the call returns HoldUs later.
class SlowWriteSerial : public SerialBackend {
public:
    SlowWriteSerial(std::shared_ptr<SerialBackend> line, VirtualClock &clock, qint64 holdUs)
        : Line(std::move(line)), Clock(clock), HoldUs(holdUs) {}

    bool write(const std::uint8_t *data, int n) override {
        const bool written = Line->write(data, n);
        Clock.passUs(HoldUs);
        ReturnedUs.push_back(Clock.nowUs());
        return written;
    }
    bool open(const QString &name) override { return Line->open(name); }
    QString lastError() const override { return Line->lastError(); }
    void close() override { Line->close(); }
    bool isOpen() const override { return Line->isOpen(); }
    bool configure(int bitsPerSecond) override { return Line->configure(bitsPerSecond); }
    int bytesWaiting() override { return Line->bytesWaiting(); }
    int read(std::uint8_t *data, int n) override { return Line->read(data, n); }
    void purgeInput() override { Line->purgeInput(); }
    void purgeOutput() override { Line->purgeOutput(); }
    bool waitReadable(int ms) override { return Line->waitReadable(ms); }

    // When each write returned, in order.
    std::vector<qint64> ReturnedUs;

private:
    std::shared_ptr<SerialBackend> Line;
    VirtualClock &Clock;
    qint64 HoldUs;
};

// A hold before a block's frame reaches the line (the frame built, the thread put aside), or inside the
// port's write, must not shorten the gap after it: the wait runs from when the write returned.
struct HeldFrame {
    int Mode, Version;
    qint64 BeforeWriteUs; // once, before the fourth block's write
    qint64 InWriteUs;     // inside every write
};

class HeldFramePacingTest : public BlockProgrammingTest, public testing::WithParamInterface<HeldFrame> {};

TEST_P(HeldFramePacingTest, AHeldWriteShortensNoGap) {
    constexpr qint64 PaceUs = 250 * 1000; // 145 + 100 + 5 ms
    const HeldFrame c = GetParam();
    sim::SimDevice d = device(Id);
    d.Boot->Version = c.Version;
    prepare(d);
    const auto port = std::make_shared<SlowWriteSerial>(Link.Serial, Clock, c.InWriteUs);
    Tool.Port.Backend = port;
    UpgradeProcedure p = procedure();
    int built = 0;
    p.Session.BlockBuilt = [&] {
        if (++built == 4)
            Clock.passUs(c.BeforeWriteUs);
    };
    ASSERT_EQ(p.ProgramImage(c.Mode), 0);
    expectNoGapShorterThan(PaceUs, c.Mode, port->ReturnedUs);
    EXPECT_EQ(Boot->flash(Id), imageBytes());
}

INSTANTIATE_TEST_SUITE_P(BothProcedures, HeldFramePacingTest,
                         testing::Values(HeldFrame{UpgradeProcedure::Mode10, 2, 1500, 0},
                                         HeldFrame{UpgradeProcedure::Mode10, 2, 2000, 0},
                                         HeldFrame{UpgradeProcedure::Mode20, 3, 2000, 0},
                                         HeldFrame{UpgradeProcedure::Mode10, 2, 0, 2000},
                                         HeldFrame{UpgradeProcedure::Mode20, 3, 0, 2000}),
                         [](const testing::TestParamInfo<HeldFrame> &info) {
                             const HeldFrame &c = info.param;
                             return std::string(c.Mode == UpgradeProcedure::Mode10 ? "PerDevice"
                                                                                   : "Broadcast") +
                                    (c.InWriteUs > 0 ? std::to_string(c.InWriteUs) + "usInTheWrite"
                                                     : std::to_string(c.BeforeWriteUs) + "usHold");
                         });

// A HEX grid has N + 2 rows: the header, the N image rows and one more.
TEST_F(BlockProgrammingTest, StatusPanelsAndProgressFollowTheRowsOfTheHexGrid) {
    const struct {
        int Rows;
        QString FirstStatus;
        int FirstBar, LastRowBar;
    } cases[] = {
        {100, "Processing... 2%", 1, 99}, // (1 x 100 + 200) / 102, (1 x 100 + 100) / 102, 10100 / 102
        {47, "Processing... 6%", 4, 97},  // 300 / 49, 200 / 49, 4800 / 49; the last row 4900 / 49 = 100
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Rows);
        setImage(c.Rows, 32);
        Host.Status.clear();
        Host.Progress.clear();
        prepare(device(Id));
        ASSERT_EQ(procedure().ProgramImage(UpgradeProcedure::Mode10), 0);
        const QStringList progress = Host.Status.value(8);
        ASSERT_EQ(progress.size(), c.Rows + 1);
        EXPECT_EQ(progress.first(), c.FirstStatus);
        EXPECT_EQ(progress.at(c.Rows - 1), "Processing... 100%");
        EXPECT_EQ(progress.last(), "Processing... 100%");
        EXPECT_EQ(Host.Progress.front(), c.FirstBar);
        EXPECT_EQ(Host.Progress.at(static_cast<std::size_t>(c.Rows - 1)), c.LastRowBar);
        EXPECT_EQ(Host.Status.value(9).first(), "Addr: 0x08000000   Len: 32");
        EXPECT_EQ(Tool.TotalSent, c.Rows * 32);
        EXPECT_EQ(Log.Lines.back(), QStringLiteral("   Total Hex Length: %1").arg(c.Rows * 32));
    }
}

TEST_F(BlockProgrammingTest, ALostBlockIsSentAgainFromItsRowAfterTheDeviceAsks) {
    sim::SimDevice d = device(Id);
    d.Boot->Faults.LoseBlock = 4;
    prepare(d);
    ASSERT_EQ(procedure().ProgramImage(UpgradeProcedure::Mode10), 0);
    // Row 4 lost; the device asks after row 5; programming resumes at row 4 after 500 ms and goes on.
    EXPECT_EQ(blockAddresses(), rowAddresses({1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(intervals()[4], 250 + 500);
    EXPECT_EQ(Tool.TotalSent, Tool.Meta.Length10) << "the repeated blocks count, then the image length goes";
    EXPECT_EQ(Boot->flash(Id), imageBytes());
    EXPECT_EQ(linesWith("   ID3: Retry Address: 0x08000180"), 1);
    EXPECT_EQ(Tool.RetryCounts[Id], 1);
}

TEST_F(BlockProgrammingTest, ARequestAfterTheLastBlockRestartsAtItsRow) {
    sim::SimDevice d = device(Id);
    d.Boot->Faults.LoseBlock = 9;
    prepare(d);
    Chain.addFault({sim::FaultKind::LateReply, Id, 1, 1000}); // the request comes while the end is awaited
    ASSERT_EQ(procedure().ProgramImage(UpgradeProcedure::Mode10), 0);
    EXPECT_EQ(blockAddresses(), rowAddresses({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 10}));
    EXPECT_EQ(intervals()[9], 250 + 5000 + 500);
    EXPECT_EQ(Clock.nowMs() - sent(0x10).back().AtMs, 250 + 5000);
    EXPECT_EQ(Boot->flash(Id), imageBytes());
}

TEST_F(BlockProgrammingTest, BlocksSoonerThanTheDeviceProgramsAreAskedForAgain) {
    sim::SimDevice d = device(Id);
    d.Boot->ProgramMs = 300; // longer than the pace of 250 ms
    prepare(d);
    ASSERT_EQ(procedure().ProgramImage(UpgradeProcedure::Mode10), 0);
    EXPECT_GT(Tool.RetryCounts[Id], 0);
    EXPECT_EQ(Boot->flash(Id), imageBytes());
}

TEST_F(BlockProgrammingTest, ARetryBeyondTheImageEndsProgramming) {
    sim::SimDevice d = device(Id);
    d.Boot->Faults.RetryBeyond = 3;
    prepare(d);
    EXPECT_EQ(procedure().ProgramImage(UpgradeProcedure::Mode10), 1);
    EXPECT_EQ(Log.Lines.back(), "Retry Address Error");
    EXPECT_EQ(sent(0x10).size(), 3u);
}

TEST_F(BlockProgrammingTest, PastTwentyRetriesRequestsAreIgnoredAndTheBankCloseFails) {
    sim::SimDevice d = device(Id);
    d.Boot->Faults.LoseBlock = 2;
    d.Boot->Faults.LoseBlockTimes = 1000;
    prepare(d);
    UpgradeProcedure p = procedure();
    ASSERT_EQ(p.ProgramImage(UpgradeProcedure::Mode10), 0);
    // Twenty requests honoured, each sending row 2 again; the later ones only counted and logged.
    const std::vector<std::uint32_t> addresses = blockAddresses();
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), Start + 128), 21);
    EXPECT_GT(Tool.RetryCounts[Id], 21);
    EXPECT_EQ(linesWith("   ID3: Retry Address: 0x08000080"), Tool.RetryCounts[Id]);
    EXPECT_EQ(p.BankClose(Id), 1);
    EXPECT_EQ(Tool.StepOk[Id], 0);
    EXPECT_NE(Boot->flash(Id), imageBytes());
}

TEST_F(BlockProgrammingTest, NoDeviceLeftToProgramSendsNothing) {
    start({});
    EXPECT_EQ(procedure().ProgramImage(UpgradeProcedure::Mode10), 1);
    EXPECT_EQ(redLines(), QStringList{"   No Inverter to Program"});
    EXPECT_TRUE(sent().empty());
}

// Requests placed straight into the receive buffer.
TEST_F(BlockProgrammingTest, HandleRetryAddressTakesOnlyRequestsThatCount) {
    start({});
    const auto request = [](int id, std::uint32_t address, std::uint8_t code = 0x90) {
        QByteArray b = QByteArray::fromHex("ffff") + QByteArray(1, static_cast<char>(id)) + QByteArray(1, 0) +
                       QByteArray(1, 5) + QByteArray(1, static_cast<char>(code));
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>(address >> (8 * i));
        return withCrc(b);
    };
    for (int id : {3, 4, 5}) {
        Tool.DeviceIds[id] = static_cast<std::uint8_t>(id);
        Tool.Selected[id] = 1;
        Tool.StepOk[id] = 1;
    }
    Tool.BootVersions[3] = 2;
    Tool.BootVersions[4] = 3;
    Tool.BootVersions[5] = 3;
    Tool.StepOk[5] = 0;
    Tool.TargetId = 3;
    struct Case {
        const char *Name;
        int Mode;
        QByteArray Rx;
        int Row;
    };
    const Case cases[] = {
        {"a row's address", 0x10, request(3, Start + 3 * 128), 4},
        {"between two rows: the earlier", 0x10, request(3, Start + 3 * 128 + 5), 4},
        {"before the first row", 0x10, request(3, Start - 128), 0},
        {"beyond the last row", 0x10, request(3, Start + 64 * 128), -1},
        {"behind stray bytes", 0x10, QByteArray::fromHex("00ff13") + request(3, Start + 128), 2},
        {"address 0 is passed over", 0x10, request(3, 0) + request(3, Start + 256), 3},
        {"not the target", 0x10, request(4, Start + 128), 0},
        {"bad CRC", 0x10, request(3, Start + 128).chopped(1) + '\x00', 0},
        {"code A0", 0x10, request(3, Start + 128, 0xA0), 2},
        {"version 2 in mode 0x20", 0x20, request(3, Start + 128), 0},
        {"version 3 in mode 0x20", 0x20, request(4, Start + 128), 2},
        {"a device that failed a step", 0x20, request(5, Start + 128), 0},
        {"cut short", 0x10, request(3, Start + 128).left(11), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::copy(c.Rx.begin(), c.Rx.end(), Tool.Port.RxBuffer.begin());
        Tool.Port.RxCount = static_cast<int>(c.Rx.size());
        EXPECT_EQ(procedure().HandleRetryAddress(c.Mode), c.Row);
    }
}

TEST_F(BlockProgrammingTest, TheTwentyFirstRequestOfADeviceIsLoggedAndIgnored) {
    start({});
    Tool.DeviceIds[Id] = Id;
    Tool.Selected[Id] = 1;
    Tool.StepOk[Id] = 1;
    Tool.TargetId = Id;
    const QByteArray rx = withCrc(QByteArray::fromHex("ffff0300059080010008"));
    std::copy(rx.begin(), rx.end(), Tool.Port.RxBuffer.begin());
    Tool.Port.RxCount = static_cast<int>(rx.size());
    UpgradeProcedure p = procedure();
    for (int i = 1; i <= 20; ++i)
        ASSERT_EQ(p.HandleRetryAddress(UpgradeProcedure::Mode10), 4);
    EXPECT_EQ(p.HandleRetryAddress(UpgradeProcedure::Mode10), 0);
    EXPECT_EQ(Log.Lines.back(), "   ID3: Retry Address: 0x08000180");
    EXPECT_EQ(Tool.RetryAddress, 0x08000180);
}

TEST_F(BlockProgrammingTest, ABinRowGoesOutAsFourBlocksAndARetryResumesAtItsFirst) {
    // Two 512-byte BIN rows; the device loses the second row's second block.
    Image.clear();
    Image.Width = upgradeTool::BinRowBytes;
    for (int r = 0; r < 2; ++r) {
        Image.Addresses.push_back(upgradeTool::BinBaseAddress + static_cast<std::uint32_t>(r * 512));
        Image.Numbered.push_back(1);
        for (int i = 0; i < 512; ++i)
            Image.Bytes.push_back(static_cast<std::uint8_t>(i * 3 + r));
    }
    Tool.Meta.Length20 = 1024;
    Tool.Meta.StopAddress = "0x80000400";
    sim::SimDevice d = device(Id);
    d.Boot->Version = 3;
    d.Boot->Faults.LoseBlock = 6;
    d.Boot->StartInBoot = true;
    start({d});
    Tool.StepOk[Id] = 1;
    Master.SetBaudCode(1);
    ASSERT_EQ(procedure().SelectBank(Id, upgradeTool::BinBaseAddress), 0);
    ASSERT_EQ(procedure().ProgramImage(UpgradeProcedure::Mode20), 0) << Log.Lines.back().toStdString();

    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
    for (const SentFrame &f : sent(0x20)) {
        EXPECT_EQ(f.Bytes.size(), 128 + 16);
        blocks.push_back({f.word(6), f.word(10)});
    }
    const std::uint32_t b = upgradeTool::BinBaseAddress;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> row1 = {
        {b, b + 0x80}, {b + 0x80, b + 0x100}, {b + 0x100, b + 0x180}, {b + 0x180, b + 0x200}};
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> row2 = {
        {b + 0x200, b + 0x280}, {b + 0x280, b + 0x300}, {b + 0x300, b + 0x380}, {b + 0x380, 0x0F000000}};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> want = row1;
    want.insert(want.end(), row2.begin(), row2.begin() + 3); // the request comes after block 7
    want.insert(want.end(), row2.begin(), row2.end());
    EXPECT_EQ(blocks, want);
    EXPECT_EQ(Boot->flash(Id), Image.Bytes);
    EXPECT_EQ(Tool.TotalSent, 1024);
}

} // namespace
