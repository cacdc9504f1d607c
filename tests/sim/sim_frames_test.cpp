// The simulated devices answer frames built by hand, without any transport.
#include "frames.h"
#include "link/device_words.h"
#include "sim/sim_chain.h"

#include <gtest/gtest.h>
#include <optional>

using namespace hvn::sim;
using simtest::Bytes;
using simtest::hex;
using simtest::request;
using simtest::withCrc;

namespace {

// Keys count from 1, as request() subtracts one for the wire address. Holding 102 is left unset so
// a block from 101 runs into an unmapped register. The coils from 24649 pack as 1,0,1,1,0,0,0,1,
// bits 0, 2, 3 and 7 = 0x8D, then 1,0 = 0x01.
SimDevice sampleDevice() {
    SimDevice d(1, 3, 0x12345678);
    d.Holding[1] = 0x0005;
    d.Holding[100] = 0x1234;
    d.Holding[101] = 0xABCD;
    d.Input[40995] = 0x1234;
    const bool coils[] = {true, false, true, true, false, false, false, true, true, false};
    for (int i = 0; i < 10; ++i) {
        d.Coils[static_cast<std::uint16_t>(24649 + i)] = coils[i];
    }
    return d;
}

// Defaults to the serial channel at baud code 3, the code sampleDevice uses, so the device is
// heard.
Bytes ask(SimChain &chain, const Bytes &frame, Channel ch = Channel::Serial, int baud = 3) {
    return chain.handleFrame(ch, frame, baud).bytes();
}

} // namespace

TEST(SimFrames, ModbusFunctionsAnswerAsTheStandardSays) {
    struct Case {
        const char *name;
        Bytes request;
        Bytes reply;
    };
    // Exceptions set 0x80 on the function and carry code 1 for an unknown function, 2 for an
    // unmapped address (also when any register of a block is unmapped) and 3 for a bad count or
    // value: counts 0 and 126 are refused, and a coil write must be 0xFF00 or 0x0000. Writes are
    // answered by echoing the request.
    const Case cases[] = {
        {"read holding 1 (the frame of the worked example)",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A},
         withCrc({0x01, 0x03, 0x02, 0x00, 0x05})},
        {"read two holding registers", request(1, 3, 100, 2),
         withCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD})},
        {"read an input register", request(1, 4, 40995, 1), withCrc({0x01, 0x04, 0x02, 0x12, 0x34})},
        {"read ten coils, packed from bit 0", request(1, 1, 24649, 10),
         withCrc({0x01, 0x01, 0x02, 0x8D, 0x01})},
        {"write a coil: echo", request(1, 5, 24650, 0xFF00), request(1, 5, 24650, 0xFF00)},
        {"write a register: echo", request(1, 6, 101, 0x0042), request(1, 6, 101, 0x0042)},
        {"unmapped holding register", request(1, 3, 5000, 1), withCrc({0x01, 0x83, 0x02})},
        {"block running into an unmapped register", request(1, 3, 101, 2), withCrc({0x01, 0x83, 0x02})},
        {"unmapped input register", request(1, 4, 7, 1), withCrc({0x01, 0x84, 0x02})},
        {"unmapped coil", request(1, 1, 30000, 1), withCrc({0x01, 0x81, 0x02})},
        {"register count 0", request(1, 3, 100, 0), withCrc({0x01, 0x83, 0x03})},
        {"register count 126", request(1, 4, 40995, 126), withCrc({0x01, 0x84, 0x03})},
        {"write to an unmapped register", request(1, 6, 5000, 1), withCrc({0x01, 0x86, 0x02})},
        {"coil value neither on nor off", request(1, 5, 24650, 0x1234), withCrc({0x01, 0x85, 0x03})},
        {"write to an unmapped coil", request(1, 5, 30000, 0xFF00), withCrc({0x01, 0x85, 0x02})},
        {"function the device does not know", request(1, 7, 1, 0), withCrc({0x01, 0x87, 0x01})},
        {"another slave ID: silence", request(9, 3, 100, 1), {}},
    };
    for (const Case &c : cases) {
        // A fresh chain per case keeps earlier writes from changing later replies.
        SimChain chain;
        chain.addDevice(sampleDevice());
        EXPECT_EQ(hex(ask(chain, c.request)), hex(c.reply)) << c.name;
    }
}

