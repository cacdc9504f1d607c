// The simulated bootloader frame by frame, and its chain keys.
#include "frames.h"
#include "link/device_words.h"
#include "sim/bootloader.h"
#include "sim/chain_file.h"

#include <gtest/gtest.h>

using namespace hvn::sim;
using hvn::EnterBoot1Guard;
using hvn::EnterBoot2Guard;
using simtest::Bytes;
using simtest::hex;
using simtest::request;
using simtest::withCrc;

namespace {

// Rate codes as the sim takes them: the application listens at Code38400, and the bootloader below
// is set to Code9600.
constexpr int Code38400 = 3;
constexpr int Code9600 = 1;

// Request frame: address low byte then high, two 0xFF bytes, a length counting the command plus
// its data, the command, the data and the CRC; boot(3, 0x00) gives 03 00 FF FF 01 00 and the CRC.
Bytes boot(int address, std::uint8_t command, Bytes data = {}) {
    Bytes f = {static_cast<std::uint8_t>(address & 0xFF),
               static_cast<std::uint8_t>(address >> 8),
               0xFF,
               0xFF,
               static_cast<std::uint8_t>(data.size() + 1),
               command};
    f.insert(f.end(), data.begin(), data.end());
    return withCrc(f);
}

// Expected answer: 0xFF 0xFF, the device ID, 0, a length of data plus the code byte, the code, the
// data and the CRC.
Bytes reply(int id, std::uint8_t code, Bytes data = {}) {
    Bytes f = {0xFF, 0xFF, static_cast<std::uint8_t>(id), 0, static_cast<std::uint8_t>(data.size() + 1),
               code};
    f.insert(f.end(), data.begin(), data.end());
    return withCrc(f);
}

class BootloaderTest : public ::testing::Test {
protected:
    // Device 3 gets a bootloader at Code9600, a model, hardware version 2.10 at index 1 and
    // command 0x01 marked unsupported. Device 4 gets none. addBootloaders is called once the chain
    // holds both.
    void SetUp() override {
        SimDevice d(3, Code38400, 0x00012345);
        d.Holding[100] = 7;
        BootSettings b;
        b.BaudCode = Code9600;
        b.Model = "HV5000";
        b.Hw[1] = {2, 10};
        b.Unsupported = {0x01};
        d.Boot = b;
        Chain.addDevice(d);
        Chain.addDevice(SimDevice(4, Code38400, 0x00099999)); // no bootloader
        Loaders = addBootloaders(Chain);
    }

    // Sends one serial frame at the given rate code and returns the reply as hex, empty when
    // nothing comes back.
    std::string send(const Bytes &frame, int baud) {
        return hex(Chain.handleFrame(Channel::Serial, frame, baud).bytes());
    }

    // EnterBoot1 then EnterBoot2, each with its guard bytes, at the application's rate; each must
    // be echoed.
    void enter() {
        ASSERT_EQ(send(boot(3, 0x05, {EnterBoot1Guard.begin(), EnterBoot1Guard.end()}), Code38400),
                  hex(reply(3, 0x05)));
        ASSERT_EQ(send(boot(3, 0x06, {EnterBoot2Guard.begin(), EnterBoot2Guard.end()}), Code38400),
                  hex(reply(3, 0x06)));
    }

