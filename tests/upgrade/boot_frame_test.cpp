/*
 * Checks the boot protocol's frame builders and reply checkers against byte sequences written out
 * by hand. The helpers build the inputs: hex turns spaced hex text into bytes, operator+ joins
 * frames and stray bytes into one receive buffer, reply frames a device answer with its CRC, and
 * badCrc spoils that CRC. The builder test compares each request with its expected bytes and
 * probes the largest block each program frame takes. The reply tests feed buffers with stray
 * prefixes, foreign IDs, cut-short frames and bad CRCs, and check which frame each checker takes.
 */
#include "link/crc16.h"
#include "upgrade/boot_frame.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace hvn;

namespace {

// Spaces are stripped so the expected frames can be written grouped by byte.
std::vector<std::uint8_t> hex(const char *text) {
    const QByteArray bytes = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The left operand is taken by value, so the result is a new vector and neither argument changes;
// this lets cases chain a prefix, a spoiled frame and a good frame.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A device's reply: FF FF, its ID (low, high), L, code, data, CRC.
std::vector<std::uint8_t> reply(int idLow, std::uint8_t code, const std::vector<std::uint8_t> &data,
                                int idHigh = 0) {
    // The head goes in front of a copy of the data (GCC 12 at -O3 misreports the other order).
    std::vector<std::uint8_t> r = data;
    // L counts the code byte plus the data, so reply(3, 0x05, {}) gives FF FF 03 00 01 05 before
    // the CRC.
    const std::uint8_t head[] = {0xFF,
                                 0xFF,
                                 static_cast<std::uint8_t>(idLow),
                                 static_cast<std::uint8_t>(idHigh),
                                 static_cast<std::uint8_t>(data.size() + 1),
                                 code};
    r.insert(r.begin(), std::begin(head), std::end(head));
    // The CRC covers the head and the data and is appended low byte first, matching the order the
    // checkers read.
    const std::uint16_t crc = Crc16Modbus(r.data(), static_cast<int>(r.size()));
    r.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    r.push_back(static_cast<std::uint8_t>(crc >> 8));
    return r;
}

// Flipping one bit of the last byte breaks the CRC but keeps the frame's length, so only the CRC
// check can reject it.
std::vector<std::uint8_t> badCrc(std::vector<std::uint8_t> r) {
    r.back() ^= 0x01;
    return r;
}

TEST(BootFrame, RequestsAreBuiltByteForByte) {
    const std::uint8_t block[250] = {};
    const struct {
        const char *Name;
        BootFrame Frame;
        std::vector<std::uint8_t> Bytes;
    } cases[] = {
        {"select bank 0x80000000 on all", BootFrame::SelectBank(BootBroadcast, 0x80000000u),
         hex("00 E0 FF FF 06 12 00 00 00 00 80 6C 90")},
        {"read progress: length 1 and one data byte", BootFrame::ReadProgress(1),
         hex("01 00 FF FF 01 90 00 12 00")},
        {"read product ID", BootFrame::Make(7, BootCommand::ReadProductId), hex("07 00 FF FF 01 00 00 18")},
        {"software version of processor 1", BootFrame::Make(7, BootCommand::ReadSwVersion, {1}),
         hex("07 00 FF FF 02 04 01 2B 00")},
        {"enter boot 1 carries the start marker", BootFrame::EnterBoot1(2),
         hex("02 00 FF FF 08 05 A5 5A 48 56 4E 4D 3C F8 92")},
        {"bank close of 4096 bytes on all", BootFrame::BankClose(BootBroadcast, 0x1000),
         hex("00 E0 FF FF 06 13 00 00 10 00 00 6D 24")},
        {"done over TCP: both address bytes carry the ID",
         BootFrame::Make(TcpBootAddress(1), BootCommand::Done, {0}), hex("01 01 FF FF 02 14 00 80 D1")},
    };
    // Each built frame must match its expected bytes exactly, CRC included.
    for (const auto &c : cases)
        EXPECT_EQ(c.Frame.bytes(), c.Bytes) << c.Name;

    // 250 data bytes fill a 262-byte frame, so the overhead is 12 bytes and L reads 255; one byte
    // more makes Program10 return an empty frame.
    const BootFrame program10 = BootFrame::Program10(0x08000000, block, 250);
    ASSERT_EQ(program10.size(), 262);
    EXPECT_EQ(program10.bytes()[4], 255);
    // Program20 spends 4 more bytes than Program10, on an end address that here is start + 246
    // (0x080000F6). Its limit is therefore 246 bytes, and 247 returns an empty frame.
    EXPECT_EQ(BootFrame::Program20(BootBroadcast, 0x08000000, 0x080000F6, block, 246).size(), 262);
    EXPECT_TRUE(BootFrame::Program10(0x08000000, block, 251).empty());
    EXPECT_TRUE(BootFrame::Program20(BootBroadcast, 0x08000000, 0x080000F7, block, 247).empty());
    // EnterBoot2 has the same length as the 15-byte EnterBoot1 frame above.
    EXPECT_EQ(BootFrame::EnterBoot2(1).size(), 15);
}

TEST(BootReply, SearchRuleCasesTakeTheFirstFrameThatPassesItsChecker) {
    const auto enterOk = reply(3, 0x05, {});
    const struct {
        const char *Name;
        std::vector<std::uint8_t> Rx;
        EnterBootReply Expected;
    } enterCases[] = {
        {"stray prefix", hex("00 FF 05") + enterOk, EnterBootReply::Confirmed},
        {"unsupported", reply(3, 0x85, {}), EnterBootReply::Refused},
        {"unsupported with a wrong CRC", badCrc(reply(3, 0x85, {})), EnterBootReply::None},
        {"another device's reply", reply(4, 0x05, {}), EnterBootReply::None},
        {"ID high byte not 0", reply(3, 0x05, {}, 1), EnterBootReply::None},
        {"FF then not FF", hex("FF 00 03 00 01 05 00 00"), EnterBootReply::None},
        {"frame cut short", std::vector<std::uint8_t>(enterOk.begin(), enterOk.end() - 1),
         EnterBootReply::None},
        {"wrong CRC, then right", badCrc(enterOk) + enterOk, EnterBootReply::Confirmed},
    };
    // Each buffer is checked for device 3 answering EnterBoot1. A refusal (0x85) counts only if
    // its CRC is valid.
    for (const auto &c : enterCases)
        EXPECT_EQ(CheckEnterBootReply(c.Rx.data(), static_cast<int>(c.Rx.size()), 3, BootCommand::EnterBoot1),
                  c.Expected)
            << c.Name;

    // Device 2's reply comes first but is passed over for ID 1. The bank's start address is read
    // little-endian from 00 40 00 08, giving 0x08004000.
    const auto twoBanks = reply(2, 0x12, hex("01 00 00 00 80")) + reply(1, 0x12, hex("02 00 40 00 08"));
    const std::optional<BankInfo> bank =
        CheckSelectBankReply(twoBanks.data(), static_cast<int>(twoBanks.size()), 1);
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->Bank, 2);
    EXPECT_EQ(bank->StartAddress, 0x08004000u);

    // Every valid close reply's checksum is collected in order, and Ok holds once one equals
    // 0xBEEF (EF BE little-endian).
    const auto closes = reply(1, 0x13, hex("00 11 11")) + reply(1, 0x13, hex("00 EF BE"));
    const BankCloseCheck close =
        CheckBankCloseReply(closes.data(), static_cast<int>(closes.size()), 1, 0xBEEF);
    EXPECT_TRUE(close.Ok);
    EXPECT_EQ(close.Checksums, (std::vector<std::uint16_t>{0x1111, 0xBEEF}));
    // Each close reply is 6 head + 3 data + 2 CRC = 11 bytes, so a length of 11 shows only the
    // 0x1111 frame.
    EXPECT_FALSE(CheckBankCloseReply(closes.data(), 11, 1, 0xBEEF).Ok) << "the second frame was not received";

    // The first done reply fails its CRC, so the value comes from the second frame: 5, not 4.
    const auto done = badCrc(reply(9, 0x14, {4})) + reply(9, 0x14, {5});
    EXPECT_EQ(CheckDoneReply(done.data(), static_cast<int>(done.size()), 9), std::optional<std::uint8_t>(5));
    const auto processor = hex("00") + reply(9, 0x11, {0});
    EXPECT_TRUE(CheckSelectProcessorReply(processor.data(), static_cast<int>(processor.size()), 9));
    EXPECT_FALSE(CheckSelectProcessorReply(processor.data(), static_cast<int>(processor.size()), 8));
}

// Only codes 0x90 and 0xA0 are taken, and IDs 0 and 254 are rejected even with a valid frame.
TEST(BootReply, RetryRequestsComeOnlyFromListableDevices) {
    const struct {
        const char *Name;
        std::vector<std::uint8_t> Rx;
        int Id;
    } cases[] = {
        {"code 0x90", reply(5, 0x90, hex("00 02 00 08")), 5},
        {"code 0xA0 behind an echo", hex("00 E0") + reply(253, 0xA0, hex("00 02 00 08")), 253},
        {"ID 0", reply(0, 0x90, hex("00 02 00 08")), 0},
        {"ID 254", reply(254, 0xA0, hex("00 02 00 08")), 0},
        {"other code", reply(5, 0x12, hex("00 02 00 08")), 0},
    };
    for (const auto &c : cases) {
        const std::optional<RetryRequest> retry =
            FindRetryRequest(c.Rx.data(), static_cast<int>(c.Rx.size()));
        EXPECT_EQ(retry ? retry->Id : 0, c.Id) << c.Name;
        if (retry) {
            // Every accepted request carries 00 02 00 08, read little-endian as 0x08000200.
            EXPECT_EQ(retry->Address, 0x08000200u) << c.Name;
        }
    }
}

// AcceptWholeBuffer takes a reply only when it fills the buffer exactly, with no leading or
// trailing byte and the right ID.
TEST(BootReply, WholeBufferAndStartRules) {
    const auto version = reply(7, 0x04, {1, 10, 2});
    EXPECT_TRUE(AcceptWholeBuffer(version.data(), static_cast<int>(version.size()), 7));
    const auto prefixed = hex("00") + version;
    EXPECT_FALSE(AcceptWholeBuffer(prefixed.data(), static_cast<int>(prefixed.size()), 7)) << "stray prefix";
    const auto trailing = version + hex("00");
    EXPECT_FALSE(AcceptWholeBuffer(trailing.data(), static_cast<int>(trailing.size()), 7)) << "trailing byte";
    EXPECT_FALSE(AcceptWholeBuffer(version.data(), static_cast<int>(version.size()), 6)) << "other device";
    const auto unsupported = reply(7, 0x83, {});
    const auto taken = AcceptWholeBuffer(unsupported.data(), static_cast<int>(unsupported.size()), 7);
    ASSERT_TRUE(taken);
    // The same taken reply counts as unsupported for ReadHwVersion but not for ReadSwVersion.
    EXPECT_TRUE(IsUnsupportedReply(*taken, BootCommand::ReadHwVersion));
    EXPECT_FALSE(IsUnsupportedReply(*taken, BootCommand::ReadSwVersion));

    // The two zero bytes hold the CRC's place. The copy gets the CRC over its first 7 bytes, and
    // the uncorrected frame shows the check failing.
    const auto progress = hex("FF FF 01 00 01 90 64") + std::vector<std::uint8_t>(2);
    std::vector<std::uint8_t> progressOk = progress;
    const std::uint16_t crc = Crc16Modbus(progressOk.data(), 7);
    progressOk[7] = static_cast<std::uint8_t>(crc & 0xFF);
    progressOk[8] = static_cast<std::uint8_t>(crc >> 8);
    const auto read = AcceptAtStart(progressOk.data(), 9, 1, 1, 0x90);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Size, 9);
    // The data starts after the 6-byte head, so Data[0] is the 0x64 byte, 100.
    EXPECT_EQ(read->Data[0], 100);
    EXPECT_FALSE(AcceptAtStart(progress.data(), 9, 1, 1, 0x90)) << "CRC not valid";
    const auto late = hex("00") + progressOk;
    EXPECT_FALSE(AcceptAtStart(late.data(), 10, 1, 1, 0x90)) << "not at the first byte";

    // With ID high byte 1, this reply is accepted only when the final argument is true.
    const auto tcpForm = reply(1, 0xA0, hex("00 02 00 08"), 1);
    EXPECT_TRUE(AcceptAtStart(tcpForm.data(), static_cast<int>(tcpForm.size()), 1, 5, 0xA0, true));
    EXPECT_FALSE(AcceptAtStart(tcpForm.data(), static_cast<int>(tcpForm.size()), 1, 5, 0xA0, false));
    const auto productId = reply(9, 0x00, hex("45 23 01 00"));
    // An ID argument of -1 still accepts this reply from device 9.
    EXPECT_TRUE(AcceptAtStart(productId.data(), static_cast<int>(productId.size()), -1, 5, 0x00, true));
}

} // namespace