TEST(SimFrames, WritesChangeWhatLaterReadsGive) {
    SimChain chain;
    chain.addDevice(sampleDevice());
    ask(chain, request(1, 5, 24650, 0xFF00));
    ask(chain, request(1, 5, 24649, 0x0000));
    ask(chain, request(1, 6, 101, 0x0042));
    EXPECT_EQ(chain.coil(1, 24650), true);
    EXPECT_EQ(chain.coil(1, 24649), false);
    EXPECT_EQ(chain.holding(1, 101), 0x0042);
    // Coil 24649 is now off and 24650 on: bits 0 and 1 read 0,1, which packs to 0x02.
    EXPECT_EQ(hex(ask(chain, request(1, 1, 24649, 2))), hex(withCrc({0x01, 0x01, 0x01, 0x02})));
}

TEST(SimFrames, BitCommandRegisterSetsAndClearsMaskedBits) {
    struct Step {
        std::uint16_t written;
        std::uint16_t after;
    };
    // The top bit picks set or clear, the low 15 bits the mask. From 0x0001: 0x8006 sets bits 1
    // and 2 giving 0x0007, 0x0003 clears bits 0 and 1 giving 0x0004, 0x8000 sets nothing, 0x7FFF
    // clears all giving 0.
    const Step steps[] = {{0x8006, 0x0007}, {0x0003, 0x0004}, {0x8000, 0x0004}, {0x7FFF, 0x0000}};
    SimChain chain;
    SimDevice d(1, 3);
    d.BitCommands.insert(25411);
    d.Holding[25411] = 0x0001;
    chain.addDevice(d);
    for (const Step &s : steps) {
        // The reply echoes the written word, not the value the register ends with.
        EXPECT_EQ(hex(ask(chain, request(1, 6, 25411, s.written))), hex(request(1, 6, 25411, s.written)));
        EXPECT_EQ(chain.holding(1, 25411), s.after) << std::hex << s.written;
    }
}

TEST(SimFrames, PageSelectorChoosesWhatTheWindowShows) {
    SimChain chain;
    SimDevice d(1, 3);
    d.Selectors[800].Pages[64] = {3500};
    d.Selectors[800].Pages[66] = {7000, 1, 2};
    chain.addDevice(d);

    ask(chain, request(1, 6, 800, 64));
    // Page 64 chosen: the window at input 1056 shows 0x0040, the page number, then 3500 = 0x0DAC.
    EXPECT_EQ(hex(ask(chain, request(1, 4, 1056, 2))),
              hex(withCrc({0x01, 0x04, 0x04, 0x00, 0x40, 0x0D, 0xAC})));
    ask(chain, request(1, 6, 800, 66));
    // Page 66: 0x0042, then 7000 = 0x1B58, 1 and 2; the selector register itself keeps 66.
    EXPECT_EQ(hex(ask(chain, request(1, 4, 1056, 4))),
              hex(withCrc({0x01, 0x04, 0x08, 0x00, 0x42, 0x1B, 0x58, 0x00, 0x01, 0x00, 0x02})));
    EXPECT_EQ(chain.holding(1, 800), 66);
    // A page with nothing stored shows zeros behind its echo.
    ask(chain, request(1, 6, 800, 5));
    EXPECT_EQ(hex(ask(chain, request(1, 4, 1056, 2))),
              hex(withCrc({0x01, 0x04, 0x04, 0x00, 0x05, 0x00, 0x00})));

    // The day window is also written page by page through its holding registers.
    ask(chain, request(1, 6, 809, 32));
    // The word written with page 32 chosen on selector 809 reads back from input 2050, and
    // choosing page 0 shows 0 there, so the word stays with page 32.
    EXPECT_EQ(hex(ask(chain, request(1, 6, 2050, 0x1111))), hex(request(1, 6, 2050, 0x1111)));
    EXPECT_EQ(hex(ask(chain, request(1, 4, 2050, 1))), hex(withCrc({0x01, 0x04, 0x02, 0x11, 0x11})));
    ask(chain, request(1, 6, 809, 0));
    EXPECT_EQ(hex(ask(chain, request(1, 4, 2050, 1))), hex(withCrc({0x01, 0x04, 0x02, 0x00, 0x00})));
}

