// What the storage and legacy-line items send, and what they keep when a reply is not usable.
#include "tests/pages/family3_fixture.h"

#include "link/crc16.h"

#include <memory>

namespace hvn {
namespace {

// The (command, subcommand) pairs of the legacy requests among the frames.
std::vector<std::pair<int, int>> legacyRequests(const std::vector<QByteArray> &frames) {
    std::vector<std::pair<int, int>> out;
    // A legacy request is a 9-byte frame starting 0x02 0x05, and its bytes 4 and 5 are taken as
    // the pair.
    for (const QByteArray &f : frames)
        if (f.size() == 9 && f[0] == 0x02 && f[1] == 0x05)
            out.push_back({static_cast<std::uint8_t>(f[4]), static_cast<std::uint8_t>(f[5])});
    return out;
}

// Register reads (function, register from 1) among the frames.
std::vector<std::pair<int, int>> reads(const std::vector<QByteArray> &frames) {
    std::vector<std::pair<int, int>> out;
    for (const QByteArray &f : frames) {
        const auto *b = reinterpret_cast<const std::uint8_t *>(f.constData());
        // An 8-byte frame with function 3 or 4 carries its register big-endian in bytes 2 and 3.
        // One is added, so 0x064F (1615) is listed as 1616.
        if (f.size() == 8 && (b[1] == 3 || b[1] == 4))
            out.push_back({b[1], ((b[2] << 8) | b[3]) + 1});
    }
    return out;
}

TEST_F(Family3Test, Module2WithoutAUsableFirstReplyReadsNoSerialModule1Does) {
    // Both first words answer with an exception: module 2 stops after 1616, while module 1 still
    // goes on to 1666 and fills its serial.
    chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 2, 0, 1616, 4});
    chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 2, 0, 1600, 4});
    // Discards the frames sent during SetUp.
    frames();
    EXPECT_EQ(poll(PollSlot::BT_Module2), 0);
    EXPECT_EQ(reads(frames()), (std::vector<std::pair<int, int>>{{4, 1616}}));
    EXPECT_EQ(poll(PollSlot::BT_Module1), 0);
    EXPECT_EQ(reads(frames()), (std::vector<std::pair<int, int>>{{4, 1600}, {4, 1666}}));
    EXPECT_EQ(text(QStringLiteral("Label_BTM1_SN")), QStringLiteral("AB1234"));
    EXPECT_EQ(text(QStringLiteral("Label_BTM2_SN")), QStringLiteral("??"));
}

TEST_F(Family3Test, ALoadReplyOfAnotherPageKeepsTheLabels) {
    EXPECT_EQ(poll(PollSlot::LoadPower2), 0);
    ASSERT_EQ(text(QStringLiteral("Label_Vload2")), QStringLiteral("229.9 V"));
    // The device echoes the selector write but keeps page 33: the window answers with another page.
    chain.withDevice(0, [](sim::SimDevice &d) {
        // The hook stands in for the device's handling of writes to 800, so the page selector is
        // not changed.
        d.WriteHooks[800] = [](sim::SimDevice &, std::uint16_t) { return std::uint8_t{0}; };
    });
    EXPECT_EQ(poll(PollSlot::LoadPower1), 0);
    EXPECT_EQ(text(QStringLiteral("Label_Vload1")), QStringLiteral("??"));
    chain.withDevice(0, [](sim::SimDevice &d) { d.WriteHooks.erase(800); });
    EXPECT_EQ(poll(PollSlot::LoadPower1), 0);
    // Once the hook is gone, the selector write takes effect and the right page fills the label.
    EXPECT_EQ(text(QStringLiteral("Label_Vload1")), QStringLiteral("230.1 V"));
}

TEST_F(Family3Test, AHiddenPanelSendsNothing) {
    for (const PanelLayout &l : Family3Layouts())
        hide(l.Panel);
    frames();
    // Every slot the page serves is polled with all panels hidden, and none may send a frame.
    for (PollSlot s : page->servedSlots())
        EXPECT_EQ(poll(s), 0);
    EXPECT_TRUE(frames().empty());
}

TEST_F(Family3Test, DcInput2AloneSendsOnlyItsOwnFourRequests) {
    for (const PanelLayout &l : Family3Layouts())
        if (l.Panel != QLatin1String("Group_MaravelDc2"))
            hide(l.Panel);
    frames();
    for (PollSlot s :
         {PollSlot::MaravelTest, PollSlot::MaravelDc1, PollSlot::MaravelDc2, PollSlot::MaravelAc1})
        EXPECT_EQ(poll(s), 0);
    EXPECT_EQ(legacyRequests(frames()),
              (std::vector<std::pair<int, int>>{{16, 5}, {16, 4}, {16, 6}, {16, 13}}));
    EXPECT_EQ(text(QStringLiteral("Label_MaravelVdcActual2")), QStringLiteral("290"));
    EXPECT_EQ(text(QStringLiteral("Label_MaravelVdcActual1")), QStringLiteral("??"));
}

