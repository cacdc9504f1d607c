// How the simulator takes frames apart: bootloader frames sent to devices that have no bootloader (the
// progress read, length byte 1, one data byte, nine bytes in all, is taken whole and left unanswered, with
// or without bootloaders on the chain), and frames of a function the devices do not know.
#include "frames.h"
#include "sim/bootloader.h"

#include <gtest/gtest.h>

using namespace hvn::sim;
using simtest::Bytes;
using simtest::hex;
using simtest::withCrc;

namespace {

constexpr int Code38400 = 3;

const Bytes ProgressRead = withCrc({0x04, 0x00, 0xFF, 0xFF, 0x01, 0x90, 0x00});

struct Case {
    const char *Name;
    bool BootloaderOnTheChain;
};

class ProgressReadWithoutBootloader : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (GetParam().BootloaderOnTheChain) {
            SimDevice withBoot(3, Code38400, 0x00012345);
            withBoot.Boot = BootSettings{};
            Chain.addDevice(withBoot);
        }
        Chain.addDevice(SimDevice(4, Code38400, 0x00099999));
        if (GetParam().BootloaderOnTheChain)
            Loaders = addBootloaders(Chain);
    }

    SimChain Chain;
    std::shared_ptr<Bootloaders> Loaders;
};

TEST_P(ProgressReadWithoutBootloader, IsTakenWholeAndLeftUnanswered) {
    ASSERT_EQ(ProgressRead.size(), 9u);
    EXPECT_EQ(Chain.match(ProgressRead.data(), 8).Length, 0) << "eight bytes are not a whole frame yet";
    EXPECT_EQ(Chain.match(ProgressRead.data(), ProgressRead.size()).Length, 9);

    EXPECT_TRUE(Chain.handleFrame(Channel::Serial, ProgressRead, Code38400).empty());
    const LogEntry heard = Chain.log().entries().back();
    EXPECT_EQ(hex(heard.Bytes), hex(ProgressRead));
    EXPECT_EQ(heard.Text.find("dropped"), std::string::npos) << heard.Text;

    // The next frame on the line is still a frame of its own and answered.
    const Bytes probe = withCrc({0x04, 0x00, 0xFF, 0xFF, 0x01, 0x00});
    EXPECT_EQ(hex(Chain.handleFrame(Channel::Serial, probe, Code38400).bytes()),
              hex(withCrc({0xFF, 0xFF, 0x04, 0x00, 0x05, 0x00, 0x99, 0x99, 0x09, 0x00})));
}

INSTANTIATE_TEST_SUITE_P(Chains, ProgressReadWithoutBootloader,
                         ::testing::Values(Case{"PlainChain", false}, Case{"BesideABootloader", true}),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.Name; });

// A function the devices do not know ends where its CRC holds, within the longest frame (256 bytes); a
// longer run of bytes is no frame even where a CRC happens to hold at its end.
TEST(UnknownFunctionFrame, EndsWhereItsCrcHoldsWithinTheLongestFrame) {
    struct Row {
        std::size_t Length;
        int Matched;
    };
    SimChain chain;
    chain.addDevice(SimDevice(1, Code38400));
    for (const Row &r : {Row{6, 6}, Row{256, 256}, Row{257, -1}, Row{3000, -1}}) {
        Bytes frame(r.Length - 2, 0x11);
        frame[0] = 0x01;
        frame[1] = 0x41;
        frame = withCrc(frame);
        EXPECT_EQ(chain.match(frame.data(), frame.size()).Length, r.Matched) << r.Length << " bytes";
        EXPECT_EQ(chain.match(frame.data(), frame.size() - 1).Length, r.Length <= 256 ? 0 : -1)
            << r.Length << " bytes less one";
    }
}

} // namespace