TEST(SimFrames, DeviceClockTakesBothWordsAndRuns) {
    SimChain chain;
    chain.addDevice(SimDevice(1, 3));
    // The worked example: 1704067210 local seconds = 0x6592008A, low word written first.
    ask(chain, request(1, 6, 785, 0x008A));
    // Holding 784 takes the high word and 785 the low word; the read below gets them back in that
    // order.
    ask(chain, request(1, 6, 784, 0x6592));
    const Bytes reply = ask(chain, request(1, 3, 784, 2));
    ASSERT_EQ(reply.size(), 9u);
    // Bytes 3 to 6 follow ID, function and count and form the big-endian time; the one-second span
    // allows the clock to tick between write and read.
    const std::int64_t t = (std::int64_t{reply[3]} << 24) | (reply[4] << 16) | (reply[5] << 8) | reply[6];
    EXPECT_GE(t, 1704067210);
    EXPECT_LE(t, 1704067211);

    // setClock takes a time and the chain time it held at; placing that 5000 ms in the past puts
    // the clock 5 seconds further on, so the low word is at least 0x8A + 5.
    chain.withDevice(0, [&](SimDevice &d) { d.setClock(1704067210, chain.nowMs() - 5000); });
    EXPECT_GE(chain.holding(1, 785).value(), 0x008A + 5);
}

TEST(SimFrames, WriteHookDecidesTheAnswer) {
    SimChain chain;
    SimDevice d(1, 3);
    std::vector<std::uint16_t> seen;
    // The hook sees every written word and returns the exception code: 0 gives the normal echo,
    // IllegalValue the 0x86 exception with code 3.
    d.WriteHooks[25411] = [&seen](SimDevice &dev, std::uint16_t v) -> std::uint8_t {
        seen.push_back(v);
        if (v == 0xFFFF) {
            return IllegalValue;
        }
        dev.Holding[25412] = v;
        return 0;
    };
    d.Holding[25412] = 0;
    chain.addDevice(d);
    EXPECT_EQ(hex(ask(chain, request(1, 6, 25411, 7))), hex(request(1, 6, 25411, 7)));
    EXPECT_EQ(hex(ask(chain, request(1, 6, 25411, 0xFFFF))), hex(withCrc({0x01, 0x86, 0x03})));
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{7, 0xFFFF}));
    // The hook's own store at 25412 comes from the accepted write of 7 and is kept.
    EXPECT_EQ(chain.holding(1, 25412), 7);
}

TEST(SimFrames, PresenceFrameIsAnsweredWithTheDeviceType) {
    SimChain chain;
    chain.addDevice(SimDevice(1, 3, 0x12345678));
    // The presence frame for slave 1 as the worked example gives it.
    const Bytes probe = {0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x7E};
    // The reply is headed FF FF 01 00 with length byte 5, then 00 and the device type low byte
    // first, 0x12345678 giving 78 56 34 12.
    EXPECT_EQ(hex(ask(chain, probe)),
              hex(withCrc({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 0x78, 0x56, 0x34, 0x12})));
    // A bootloader command the device does not know: the "unsupported" answer.
    EXPECT_EQ(hex(ask(chain, withCrc({0x01, 0x00, 0xFF, 0xFF, 0x01, 0x07}))),
              hex(withCrc({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x87})));
    // No slave 2 on the chain, so no answer.
    EXPECT_TRUE(ask(chain, withCrc({0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00})).empty());
}

