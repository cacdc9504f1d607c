// A BIN image programmed onto device 1 on virtual time against the simulated chain: its product ID read
// first, then the broadcast steps with the BIN run's fixed parameters and four 128-byte blocks per row.
#include "tests/upgrade/bin_boot_device.h"
#include "tests/upgrade/image_files.h"
#include "tests/upgrade/procedure_fixture.h"
#include "upgrade/broadcast_procedures.h"

#include "platform/dialogs.h"

using namespace hvn;
using namespace hvn::test;

namespace {

// Four 512-byte rows, which the procedure sends as sixteen 128-byte blocks.
constexpr int Rows = 4;

class BinProcedureTest : public ProcedureFixture {
protected:
    void SetUp() override {
        ProcedureFixture::SetUp();
        // The meta block sits at offset 700, inside the second row; its product ID 0x00012345 is
        // the one the device must report.
        Bytes file = Pattern(Rows * 512, 9);
        MetaFields meta;
        meta.ProductId = 0x00012345;
        const Bytes block = MetaBlockBytes(meta, true);
        std::copy(block.begin(), block.end(), file.begin() + 700);
        File = file;
        // LoadBinBytes fills Image from bytes in memory; a non-zero result stops the test in
        // SetUp.
        ASSERT_EQ(Tool.LoadBinBytes(QByteArray(reinterpret_cast<const char *>(file.data()),
                                               static_cast<qsizetype>(file.size())),
                                    Image, ImageLogs()),
                  0);
    }

    // Each call builds a new procedure over the fixture's tool, image, log, host and scripted
    // question dialogs.
    int run() { return BroadcastProcedure(Tool, Image, Log, Host, &Questions).RunBinProcedure(); }

    // The command code of every sent frame in order, used to check that a refused run sent only
    // the product ID read.
    std::vector<int> commands() const {
        std::vector<int> out;
        for (const SentFrame &f : sent())
            out.push_back(f.command());
        return out;
    }

    Bytes File;
    ScriptedDialogs Questions;
};

TEST_F(BinProcedureTest, Device1sFlashEqualsTheFileInBlocksOf128From0x80000000) {
    start({BinBootDevice(0x00012345)});
    ASSERT_EQ(run(), 0) << Log.Lines.back().toStdString();

    EXPECT_EQ(Boot->flash(1), File);
    EXPECT_EQ(Tool.Programmed[1], 1);
    EXPECT_EQ(Tool.LastDoneId, 1);
    EXPECT_TRUE(redLines().isEmpty()) << redLines().join('\n').toStdString();
    const std::vector<SentFrame> blocks = sent(0x20);
    // Each row goes out as four blocks, so four rows give sixteen frames with command 0x20.
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(Rows * 4));
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        const std::uint32_t address = 0x80000000u + 128u * static_cast<std::uint32_t>(j);
        EXPECT_EQ(blocks[j].word(6), address);
        // Each block's word at 10 is the following block's address; the last block carries
        // 0x0F000000 instead.
        EXPECT_EQ(blocks[j].word(10), j + 1 == blocks.size() ? 0x0F000000u : address + 128);
        // A block frame holds 128 data bytes plus 16 more.
        EXPECT_EQ(blocks[j].Bytes.size(), 128u + 16u);
    }
    EXPECT_EQ(sent().front().command(), 0x00) << "the product ID is read before anything else";
    EXPECT_EQ(linesWith("In BIN Procedure"), 1);
    EXPECT_EQ(linesWith("   ID:1 Select Processor 9 OK"), 1);
    EXPECT_EQ(linesWith("   ID1: Check SUM CRC& Bank Close OK"), 1);
    // The line ends at 19200 baud, the speed of both the device's application and its BIN
    // bootloader.
    EXPECT_EQ(Link.Serial->Speeds.back(), 19200);
}

TEST_F(BinProcedureTest, OnlyDevice1TakesPart) {
    sim::SimDevice other = device(2);
    other.Boot->Version = 3;
    start({BinBootDevice(0x00012345), std::move(other)});
    ASSERT_EQ(run(), 0);
    for (const SentFrame &f : sent())
        EXPECT_EQ(static_cast<std::uint8_t>(f.Bytes.at(0)) == 2, false) << "a frame to device 2";
    // Selected[2] stays 1, so the run does not clear device 2's selection.
    EXPECT_EQ(Tool.Selected[2], 1) << "device 2 keeps its selection";
    EXPECT_EQ(Tool.Programmed[2], 0);
}

struct ProductIdCase {
    const char *Name;
    std::optional<std::uint32_t> Device; // none: device 1 is silent
    Dialogs::Answer Answer;
    int Result;
    const char *RedLine;
};

// Gives each case its name in gtest's output instead of its raw bytes.
void PrintTo(const ProductIdCase &c, std::ostream *os) {
    *os << c.Name;
}

class BinProductIdTest : public BinProcedureTest, public ::testing::WithParamInterface<ProductIdCase> {};

TEST_P(BinProductIdTest, AnotherProductIdSendsNothingButTheReadUnlessTheUserSaysYes) {
    const ProductIdCase &c = GetParam();
    // A silent device is built with product ID 0 but never answers, because a fault silences its
    // reply to command 0x00.
    sim::SimDevice d = BinBootDevice(c.Device.value_or(0));
    if (!c.Device)
        d.Boot->Faults.Silent[0x00] = 1000;
    start({std::move(d)});
    // The scripted answer decides a mismatch: Yes carries on and No stops; a silent device is
    // refused even with Yes.
    Questions.Answers.push_back(c.Answer);
    EXPECT_EQ(run(), c.Result);
    EXPECT_TRUE(redLines().contains(c.RedLine)) << redLines().join('\n').toStdString();
    if (c.Result == 0) {
        EXPECT_EQ(Boot->flash(1), File);
        return;
    }
    // On refusal only command 0x00 went out, and device 1 was never put into its bootloader.
    for (const int command : commands())
        EXPECT_EQ(command, 0x00);
    EXPECT_FALSE(Boot->inBootloader(1));
}

// redLines().contains matches whole lines, so the silent case expects the mismatch prefix with
// nothing after its trailing space.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinProductIdTest,
    ::testing::Values(ProductIdCase{"MismatchAnsweredNo", 0x00099999u, Dialogs::Answer::No, 1,
                                    "ID1: PID No Match 0x00099999 / 0x00012345"},
                      ProductIdCase{"Silent", std::nullopt, Dialogs::Answer::Yes, 1, "ID1: PID No Match "},
                      ProductIdCase{"MismatchAnsweredYes", 0x00099999u, Dialogs::Answer::Yes, 0,
                                    "ID1: PID No Match 0x00099999 / 0x00012345"}),
    [](const ::testing::TestParamInfo<ProductIdCase> &info) { return std::string(info.param.Name); });

} // namespace