    SimChain Chain;
    std::shared_ptr<Bootloaders> Loaders;
};

TEST_F(BootloaderTest, TheApplicationAnswersIdentityReadsByIdAtItsOwnRate) {
    // Command 0x00 gives the ID 0x00012345 low byte first, and 0x03 for index 1 gives the index,
    // minor 10 and major 2.
    EXPECT_EQ(send(boot(3, 0x00), Code38400), hex(reply(3, 0x00, {0x45, 0x23, 0x01, 0x00})));
    EXPECT_EQ(send(boot(3, 0x03, {1}), Code38400), hex(reply(3, 0x03, {1, 10, 2})));
    EXPECT_EQ(send(boot(3, 0x16), Code38400), hex(reply(3, 0x16, {2, 0, 0, 0, 0})));
    // The unsupported command 0x01 is answered with 0x81, its code with the top bit set.
    EXPECT_EQ(send(boot(3, 0x01), Code38400), hex(reply(3, 0x81)));
    EXPECT_EQ(send(boot(3, 0x00), Code9600), "") << "another rate";
    EXPECT_EQ(send(boot(0xE000, 0x11, {1}), Code38400), "") << "broadcasts only once entered";
    // Command 0x11 addressed to device 3 also goes unanswered before entry.
    EXPECT_EQ(send(boot(3, 0x11, {1}), Code38400), "");
    // A device without a bootloader keeps the plain ID probe answer.
    EXPECT_EQ(send(boot(4, 0x00), Code38400), hex(reply(4, 0x00, {0x99, 0x99, 0x09, 0x00})));
}

TEST_F(BootloaderTest, EnteredItListensAtItsBootRateAndGivesNoModbusReplies) {
    EXPECT_EQ(send(boot(3, 0x06, {EnterBoot2Guard.begin(), EnterBoot2Guard.end()}), Code38400), "")
        << "EnterBoot2 needs EnterBoot1 first";
    Bytes wrongGuard(EnterBoot1Guard.begin(), EnterBoot1Guard.end());
    // Flipping one bit of the guard makes the device ignore EnterBoot1.
    wrongGuard[0] ^= 1;
    EXPECT_EQ(send(boot(3, 0x05, wrongGuard), Code38400), "");
    // While the application runs, a Modbus read of register 100 is answered.
    EXPECT_NE(send(request(3, 3, 100, 1), Code38400), "");
    enter();
    EXPECT_TRUE(Loaders->inBootloader(3));
    // Once entered, Modbus gets no reply at either rate, and the broadcast address 0xE000 is
    // answered only at the boot rate, by device 3.
    EXPECT_EQ(send(request(3, 3, 100, 1), Code38400), "");
    EXPECT_EQ(send(request(3, 3, 100, 1), Code9600), "");
    EXPECT_EQ(send(boot(0xE000, 0x11, {1}), Code38400), "");
    EXPECT_EQ(send(boot(0xE000, 0x11, {1}), Code9600), hex(reply(3, 0x11, {1})));
    // The model comes back as 16 bytes, zero-padded after HV5000.
    EXPECT_EQ(send(boot(3, 0x02), Code9600),
              hex(reply(3, 0x02, {'H', 'V', '5', '0', '0', '0', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_NE(send(request(4, 3, 100, 1), Code38400), "") << "the other device still answers";
}

TEST_F(BootloaderTest, BlocksGoIntoAnErasedFlashByAddressAndTheBankCloseAnswersItsCrc) {
    enter();
    // Selects bank 0 at address 0x08000000, low byte first; the reply starts with 1 and echoes the
    // address.
    EXPECT_EQ(send(boot(0xE000, 0x12, {0, 0x00, 0x00, 0x00, 0x08}), Code9600),
              hex(reply(3, 0x12, {1, 0x00, 0x00, 0x00, 0x08})));
    // A block is a 32-bit little-endian address and four fill bytes, sent as broadcast command
    // 0x10, which gets no reply.
    const auto block = [](std::uint32_t address, std::uint8_t fill) {
        Bytes b = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                   static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)};
        b.insert(b.end(), 4, fill);
        return boot(0xE000, 0x10, b);
    };
    // Out of order, one address twice, a gap of four bytes.
    EXPECT_EQ(send(block(0x08000008, 0xBB), Code9600), "");
    EXPECT_EQ(send(block(0x08000000, 0x11), Code9600), "");
    EXPECT_EQ(send(block(0x08000000, 0xAA), Code9600), "");
    // Flash begins at the lowest address written; the later 0xAA replaced 0x11, and the unwritten
    // gap reads 0xFF as erased flash.
    EXPECT_EQ(Loaders->flash(3),
              (Bytes{0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0xBB, 0xBB, 0xBB, 0xBB}));
    const Bytes stored = {0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB};
    const std::uint16_t crc = hvn::Crc16Modbus(stored.data(), 8);
    // The close with length 8 must answer the CRC, low byte first, of the eight bytes written,
    // with the gap left out.
    EXPECT_EQ(send(boot(0xE000, 0x13, {0, 8, 0, 0, 0}), Code9600),
              hex(reply(3, 0x13, {0, static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)})));
    // 0x14 ends the session: the device leaves its bootloader and answers Modbus at its
    // application rate again, while the flash image stays.
    EXPECT_EQ(send(boot(0xE000, 0x14, {0}), Code9600), hex(reply(3, 0x14, {1})));
    EXPECT_FALSE(Loaders->inBootloader(3));
    EXPECT_NE(send(request(3, 3, 100, 1), Code38400), "") << "back in its application";
    EXPECT_EQ(Loaders->flash(3).size(), 12u);
}

// 32-bit value, low byte first.
Bytes word32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The progress read and its reply: a length byte of 1, yet one data byte inside the CRC.
Bytes progressFrame(int address, std::uint8_t first, std::uint8_t second, std::uint8_t value) {
    return withCrc({static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8), first,
                    second, 1, 0x90, value});
}

class Version3Test : public ::testing::Test {
protected:
    // A version 3 device at ID 1 reports software 3.7 at index 1 before the update and 4.1 after.
    // Progress rises by 50 per query with no delay, and replyIdTwice chooses switch replies that
    // carry the ID in both bytes.
    void start(bool replyIdTwice = false) {
        SimDevice d(1, Code38400, 0x00012345);
        BootSettings b;
        b.Version = 3;
        b.BaudCode = Code9600;
        b.Sw[1] = {3, 7};
        b.SwAfter[1] = {4, 1};
        b.ProgressStep = 50;
        b.ProgressMs = 0;
        b.ReplyIdTwice = replyIdTwice;
        d.Boot = b;
        Chain.addDevice(d);
        Loaders = addBootloaders(Chain);
    }