// Answers legacy requests for (16, 2) with the reply the test puts in the slot, before the built-in kind.
std::shared_ptr<std::vector<std::uint8_t>> answerLegacy(sim::SimChain &chain) {
    auto reply = std::make_shared<std::vector<std::uint8_t>>();
    sim::FrameKind k;
    k.Name = "legacy reply under test";
    // Returns -1 for a frame that does not start with 0x02, 0 while fewer than nine bytes are in,
    // and 9 for a (16, 2) request.
    k.Match = [](const std::uint8_t *b, std::size_t n) {
        if (n == 0 || b[0] != 0x02)
            return -1;
        if (n < 9)
            return 0;
        return b[1] == 0x05 && b[4] == 16 && b[5] == 2 ? 9 : -1;
    };
    // The slot is read when each request is answered, so changing it between polls changes the
    // reply.
    k.Respond = [reply](sim::SimChain &, sim::Channel, const std::vector<std::uint8_t> &, int) {
        sim::Answer a;
        a.SlaveId = 1;
        a.Kind = sim::Framing::Other;
        a.Bytes = *reply;
        return std::vector<sim::Answer>{a};
    };
    chain.addFrameKind(k);
    return reply;
}

std::vector<std::uint8_t> legacyFrame(std::uint8_t ack, std::uint8_t etx = 3) {
    // The frame is STX, ack byte, 1, length 4, the pair 16 and 2, then the two data bytes 1 and 2.
    // The CRC follows, low byte first, then the end byte.
    std::vector<std::uint8_t> r{0x02, ack, 1, 4, 16, 2, 1, 2};
    const std::uint16_t crc = Crc16Arc(r.data() + 1, r.data() + r.size() - 1); // bytes 1 to L + 3
    r.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    r.push_back(static_cast<std::uint8_t>(crc >> 8));
    r.push_back(etx);
    return r;
}

TEST_F(Family3Test, UnusableLegacyRepliesKeepTheLabel) {
    EXPECT_EQ(poll(PollSlot::MaravelDc1), 0);
    ASSERT_EQ(text(QStringLiteral("Label_MaravelVdcActual1")), QStringLiteral("300"));
    const auto reply = answerLegacy(chain);
    std::vector<std::uint8_t> badCrc = legacyFrame(6);
    // Flips the CRC low byte, which sits three from the end.
    badCrc[badCrc.size() - 3] ^= 0xFF;
    std::vector<std::uint8_t> shortReply = legacyFrame(6);
    // Drops the CRC high byte and the end byte.
    shortReply.resize(shortReply.size() - 2);
    const struct {
        const char *What;
        std::vector<std::uint8_t> Reply;
    } cases[] = {{"NAK", legacyFrame(0x15)},
                 {"bad CRC", badCrc},
                 {"wrong ETX", legacyFrame(6, 0x04)},
                 {"short", shortReply}};
    for (const auto &c : cases) {
        *reply = c.Reply;
        EXPECT_EQ(poll(PollSlot::MaravelDc1), 0) << c.What;
        EXPECT_EQ(text(QStringLiteral("Label_MaravelVdcActual1")), QStringLiteral("300")) << c.What;
    }
    *reply = legacyFrame(6);
    EXPECT_EQ(poll(PollSlot::MaravelDc1), 0);

    // The data bytes 1 and 2 read big-endian give 0x0102, which is 258.
    EXPECT_EQ(text(QStringLiteral("Label_MaravelVdcActual1")), QStringLiteral("258"));
}

TEST_F(Family3Test, ALateLegacyTailIsAwaited) {
    chain.addFault({sim::FaultKind::SplitReply, 1, 1, 2, 60});
    EXPECT_EQ(poll(PollSlot::MaravelDc1), 0);
    // The reply arrives in pieces, and the read still completes with the map's value of 300.
    EXPECT_EQ(text(QStringLiteral("Label_MaravelVdcActual1")), QStringLiteral("300"));
}

TEST(LegacyTexts, ShortTextsAreEmpty) {
    // L = 4 for the type (two data bytes skipped, none left), L = 2 for a serial.
    const std::uint8_t type[] = {0x02, 0x06, 1, 4, 0, 0, 'A', 'B', 0, 0, 0x03};
    EXPECT_EQ(LegacyText(LegacyForm::TypeText, type, sizeof type, true), QString());
    const std::uint8_t serial[] = {0x02, 0x06, 1, 2, 0, 1, 0, 0, 0x03};
    EXPECT_EQ(LegacyText(LegacyForm::Text, serial, sizeof serial, true), QString());
    // Ten bytes of length: the two bytes x and y are skipped, the text stops at the zero bytes,
    // and 0xE9 becomes the character U+00E9.
    const std::uint8_t typeTen[] = {0x02, 0x06, 1,   10,   0,   0, 'x', 'y', 'P',
                                    'V',  '-',  '3', 0xE9, '0', 0, 0,   0x03};
    EXPECT_EQ(LegacyText(LegacyForm::TypeText, typeTen, sizeof typeTen, true),
              QStringLiteral("PV-3") + QChar(0xE9) + QStringLiteral("0"));
    // The same frame gives no text at all when the last argument is false.
    EXPECT_EQ(LegacyText(LegacyForm::TypeText, typeTen, sizeof typeTen, false), std::nullopt);
}

} // namespace
} // namespace hvn
