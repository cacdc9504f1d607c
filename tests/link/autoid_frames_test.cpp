// The Auto ID frames on the raw serial line: the scan broadcast, the collection of serial-number
// replies and the ID assignment with its acknowledgement, on a scripted port and virtual time.
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/scripted_serial.h"

#include <QByteArray>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace hvn {
namespace {

using test::fromHex;
using test::withCrc;

// A serial-number reply: 55 AA, the 16 bytes, CRC-16/MODBUS low byte first.
QByteArray scanReply(const QByteArray &serial16) {
    // Each reply is 20 bytes: two header bytes, the serial at offsets 2 to 17, then the CRC at 18
    // and 19.
    return withCrc(QByteArray("\x55\xAA", 2) + serial16);
}

// Reads the slot as a C string, so the text ends at the first zero byte. Bytes stored after it are
// checked by indexing AutoIdSerials directly.
std::string slotText(const Modbus &bus, int i) {
    return std::string(reinterpret_cast<const char *>(bus.AutoIdSerials[static_cast<std::size_t>(i)].data()));
}

// The clock and dialog members come before the bus. So the virtual clock and scripted dialogs are
// installed before the bus is built, and they are removed only after the bus is destroyed.
class AutoIdFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(bus.OpenSerial(QStringLiteral("line")), 0);
        port->Writes.clear();
    }
    // Bytes that arrive while the next collection waits.
    int collect(const QByteArray &arriving) {
        // Delivering one second ahead puts the bytes inside the collection's wait, which lasts at
        // least three seconds.
        port->deliverAt(clock.nowMs() + 1000, arriving);
        return bus.CollectAutoIdReplies();
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs dlg;
    ScopedDialogs useDialogs{dlg};
    std::shared_ptr<test::ScriptedSerial> port = std::make_shared<test::ScriptedSerial>();
    Modbus bus{port};
};

TEST_F(AutoIdFramesTest, ScanBroadcastIsTheFixedSixByteFrame) {
    EXPECT_EQ(bus.SendAutoIdBroadcast(), 0);
    ASSERT_EQ(port->Writes.size(), 1u);
    EXPECT_EQ(port->Writes[0].bytes, fromHex("55AAAC0F0CCC"));

    // A failed port write gives 1, and so does radio transport. The count still at one shows that
    // neither call left a recorded frame.
    port->FailWrite = true;
    EXPECT_EQ(bus.SendAutoIdBroadcast(), 1);
    port->FailWrite = false;
    bus.TransportMode = TransportRadio; // the modem would take the frame for its own text
    EXPECT_EQ(bus.SendAutoIdBroadcast(), 1);
    EXPECT_EQ(port->Writes.size(), 1u);
}

TEST_F(AutoIdFramesTest, CollectionWaitsThreeSecondsHandlingEventsThenTakesEveryValidReply) {
    const qint64 start = clock.nowMs();
    const int pumps = clock.pumpCount();
    const QByteArray a = scanReply("A000000000000001");
    const QByteArray b = scanReply("B000000000000002");
    const QByteArray c = scanReply("C000000000000003");
    EXPECT_EQ(collect(b + a + c), 0);
    // The wait spans at least 3000 virtual milliseconds and handles events at least 300 times
    // along the way, rather than blocking in one sleep.
    EXPECT_GE(clock.nowMs() - start, 3000);
    EXPECT_GE(clock.pumpCount() - pumps, 300);
    ASSERT_EQ(bus.AutoIdCount, 3);
    // Slots fill in the order the replies arrived on the line, not in sorted order.
    EXPECT_EQ(slotText(bus, 0), "B000000000000002");
    EXPECT_EQ(slotText(bus, 1), "A000000000000001");
    EXPECT_EQ(slotText(bus, 2), "C000000000000003");

    // The same devices answering the next broadcast are known already; a new one takes the next slot.
    EXPECT_EQ(collect(a + scanReply("D000000000000004") + b), 0);
    EXPECT_EQ(bus.AutoIdCount, 4);
    EXPECT_EQ(slotText(bus, 3), "D000000000000004");

    bus.ClearAutoIdTables();
    EXPECT_EQ(bus.AutoIdCount, 0);
    EXPECT_EQ(slotText(bus, 0), "");
}