TEST(SimFrames, LegacyRequestIsAnsweredInTheStxEtxLayout) {
    SimChain chain;
    SimDevice d(1, 3);
    d.Legacy[{0, 0}] = {'H', 'V', '-', '3', 'K'};
    chain.addDevice(d);
    chain.addDevice(SimDevice(2, 3));
    // The legacy request of the worked example: command 0, subcommand 0, slave 1.
    const Bytes legacy = {0x02, 0x05, 0x01, 0x02, 0x00, 0x00, 0x6C, 0x3C, 0x03};
    // The reply carries the five stored bytes after its header, then CRC-ARC low byte first and
    // ETX 0x03.
    Bytes expected = {0x02, 0x06, 0x01, 0x07, 0x00, 0x00, 'H', 'V', '-', '3', 'K'};
    std::uint16_t crc = hvn::Crc16Arc(expected.data() + 1, expected.data() + expected.size() - 1);
    expected.insert(expected.end(),
                    {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8), 0x03});
    EXPECT_EQ(hex(ask(chain, legacy)), hex(expected));

    Bytes unknown = {0x02, 0x05, 0x01, 0x02, 0x10, 0x02};
    crc = hvn::Crc16Arc(unknown.data() + 1, unknown.data() + 5);
    unknown.insert(unknown.end(),
                   {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8), 0x03});
    const Bytes nak = ask(chain, unknown);
    // Command 0x10, subcommand 2 has no stored reading on slave 1: a 9-byte reply with 0x15, the
    // ASCII NAK, after STX.
    ASSERT_EQ(nak.size(), 9u);
    EXPECT_EQ(nak[1], 0x15);

    Bytes toModern = unknown;
    // The slave byte becomes 2 and the CRC is rewritten in place; slave 2 has no legacy readings
    // and stays silent.
    toModern[2] = 0x02;
    crc = hvn::Crc16Arc(toModern.data() + 1, toModern.data() + 5);
    toModern[6] = static_cast<std::uint8_t>(crc & 0xFF);
    toModern[7] = static_cast<std::uint8_t>(crc >> 8);
    EXPECT_TRUE(ask(chain, toModern).empty()) << "a device without legacy readings ignores the frame";
}

TEST(SimFrames, WhoAnswersDependsOnTheChannel) {
    SimChain chain;
    chain.addDevice(sampleDevice());
    SimDevice slow(2, 2);
    slow.Holding[100] = 0x0202;
    chain.addDevice(slow);
    struct Case {
        Channel channel;
        int baud;
        int id;
        Bytes reply;
    };
    // On serial a device answers only when the frame's baud code matches its own, so slave 2 (code
    // 2) is silent at 3 and slave 1 at 2. Air and TCP ignore the code; on TCP, ID 255 is answered
    // from sampleDevice's registers with 255 echoed.
    const Case cases[] = {
        {Channel::Serial, 3, 2, {}},
        {Channel::Serial, 2, 2, withCrc({0x02, 0x03, 0x02, 0x02, 0x02})},
        {Channel::Serial, 2, 1, {}},
        {Channel::Air, 0, 2, withCrc({0x02, 0x03, 0x02, 0x02, 0x02})},
        {Channel::Tcp, 0, 255, withCrc({0xFF, 0x03, 0x02, 0x12, 0x34})},
        {Channel::Tcp, 0, 2, withCrc({0x02, 0x03, 0x02, 0x02, 0x02})},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hex(ask(chain, request(c.id, 3, 100, 1), c.channel, c.baud)), hex(c.reply))
            << channelName(c.channel) << " baud " << c.baud << " id " << c.id;
    }
}

// The keep-alive write of every TCP pass goes to the module's own address; the module takes it itself
// (the inverter behind it has no such register) and refuses any other word there.
TEST(SimFrames, WifiModuleTakesOnlyTheKeepAliveWordAtItsOwnAddress) {
    constexpr int KeepAliveRegister = 60515;
    struct Case {
        const char *name;
        Channel channel;
        int id;
        int word;
        Bytes reply;
    };
    // Only the exact keep-alive word to ID 255 over TCP is echoed; other words, even its
    // byte-swapped form, get code 3, and slave ID 1 on either channel finds no register there,
    // code 2.
    const Case cases[] = {
        {"keep-alive word: echo", Channel::Tcp, 255, hvn::KeepAliveWord,
         request(255, 6, KeepAliveRegister, hvn::KeepAliveWord)},
        {"another word", Channel::Tcp, 255, 0x1234, withCrc({0xFF, 0x86, 0x03})},
        {"zero", Channel::Tcp, 255, 0, withCrc({0xFF, 0x86, 0x03})},
        {"the keep-alive word byte-swapped", Channel::Tcp, 255, 0x5AA5, withCrc({0xFF, 0x86, 0x03})},
        {"the device behind the module by its own ID", Channel::Tcp, 1, hvn::KeepAliveWord,
         withCrc({0x01, 0x86, 0x02})},
        {"the device on the line", Channel::Serial, 1, hvn::KeepAliveWord, withCrc({0x01, 0x86, 0x02})},
    };
    for (const Case &c : cases) {
        SimChain chain;
        chain.addDevice(sampleDevice());
        EXPECT_EQ(hex(ask(chain, request(c.id, 6, KeepAliveRegister, c.word), c.channel)), hex(c.reply))
            << c.name;
        // The module keeps nothing in the device, and a read there still finds no register.
        EXPECT_FALSE(chain.holding(1, KeepAliveRegister)) << c.name;
        EXPECT_EQ(hex(ask(chain, request(255, 3, KeepAliveRegister, 1), Channel::Tcp)),
                  hex(withCrc({0xFF, 0x83, 0x02})))
            << c.name;
    }
}