    std::string tcp(const Bytes &frame) { return hex(Chain.handleFrame(Channel::Tcp, frame, 0).bytes()); }

    SimChain Chain;
    std::shared_ptr<Bootloaders> Loaders;
};

TEST_F(Version3Test, OverTcpFramesNameTheIdTwiceAndEveryBlockIsAcknowledgedWithItsAddress) {
    start();
    // The ID 1 in both address bytes, as version 3 frames over TCP carry it.
    const int both = 0x0101;
    EXPECT_EQ(tcp(boot(1, 0x00)), hex(reply(1, 0x00, word32(0x00012345)))) << "the product ID: ID, then 0";
    EXPECT_EQ(tcp(boot(both, 0x05, {EnterBoot1Guard.begin(), EnterBoot1Guard.end()})), hex(reply(1, 0x05)));
    EXPECT_EQ(tcp(boot(both, 0x06, {EnterBoot2Guard.begin(), EnterBoot2Guard.end()})), hex(reply(1, 0x06)));
    EXPECT_EQ(tcp(boot(both, 0x11, {1})), hex(reply(1, 0x11, {1})));
    Bytes bank = {0};
    const Bytes start = word32(0x08000000);
    bank.insert(bank.end(), start.begin(), start.end());
    EXPECT_EQ(tcp(boot(both, 0x12, bank)), hex(reply(1, 0x12, {1, 0x00, 0x00, 0x00, 0x08})));
    // Readiness after the bank select, then the blocks.
    EXPECT_EQ(tcp(progressFrame(both, 0xFF, 0xFF, 0)), hex(withCrc({0xFF, 0xFF, 1, 0, 1, 0x90, 50})));
    // A 0x20 block holds the start address, the next address and then four data bytes; the 0xA0
    // answer carries the start address.
    Bytes block = word32(0x08000000);
    const Bytes next = word32(0x08000004);
    block.insert(block.end(), next.begin(), next.end());
    block.insert(block.end(), 4, 0x5A);
    EXPECT_EQ(tcp(boot(both, 0x20, block)), hex(reply(1, 0xA0, word32(0x08000000))));
    EXPECT_EQ(Loaders->flash(1), (Bytes{0x5A, 0x5A, 0x5A, 0x5A}));
}

TEST_F(Version3Test, AfterDoneTheProgressRisesThenTheDeviceRestartsWithTheNewVersion) {
    start();
    const auto serial = [&](const Bytes &f, int baud) {
        return hex(Chain.handleFrame(Channel::Serial, f, baud).bytes());
    };
    ASSERT_NE(serial(boot(1, 0x05, {EnterBoot1Guard.begin(), EnterBoot1Guard.end()}), Code38400), "");
    ASSERT_NE(serial(boot(1, 0x06, {EnterBoot2Guard.begin(), EnterBoot2Guard.end()}), Code38400), "");
    Bytes bank = {0};
    const Bytes start = word32(0x08000000);
    bank.insert(bank.end(), start.begin(), start.end());
    ASSERT_NE(serial(boot(1, 0x12, bank), Code9600), "");
    ASSERT_NE(serial(boot(1, 0x13, {0, 0, 0, 0, 0}), Code9600), "");
    ASSERT_EQ(serial(boot(1, 0x14, {0}), Code9600), hex(reply(1, 0x14, {1})));
    // After 0x14 this version 3 device stays in its bootloader, rather than returning at once.
    EXPECT_TRUE(Loaders->inBootloader(1));
    EXPECT_EQ(serial(boot(1, 0x04, {1}), Code9600), "") << "busy with its internal process";
    const Bytes query = progressFrame(1, 0xFF, 0xFF, 0);
    // Seven bytes including one data byte, plus two of CRC, though the length byte says 1.
    ASSERT_EQ(query.size(), 9u);
    EXPECT_EQ(serial(query, Code9600), hex(withCrc({0xFF, 0xFF, 1, 0, 1, 0x90, 50})));
    // Two queries at 50 per step reach 100. The device has then left its bootloader, and 0x04 at
    // its own rate reports index 1 with the new version 4.1.
    EXPECT_EQ(serial(query, Code9600), hex(withCrc({0xFF, 0xFF, 1, 0, 1, 0x90, 100})));
    EXPECT_FALSE(Loaders->inBootloader(1));
    EXPECT_EQ(serial(boot(1, 0x04, {1}), Code38400), hex(reply(1, 0x04, {1, 1, 4})));
}

TEST_F(Version3Test, ASwitchAnswersOverTcpWithTheIdInBothBytes) {
    start(true);
    // With ReplyIdTwice the reply's fourth byte is the ID instead of 0.
    EXPECT_EQ(tcp(boot(0x0101, 0x05, {EnterBoot1Guard.begin(), EnterBoot1Guard.end()})),
              hex(withCrc({0xFF, 0xFF, 1, 1, 1, 0x05})));
}

TEST(BootloaderChainKeys, ReadTheBootloaderAndItsFaultSwitches) {
    std::vector<SimDevice> devices;
    std::string error;
    const std::string text =
        "[Device1]\nId=2\nBoot.Version=3\nBoot.BaudCode=1\nBoot.ProductId=0x00010201\n"
        "Boot.Model=HV5000\nBoot.Hw.1=2.10\nBoot.Sw.0=3.7\nBoot.Unsupported=1,2\n"
        "Boot.Start=1\nBoot.ProgramMs=40\nBoot.FlashFile=/tmp/f.bin\n"
        "Boot.IgnoreEnterAtOwnRate=1\nBoot.Silent.SelectBank=2\nBoot.WrongChecksum=1\n"
        "Boot.LoseBlock=5\nBoot.LoseBlockTimes=30\nBoot.RetryBeyond=6\n"
        "Boot.SilentFromBlock=9\nBoot.StrayBytes=2\nBoot.BadCrc=3\nBoot.EraseSize=256\n"
        "Boot.Bin=1\nBoot.ProgressStep=10\nBoot.ProgressStuck=60\nBoot.OldVersionAfter=1\n"
        "Boot.DropAfterBlock=4\nBoot.WrongAck=2\nBoot.ReplyIdTwice=1\nBoot.SwAfter.1=4.2\n"
        "Boot.Silent.Program20=3\nBoot.ProgressMs=500\n[Device2]\nId=3\n";
    // Each Boot key fills one field of the first device; the second device has none and gets no
    // bootloader.
    ASSERT_TRUE(parseChain(text, ".", devices, error)) << error;
    ASSERT_TRUE(devices[0].Boot.has_value());
    EXPECT_FALSE(devices[1].Boot.has_value());
    const BootSettings &b = *devices[0].Boot;
    EXPECT_EQ(b.Version, 3);
    EXPECT_EQ(b.BaudCode, 1);
    EXPECT_EQ(b.ProductId, 0x00010201u);
    EXPECT_EQ(b.Model, "HV5000");
    EXPECT_EQ(b.Hw.at(1).Major, 2);
    EXPECT_EQ(b.Hw.at(1).Minor, 10);
    EXPECT_EQ(b.Sw.at(0).Minor, 7);
    EXPECT_EQ(b.Unsupported, (std::set<std::uint8_t>{1, 2}));
    EXPECT_TRUE(b.StartInBoot);
    EXPECT_EQ(b.ProgramMs, 40);
    EXPECT_EQ(b.FlashFile, "/tmp/f.bin");
    EXPECT_TRUE(b.Faults.IgnoreEnterAtOwnRate);
    // Silent.SelectBank maps to command 0x12, and further down Silent.Program20 maps to 0x20.
    EXPECT_EQ(b.Faults.Silent.at(0x12), 2);
    EXPECT_EQ(b.Faults.WrongChecksum, 1);
    EXPECT_EQ(b.Faults.LoseBlock, 5);
    EXPECT_EQ(b.Faults.LoseBlockTimes, 30);
    EXPECT_EQ(b.Faults.RetryBeyond, 6);
    EXPECT_EQ(b.Faults.SilentFromBlock, 9);
    EXPECT_EQ(b.Faults.StrayBytes, 2);
    EXPECT_EQ(b.Faults.BadCrc, 3);
    EXPECT_EQ(b.EraseSize, 256);
    EXPECT_TRUE(b.Bin);
    EXPECT_EQ(b.ProgressStep, 10);
    EXPECT_EQ(b.ProgressMs, 500);
    EXPECT_EQ(b.Faults.ProgressStuck, 60);
    EXPECT_TRUE(b.Faults.OldVersionAfter);
    EXPECT_EQ(b.Faults.DropAfterBlock, 4);
    EXPECT_EQ(b.Faults.WrongAck, 2);
    EXPECT_TRUE(b.ReplyIdTwice);
    EXPECT_EQ(b.SwAfter.at(1).Major, 4);
    EXPECT_EQ(b.SwAfter.at(1).Minor, 2);
    EXPECT_EQ(b.Faults.Silent.at(0x20), 3);

    for (const char *bad : {"Boot.Hw.1=2", "Boot.BaudCode=4", "Boot.Silent.Program=1", "Boot.Nothing=1",
                            "Boot.Model=ABCDEFGHIJKLMNOPQ"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseChain(std::string("[Device1]\n") + bad + "\n", ".", devices, error));
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

} // namespace