TEST_F(AutoIdFramesTest, RepliesAreFoundByTheirCheckAmidNoise) {
    QByteArray badCrc = scanReply("E000000000000005");
    // Byte 18 is the CRC's low byte, so this one-bit change alone must keep the reply out.
    badCrc[18] = static_cast<char>(badCrc[18] ^ 0x01);
    // The 15-byte literal, with its 0x01 at offset 10, plus Z makes the 16 serial bytes. Only the
    // ten bytes before the 0x01 show as text.
    QByteArray serial01 = scanReply(QByteArray("F000000000\x01"
                                               "ABCD",
                                               15) +
                                    "Z");
    QByteArray highBytes = scanReply(QByteArray("G0\xA5\xA6"
                                                "000000000000",
                                                16));
    // Five bytes ending in the zero at offset 4, plus eleven more, make 16.
    QByteArray spaces = scanReply(QByteArray("H0 1\0"
                                             "23456789012",
                                             16));
    // In the 1000-byte cases, 990 noise bytes plus a 20-byte reply end at byte 1010 and the reply
    // is lost. With 980 noise bytes the reply ends exactly at 1000 and is kept. In the split case
    // only M is stored, because the nine bytes of L are no whole reply.
    const struct {
        const char *Name;
        QByteArray Line;
        std::vector<std::string> Stored;
    } cases[] = {
        {"one wrong CRC byte", badCrc, {}},
        {"odd offset amid noise",
         fromHex("0055AA13") + scanReply("K000000000000006") + fromHex("FF55"),
         {"K000000000000006"}},
        {"reply split by noise",
         scanReply("L000000000000007").left(9) + scanReply("M000000000000008"),
         {"M000000000000008"}},
        {"byte 0x01 at position 10", serial01, {"F000000000"}},
        {"0xA5 kept, 0xA6 ends", highBytes, {"G0\xA5"}},
        {"spaces and zero bytes kept", spaces, {"H0 1"}},
        {"an empty serial number", scanReply(QByteArray(16, '\0')), {}},
        {"only the first 1000 bytes", QByteArray(990, '\x11') + scanReply("N000000000000009"), {}},
        {"last reply within 1000 bytes",
         QByteArray(980, '\x11') + scanReply("P000000000000010"),
         {"P000000000000010"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        bus.ClearAutoIdTables();
        EXPECT_EQ(collect(c.Line), 0);
        ASSERT_EQ(bus.AutoIdCount, static_cast<int>(c.Stored.size()));
        for (std::size_t i = 0; i < c.Stored.size(); ++i)
            EXPECT_EQ(slotText(bus, static_cast<int>(i)), c.Stored[i]);
    }
    // The bytes after a zero byte stay as they came; they go out again in the assignment.
    bus.ClearAutoIdTables();
    collect(spaces);
    // Offset 5 still holds '2', the byte right after the zero at offset 4.
    EXPECT_EQ(bus.AutoIdSerials[0][5], '2');
    bus.ClearAutoIdTables();
    collect(serial01);
    // In the 0x01 case, offset 10 and the last offset 15 read back as zero, unlike the bytes after
    // a real zero above.
    EXPECT_EQ(bus.AutoIdSerials[0][10], 0);
    EXPECT_EQ(bus.AutoIdSerials[0][15], 0);
}

TEST_F(AutoIdFramesTest, AtMostThirtyTwoSerialNumbersAreKept) {
    QByteArray line;
    // Serials run from S000000000000000 for i = 0 to S000000000000032 for i = 32. The 33 replies
    // total 660 bytes, well under 1000, so only the 32-slot limit drops the last one.
    for (int i = 0; i < 33; ++i)
        line += scanReply(QByteArray("S") + QByteArray::number(1000000000000000LL + i).right(15));
    EXPECT_EQ(collect(line), 0);
    EXPECT_EQ(bus.AutoIdCount, 32);
    EXPECT_EQ(slotText(bus, 31), "S000000000000031");
}

TEST_F(AutoIdFramesTest, AnOverfullReadFailsTheCollection) {
    // A port reporting 8191 bytes waiting fails the collection with -1, and the dialog names that
    // count.
    port->ReportWaiting = 8191;
    EXPECT_EQ(bus.CollectAutoIdReplies(), -1);
    EXPECT_EQ(dlg.Messages, QStringList{"Rx Size > Buffer 8191"});
}

class AutoIdAssignTest : public AutoIdFramesTest {
protected:
    void SetUp() override {
        AutoIdFramesTest::SetUp();
        // For every assignment test, slot 0 holds A and slot 1 holds B.
        collect(scanReply("A000000000000001") + scanReply("B000000000000002"));
        port->Writes.clear();
    }
    // The device acknowledges the given tries (1-based) with the given ID byte, 50 ms after the frame.
    void acknowledge(std::vector<int> tries, int idByte) {
        port->OnWrite = [this, tries, idByte](test::ScriptedSerial &s, const QByteArray &) {
            // The acknowledgement is AA 55, the ID byte and its CRC. It arrives 50 ms after the
            // try, inside the 200 ms answer window.
            const int n = static_cast<int>(s.Writes.size());
            if (std::find(tries.begin(), tries.end(), n) != tries.end())
                s.deliverAt(clock.nowMs() + 50, withCrc(QByteArray("\xAA\x55", 2) + char(idByte)));
        };
    }
};

TEST_F(AutoIdAssignTest, AssignmentFrameCarriesTheIdTheSerialNumberAndTheIdAgain) {
    // Only one frame goes out, and it is for B in slot 1. Slot 0's new ID is left as set up.
    bus.AutoIdNewIds[1] = 7;
    acknowledge({1}, 7);
    EXPECT_EQ(bus.AssignAutoIds(), 0);
    ASSERT_EQ(port->Writes.size(), 1u);
    EXPECT_EQ(port->Writes[0].bytes, fromHex("AA5507") + QByteArray("B000000000000002") + fromHex("5507"));
    EXPECT_EQ(bus.AutoIdDone[0], 0);
    EXPECT_EQ(bus.AutoIdDone[1], 1);
}

TEST_F(AutoIdAssignTest, TriesFiveTimesAndCountsOnlyItsOwnAcknowledgement) {
    const struct {
        const char *Name;
        int NewId;
        std::vector<int> AckTries;
        int AckId;
        std::size_t Frames;
        int Done;
    } cases[] = {
        {"acknowledged at the third try", 5, {3}, 5, 3, 1},
        {"never acknowledged", 5, {}, 5, 5, 0},
        {"another ID acknowledged", 5, {1, 2, 3, 4, 5}, 6, 5, 0},
        {"new ID 0", 0, {1}, 0, 0, 0},
        {"new ID 250", 250, {1}, 250, 0, 0},
        {"new ID 249", 249, {1}, 249, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        port->Writes.clear();
        // Zeroing every new ID makes slot 1 send nothing, so all frames belong to slot 0. Done[0]
        // is preset to 1 to show it is reset when the slot is not confirmed. IDs 0 and 250 send no
        // frame while 249 does, and an acknowledgement carrying 6 never confirms ID 5.
        bus.AutoIdNewIds = {};
        bus.AutoIdNewIds[0] = c.NewId;
        bus.AutoIdDone[0] = 1;
        acknowledge(c.AckTries, c.AckId);
        const qint64 start = clock.nowMs();
        EXPECT_EQ(bus.AssignAutoIds(), 0);
        EXPECT_EQ(port->Writes.size(), c.Frames);
        EXPECT_EQ(bus.AutoIdDone[0], c.Done);
        // 200 ms for the answer, 500 ms more before the next try.
        for (std::size_t k = 1; k < port->Writes.size(); ++k)
            EXPECT_EQ(port->Writes[k].atMs - port->Writes[k - 1].atMs, 700);
        if (c.Frames == 5 && c.Done == 0) {
            // Five unanswered tries take at least 5 × 700 ms, so the wait after the fifth frame
            // also runs its full length.
            EXPECT_GE(clock.nowMs() - start, 5 * 700);
        }
    }
}

TEST_F(AutoIdAssignTest, PortFailureEndsTheAssignmentKeepingWhatWasDone) {
    bus.AutoIdNewIds[0] = 3;
    bus.AutoIdNewIds[1] = 4;
    // The first frame goes out and is acknowledged with ID 3, and every later write fails. So slot
    // 0 ends done, slot 1 does not, and the call returns 1.
    port->OnWrite = [this](test::ScriptedSerial &s, const QByteArray &) {
        s.deliverAt(clock.nowMs() + 50, withCrc(fromHex("AA5503")));
        s.FailWrite = true;
    };
    EXPECT_EQ(bus.AssignAutoIds(), 1);
    EXPECT_EQ(bus.AutoIdDone[0], 1);
    EXPECT_EQ(bus.AutoIdDone[1], 0);

    port->FailWrite = false;
    port->FailRead = true;
    port->OnWrite = [this](test::ScriptedSerial &s, const QByteArray &) {
        s.deliverAt(clock.nowMs() + 50, fromHex("AA5503"));
    };
    EXPECT_EQ(bus.AssignAutoIds(), 1);
}

} // namespace
} // namespace hvn