TEST(SimFrames, FaultsSpoilTheReplyAsSwitched) {
    const Bytes good = withCrc({0x01, 0x03, 0x02, 0x12, 0x34});
    auto badCrc = good;
    // good[5] is the CRC's low byte; the fault flips all its bits.
    badCrc[5] ^= 0xFF;
    struct Case {
        const char *name;
        Fault fault;
        Channel channel;
        std::vector<Chunk> chunks;
        bool drop;
    };
    // The fields read kind, slave, count, then a value whose meaning follows the kind (delay in
    // ms, exception code, leading byte, piece count, bytes cut or bytes added), then the gap
    // between pieces. Split in three turns 7 bytes into 2, 2 and 3, each later piece held 30 ms. A
    // dropped connection sends no bytes over TCP and leaves the serial reply unchanged.
    const Case cases[] = {
        {"no reply", {FaultKind::NoReply, 0, 1, 0, 0}, Channel::Serial, {}, false},
        {"late reply", {FaultKind::LateReply, 0, 1, 300, 0}, Channel::Serial, {{300, good}}, false},
        {"bad CRC", {FaultKind::BadCrc, 0, 1, 0, 0}, Channel::Serial, {{0, badCrc}}, false},
        {"wrong slave ID",
         {FaultKind::WrongSlaveId, 0, 1, 0, 0},
         Channel::Serial,
         {{0, withCrc({0x02, 0x03, 0x02, 0x12, 0x34})}},
         false},
        {"wrong function",
         {FaultKind::WrongFunction, 0, 1, 0, 0},
         Channel::Serial,
         {{0, withCrc({0x01, 0x04, 0x02, 0x12, 0x34})}},
         false},
        {"exception",
         {FaultKind::ExceptionReply, 0, 1, 4, 0},
         Channel::Serial,
         {{0, withCrc({0x01, 0x83, 0x04})}},
         false},
        {"leading 0x00",
         {FaultKind::LeadingByte, 0, 1, 0x00, 0},
         Channel::Serial,
         {{0, Bytes{0x00, 0x01, 0x03, 0x02, 0x12, 0x34, good[5], good[6]}}},
         false},
        {"leading 0xFF",
         {FaultKind::LeadingByte, 0, 1, 0xFF, 0},
         Channel::Serial,
         {{0, Bytes{0xFF, 0x01, 0x03, 0x02, 0x12, 0x34, good[5], good[6]}}},
         false},
        {"split in three",
         {FaultKind::SplitReply, 0, 1, 3, 30},
         Channel::Serial,
         {{0, Bytes{0x01, 0x03}}, {30, Bytes{0x02, 0x12}}, {30, Bytes{0x34, good[5], good[6]}}},
         false},
        {"truncated",
         {FaultKind::TruncatedReply, 0, 1, 2, 0},
         Channel::Serial,
         {{0, Bytes(good.begin(), good.end() - 2)}},
         false},
        {"trailing bytes",
         {FaultKind::TrailingBytes, 0, 1, 2, 0},
         Channel::Serial,
         {{0, Bytes{0x01, 0x03, 0x02, 0x12, 0x34, good[5], good[6], 0x00, 0x00}}},
         false},
        {"dropped connection", {FaultKind::DropConnection, 0, 1, 0, 0}, Channel::Tcp, {}, true},
        {"dropped connection means nothing on the serial line",
         {FaultKind::DropConnection, 0, 1, 0, 0},
         Channel::Serial,
         {{0, good}},
         false},
    };
    for (const Case &c : cases) {
        SimChain chain;
        chain.addDevice(sampleDevice());
        chain.addFault(c.fault);
        const Reply r = chain.handleFrame(c.channel, request(1, 3, 100, 1), 3);
        ASSERT_EQ(r.Chunks.size(), c.chunks.size()) << c.name;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(r.Chunks[i].DelayMs, c.chunks[i].DelayMs) << c.name << " piece " << i;
            EXPECT_EQ(hex(r.Chunks[i].Bytes), hex(c.chunks[i].Bytes)) << c.name << " piece " << i;
        }
        EXPECT_EQ(r.Drop, c.drop) << c.name;
    }
}

