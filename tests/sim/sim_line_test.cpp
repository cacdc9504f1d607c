// The RS-485 line as the devices hear it, on virtual time: what lies between two silences is one frame,
// taken whole or dropped.
#include "frames.h"
#include "sim/serial_line.h"

#include <gtest/gtest.h>

using namespace hvn::sim;
using simtest::Bytes;
using simtest::hex;
using simtest::request;
using simtest::withCrc;

namespace {

// Returns a copy of a with b appended, so an empty b gives a back unchanged; the rows use it to
// glue frames together and the loops use it to collect replies.
Bytes join(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies the bytes [from, to) of b, and both bounds must lie within b; for the 8-byte read
// request, part(read, 0, 4) and part(read, 4, 8) are its two halves.
Bytes part(const Bytes &b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// One write onto the line within a row: the bytes that arrive and their time in milliseconds.
struct Piece {
    int AtMs; // after the row starts
    Bytes Data;
};

} // namespace

// Both devices get register 100 and coil 24650, so after the table has run the two broadcast rows
// can be checked on each device.
TEST(SimLine, FramesAreTakenWholeBetweenSilences) {
    SimChain chain;
    for (int id : {1, 2}) {
        SimDevice d(id, 3);
        d.Holding[100] = 0x1234;
        d.Coils[24650] = false;
        chain.addDevice(d);
    }
    SerialLine line(chain);
    // The split rows below depend on this speed: 5 ms of silence between halves ends a frame,
    // while 2 ms does not.
    line.setSpeed(38400, 3);

    const Bytes read = request(1, 3, 100, 1);
    Bytes badCrc = read;
    // Index 7 is the last of the request's eight bytes and part of its CRC; flipping every bit
    // there makes the CRC fail and leaves the rest of the frame as it was.
    badCrc[7] ^= 0xFF;
    // Device 1 answering function 3 with a byte count of 2 and the value 0x1234 from register 100.
    const Bytes answer = withCrc({0x01, 0x03, 0x02, 0x12, 0x34});
    // An empty reply means the line must stay silent, and an empty mark means the frame was
    // accepted.
    struct Row {
        const char *name;
        std::vector<Piece> pieces;
        Bytes reply;      // empty: silence
        const char *mark; // on every frame the row logs
    };
    // Functions 07, 11, 2B, 0F and 10 are each answered with the function code's top bit set (0x07
    // becomes 0x87) and exception code 1. The broadcasts to ID 0 get no reply, and their writes
    // are checked after the loop.
    const Row rows[] = {
        {"a request alone", {{0, read}}, answer, ""},
        {"stray byte after a request", {{0, join(read, {0x00})}}, {}, "dropped: bytes after a frame"},
        {"bad-CRC frame followed at once by a good one",
         {{0, join(badCrc, read)}},
         {},
         "dropped: bytes before a frame"},
        {"two frames back to back", {{0, join(read, read)}}, {}, "dropped: two frames in one"},
        {"request split 5 ms apart",
         {{0, part(read, 0, 4)}, {5, part(read, 4, 8)}},
         {},
         "dropped: incomplete"},
        {"request split 2 ms apart is still one frame",
         {{0, part(read, 0, 4)}, {2, part(read, 4, 8)}},
         answer,
         ""},
        {"noise alone", {{0, {0x00, 0xFF, 0x13}}}, {}, "dropped: noise"},
        {"bad CRC alone", {{0, badCrc}}, {}, "dropped: bad CRC"},
        {"function 07", {{0, withCrc({0x01, 0x07})}}, withCrc({0x01, 0x87, 0x01}), ""},
        {"function 11", {{0, withCrc({0x01, 0x11})}}, withCrc({0x01, 0x91, 0x01}), ""},
        {"function 2B", {{0, withCrc({0x01, 0x2B, 0x0E, 0x01, 0x00})}}, withCrc({0x01, 0xAB, 0x01}), ""},
        {"function 0F",
         {{0, withCrc({0x01, 0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01})}},
         withCrc({0x01, 0x8F, 0x01}),
         ""},
        {"function 10",
         {{0, withCrc({0x01, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02})}},
         withCrc({0x01, 0x90, 0x01}),
         ""},
        {"broadcast write of a register", {{0, request(0, 6, 100, 0x0BEE)}}, {}, ""},
        {"broadcast write of a coil", {{0, request(0, 5, 24650, 0xFF00)}}, {}, ""},
    };
    // The virtual clock in milliseconds. Each row starts 100 ms after the previous row's deadline,
    // so no row's bytes fall inside another row's gap.
    std::int64_t start = 0;
    for (const Row &row : rows) {
        // Only entries from this count on belong to the current row.
        const std::size_t logged = chain.log().entries().size();
        Bytes got;
        for (const Piece &p : row.pieces) {
            // receive itself can return a reply when its bytes arrive after an earlier piece's gap
            // has run out, so its output is collected as well.
            got = join(got, line.receive(p.Data.data(), p.Data.size(), start + p.AtMs).bytes());
        }
        // A frame closes one gap after its last byte. With start 0 and a last piece at 5 ms, end
        // is 5 + gapMs().
        const std::int64_t end = start + row.pieces.back().AtMs + line.gapMs();
        EXPECT_EQ(line.due(), end) << row.name;
        // The line is polled one millisecond before the deadline and then at it, and replies from
        // both calls are collected into got.
        got = join(got, line.poll(end - 1).bytes());
        got = join(got, line.poll(end).bytes());
        EXPECT_EQ(hex(got), hex(row.reply)) << row.name;

        const auto entries = chain.log().entries();
        // Every row logs at least one entry, even a broadcast that gets no reply.
        ASSERT_GT(entries.size(), logged) << row.name;
        for (std::size_t i = logged; i < entries.size(); ++i) {
            // In a row that gets a reply, the mark is empty, so both the received frame and the
            // reply carry empty text.
            EXPECT_EQ(entries[i].Text, row.mark) << row.name;
            const std::string text = formatEntry(entries[i]);
            // A non-empty mark shows in the formatted entry in parentheses, e.g. "(dropped:
            // noise)".
            if (*row.mark) {
                EXPECT_NE(text.find(std::string("(") + row.mark + ")"), std::string::npos) << text;
            }
        }
        start = end + 100;
    }
    // Both broadcasts wrote to every device: register 100 became 0x0BEE, and coil 24650, false at
    // the start, was set on by 0xFF00, Modbus's value for turning a coil on.
    for (int id : {1, 2}) {
        EXPECT_EQ(chain.holding(id, 100), 0x0BEE) << "ID " << id;
        EXPECT_EQ(chain.coil(id, 24650), true) << "ID " << id;
    }
}

// The simulator program reads the pseudo-terminal when the machine lets it: one read may hold frames the
// program wrote with silence between them. Whole frames at its front are answered each; what follows a
// frame and is none stays what it was.
TEST(SimLine, OneReadHoldingSeveralFramesAnswersEach) {
    // Register 100 holds 0x1110 times the ID, so device 1 has 0x1110 and device 2 has 0x2220, and
    // the two answers can be told apart.
    SimChain chain;
    for (int id : {1, 2}) {
        SimDevice d(id, 3);
        d.Holding[100] = static_cast<std::uint16_t>(0x1110 * id);
        chain.addDevice(d);
    }
    const Bytes read1 = request(1, 3, 100, 1);
    const Bytes read2 = request(2, 3, 100, 1);
    Bytes badCrc = read1;
    badCrc[7] ^= 0xFF;
    // The expected answers carry the byte pairs 0x11 0x10 and 0x22 0x20 of those values.
    const Bytes answer1 = withCrc({0x01, 0x03, 0x02, 0x11, 0x10});
    const Bytes answer2 = withCrc({0x02, 0x03, 0x02, 0x22, 0x20});
    struct Row {
        const char *name;
        std::vector<Bytes> reads; // one read each, 1 ms apart
        Bytes reply;
        std::vector<std::string> marks; // of the frames logged, in order
    };
    // In the second row the first read holds one request and 3 bytes of the next, and the other 5
    // bytes come 1 ms later, so both requests are answered. In the last row the stray byte left
    // behind the answered frame is logged as incomplete once the gap has passed.
    const Row rows[] = {
        {"two requests in one read", {join(read1, read2)}, join(answer1, answer2), {"", ""}},
        {"a request and the first half of the next",
         {join(read1, part(read2, 0, 3)), part(read2, 3, 8)},
         join(answer1, answer2),
         {"", ""}},
        {"a bad-CRC frame and a good one", {join(badCrc, read1)}, {}, {"dropped: bytes before a frame"}},
        {"a request and a stray byte", {join(read1, {0x00})}, answer1, {"", "dropped: incomplete"}},
    };
    std::int64_t start = 0;
    for (const Row &row : rows) {
        // Each row gets a new line, so no bytes are left pending from an earlier row; the chain
        // and its log are shared by all rows.
        SerialLine line(chain);
        line.setSpeed(38400, 3);
        const std::size_t logged = chain.log().entries().size();
        Bytes got;
        // at is the time of the next read. After the loop it is one past the last read.
        std::int64_t at = start;
        for (const Bytes &r : row.reads) {
            got = join(got, line.receiveBurst(r.data(), r.size(), at).bytes());
            ++at;
        }
        // at - 1 is the time of the last read, so this polls exactly one gap after it and closes
        // whatever is still pending.
        got = join(got, line.poll(at - 1 + line.gapMs()).bytes());
        EXPECT_EQ(hex(got), hex(row.reply)) << row.name;

        const auto entries = chain.log().entries();
        std::vector<std::string> marks;
        // Only received frames are compared, because replies are logged as Tx.
        for (std::size_t i = logged; i < entries.size(); ++i)
            if (entries[i].Dir == Direction::Rx)
                marks.push_back(entries[i].Text);
        EXPECT_EQ(marks, row.marks) << row.name;
        // The next row starts 100 ms after this one, well clear of its gap.
        start = at + 100;
    }
}
