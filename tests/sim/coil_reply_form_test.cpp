// The chain key that chooses how a device answers coil reads: packed bits, or one byte per coil.
#include "frames.h"
#include "sim/chain_file.h"
#include "sim/sim_chain.h"

#include <gtest/gtest.h>

using namespace hvn::sim;
using simtest::hex;
using simtest::request;
using simtest::withCrc;

namespace {

// Six coils 1,0,0,1,0,1 from 24578 pack into bits 0, 3 and 5 of one byte, 1 + 8 + 32 = 0x29; the
// bytes form sends a count of 6 and one 0 or 1 per coil. A missing key acts as packed, key and
// value match without regard to case, and a single coil looks the same in both forms.
TEST(CoilReplyForm, ChainKeyChoosesPackedOrOneBytePerCoil) {
    const struct {
        const char *Key; // the device section's extra line
        simtest::Bytes SixCoils, OneCoil;
    } cases[] = {
        {"", withCrc({0x01, 0x01, 0x01, 0x29}), withCrc({0x01, 0x01, 0x01, 0x01})},
        {"CoilReply=packed\n", withCrc({0x01, 0x01, 0x01, 0x29}), withCrc({0x01, 0x01, 0x01, 0x01})},
        {"CoilReply=bytes\n", withCrc({0x01, 0x01, 0x06, 1, 0, 0, 1, 0, 1}),
         withCrc({0x01, 0x01, 0x01, 0x01})},
        {"coilreply=Bytes\n", withCrc({0x01, 0x01, 0x06, 1, 0, 0, 1, 0, 1}),
         withCrc({0x01, 0x01, 0x01, 0x01})},
    };
    for (const auto &c : cases) {
        std::vector<SimDevice> devices;
        std::string error;
        // The device gets no BaudCode, so its default 3 matches the baud code 3 passed to
        // handleFrame, which a serial request needs in order to be answered.
        ASSERT_TRUE(parseChain(std::string("[Device1]\nId=1\n") + c.Key + "Coil.24578-24583=1,0,0,1,0,1\n",
                               ".", devices, error))
            << error;
        SimChain chain;
        chain.addDevice(devices.front());
        EXPECT_EQ(hex(chain.handleFrame(Channel::Serial, request(1, 1, 24578, 6), 3).bytes()),
                  hex(c.SixCoils))
            << c.Key;
        EXPECT_EQ(hex(chain.handleFrame(Channel::Serial, request(1, 1, 24578, 1), 3).bytes()), hex(c.OneCoil))
            << c.Key;
    }
}

// With one byte per coil, 250 coils make 1 ID + 1 function + 1 count + 250 data + 2 CRC = 255
// bytes; 251 are refused with exception 3 (0x81, 0x03).
TEST(CoilReplyForm, OneBytePerCoilRefusesMoreCoilsThanAFrameHolds) {
    std::vector<SimDevice> devices;
    std::string error;
    ASSERT_TRUE(parseChain("[Device1]\nId=1\nCoilReply=bytes\nCoil.1-300=0\n", ".", devices, error)) << error;
    SimChain chain;
    chain.addDevice(devices.front());
    EXPECT_EQ(hex(chain.handleFrame(Channel::Serial, request(1, 1, 1, 251), 3).bytes()),
              hex(withCrc({0x01, 0x81, 0x03})));
    EXPECT_EQ(chain.handleFrame(Channel::Serial, request(1, 1, 1, 250), 3).bytes().size(), 255u);
}

TEST(CoilReplyForm, UnknownFormIsRefusedWithItsReason) {
    std::vector<SimDevice> devices;
    std::string error;
    EXPECT_FALSE(parseChain("[Device1]\nId=1\nCoilReply=bits\n", ".", devices, error));
    // The reason is looked for anywhere in the message, not as its start.
    EXPECT_NE(error.find("CoilReply must be packed or bytes"), std::string::npos) << error;
}

} // namespace