TEST(SimFrames, FaultEndsAfterItsCountAndSparesOtherDevices) {
    SimChain chain;
    chain.addDevice(sampleDevice());
    SimDevice second(2, 3);
    second.Holding[100] = 2;
    chain.addDevice(second);
    // For slave 1, twice: slave 2's request between is answered, slave 1's second request spends
    // the fault, and it leaves the list.
    chain.addFault({FaultKind::NoReply, 1, 2, 0, 0});
    EXPECT_TRUE(ask(chain, request(1, 3, 100, 1)).empty());
    EXPECT_FALSE(ask(chain, request(2, 3, 100, 1)).empty());
    EXPECT_TRUE(ask(chain, request(1, 3, 100, 1)).empty());
    EXPECT_FALSE(ask(chain, request(1, 3, 100, 1)).empty());
    EXPECT_TRUE(chain.faults().empty());

    // A count of -1 keeps the fault until clearFaults.
    chain.addFault({FaultKind::BadCrc, 0, -1, 0, 0});
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(hex(ask(chain, request(1, 3, 100, 1))), hex(withCrc({0x01, 0x03, 0x02, 0x12, 0x34})));
    }
    chain.clearFaults();
    EXPECT_EQ(hex(ask(chain, request(1, 3, 100, 1))), hex(withCrc({0x01, 0x03, 0x02, 0x12, 0x34})));
}

TEST(SimFrames, LogHoldsEveryReceivedFrameInTimeOrder) {
    SimChain chain;
    chain.addDevice(sampleDevice());
    const Bytes a = request(1, 3, 100, 1);
    const Bytes b = request(7, 3, 100, 1);
    ask(chain, a);
    ask(chain, b, Channel::Tcp);
    // Only received frames are entries: the answered a and the unanswered b (there is no slave 7),
    // not the reply.
    const auto entries = chain.log().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(hex(entries[0].Bytes), hex(a));
    EXPECT_EQ(entries[0].Chan, Channel::Serial);
    EXPECT_EQ(entries[1].Chan, Channel::Tcp);
    EXPECT_EQ(entries[1].Dir, Direction::Rx);
    EXPECT_LE(entries[0].Ms, entries[1].Ms);
    // formatEntry starts with the time and a space; register 100 goes out as address 0x0063.
    EXPECT_EQ(formatEntry(entries[0]).substr(formatEntry(entries[0]).find(' ') + 1),
              "serial rx 01 03 00 63 00 01 " + hex(Bytes(a.end() - 2, a.end())));
}

TEST(SimFrames, FaultsLimitedToARegisterOrAFunctionSpareOtherRequests) {
    struct Case {
        const char *name;
        Fault fault;
        Bytes request;
        Bytes reply;
        std::uint16_t stored; // holding 101 afterwards
    };
    // The sixth field limits a fault to one register and the seventh to one function; 0 leaves it
    // open.
    const Fault exceptionAt101{FaultKind::ExceptionReply, 0, -1, 2, 0, 101, 0};
    const Fault silentWrites{FaultKind::NoReply, 0, -1, 0, 0, 0, 6};
    const Fault refused{FaultKind::RefusedWrite, 1, -1, 0, 0, 101, 0};
    const Fault clipped{FaultKind::ClippedWrite, 1, -1, 1000, 0, 101, 0};
    // exceptionAt101 spoils any request whose block holds 101, but a write is stored first;
    // silentWrites stores the write and sends nothing; refused answers code 4 without storing, on
    // 101 only; clipped stores and echoes at most 1000.
    const Case cases[] = {
        {"read beside the register", exceptionAt101, request(1, 3, 100, 1),
         withCrc({0x01, 0x03, 0x02, 0x12, 0x34}), 0xABCD},
        {"read of a block holding it", exceptionAt101, request(1, 3, 100, 2), withCrc({0x01, 0x83, 0x02}),
         0xABCD},
        {"write of it: the exception comes after the store", exceptionAt101, request(1, 6, 101, 7),
         withCrc({0x01, 0x86, 0x02}), 7},
        {"read while writes go unanswered", silentWrites, request(1, 3, 101, 1),
         withCrc({0x01, 0x03, 0x02, 0xAB, 0xCD}), 0xABCD},
        {"write unanswered, yet stored", silentWrites, request(1, 6, 101, 9), {}, 9},
        {"refused write", refused, request(1, 6, 101, 9), withCrc({0x01, 0x86, 0x04}), 0xABCD},
        {"refused write spares another register", refused, request(1, 6, 100, 9), request(1, 6, 100, 9),
         0xABCD},
        {"clipped write stores the limit and echoes it", clipped, request(1, 6, 101, 5000),
         request(1, 6, 101, 1000), 1000},
        {"clipped write below the limit", clipped, request(1, 6, 101, 999), request(1, 6, 101, 999), 999},
    };
    for (const Case &c : cases) {
        SimChain chain;
        chain.addDevice(sampleDevice());
        chain.addFault(c.fault);
        EXPECT_EQ(hex(ask(chain, c.request)), hex(c.reply)) << c.name;
        // Holding 101 starts at 0xABCD in sampleDevice, so that value means nothing was stored.
        EXPECT_EQ(chain.holding(1, 101), c.stored) << c.name;
    }
}

TEST(SimFrames, WireTimeHoldsEveryPieceForItsBytesAtTheDevicesSpeed) {
    struct Case {
        const char *name;
        int baud;
        Channel channel;
        std::optional<Fault> fault;
        std::vector<int> delays;
    };
    // 7 reply bytes are 70 bits: 1.8 ms at 38400, 7.3 ms at 9600; the turnaround is 5 ms.
    const Case cases[] = {
        {"38400", 3, Channel::Serial, std::nullopt, {5 + 2}},
        {"9600", 1, Channel::Serial, std::nullopt, {5 + 8}},
        {"split 3 + 4 bytes at 9600",
         1,
         Channel::Serial,
         Fault{FaultKind::SplitReply, 0, 1, 2, 20},
         {5 + 4, 20 + 5}},
        {"late reply at 38400", 3, Channel::Serial, Fault{FaultKind::LateReply, 0, 1, 100, 0}, {100 + 5 + 2}},
        {"not over TCP", 0, Channel::Tcp, std::nullopt, {0}},
    };
    for (const Case &c : cases) {
        SimChain chain;
        SimDevice d = sampleDevice();
        d.BaudCode = c.baud;
        chain.addDevice(d);
        // Wire time on with a 5 ms turnaround. Times round up to whole ms. Split at 9600: 3 bytes
        // = 30 bits = 3.1 ms, so 4, plus the turnaround = 9; 4 bytes = 40 bits = 4.2 ms, so 5,
        // plus the 20 ms gap = 25, the turnaround counted only on the first piece. A late reply
        // adds its 100 ms before the turnaround, and TCP pieces carry no delay.
        chain.setLine({true, 5});
        if (c.fault) {
            chain.addFault(*c.fault);
        }
        // The frame's baud code equals the device's, so the serial cases are answered; code 3 is
        // 38400 and 1 is 9600.
        const Reply r = chain.handleFrame(c.channel, request(1, 3, 100, 1), c.baud);
        std::vector<int> delays;
        for (const Chunk &piece : r.Chunks) {
            delays.push_back(piece.DelayMs);
        }
        EXPECT_EQ(delays, c.delays) << c.name;
    }
}
