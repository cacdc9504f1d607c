// The serial ID probe and the ID scan over the three speeds.
#include "link/modbus.h"
#include "platform/clock.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"

#include <QByteArray>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace hvn;
using hvn::test::fromHex;
using hvn::test::RecordingLinkHost;
using hvn::test::ScriptedSerial;

namespace {

// Maps a baud code to bits per second by doubling 4800 once per step, so code 1 gives 9600, code 2
// gives 19200 and code 3 gives 38400.
int speedOf(int baudCode) {
    return 4800 << baudCode;
}

class SerialLink : public ::testing::Test {
protected:
    // Members are built in declaration order, so the virtual clock is installed before the port
    // and Modbus exist. Writes made while opening the port are cleared so that each test counts
    // only its own frames.
    SerialLink() : Use(Clock), Serial(std::make_shared<ScriptedSerial>()), M(Serial) {
        Host.FrameLogShown = false;
        M.setHost(&Host);
        EXPECT_EQ(M.OpenSerial(QStringLiteral("/dev/ttyFAKE0")), 0);
        M.CurrentSlaveId = 1;
        Serial->Writes.clear();
    }
    // Returns the first byte of every recorded write, which is the slave ID the frame addresses.
    std::vector<int> addressedIds() const {
        std::vector<int> ids;
        for (const auto &w : Serial->Writes)
            ids.push_back(static_cast<std::uint8_t>(w.bytes[0]));
        return ids;
    }

    VirtualClock Clock;
    // Must follow Clock, since it installs that clock for the code under test.
    ScopedClock Use;
    std::shared_ptr<ScriptedSerial> Serial;
    RecordingLinkHost Host;
    Modbus M;
};

// A chain of devices behind the scripted port that answers the presence frame at the device's speed.
struct ChainDevice {
    int id;
    // The codes whose speed this device answers at; the port's current speed must equal speedOf of
    // one of them.
    std::vector<int> baudCodes;
    // The four type bytes as they appear in the reply, so 44 33 22 11 reads back as 0x11223344.
    QByteArray typeLittleEndian;
};

// Only 8-byte frames whose bytes 1 to 5 match the presence request get an answer. The device whose
// ID equals byte 0 replies 20 ms later, and only when the last speed set on the port is one of its
// speeds. Before any speed is set the speed is taken as 0, which matches no device.
void answerPresence(ScriptedSerial &serial, const std::vector<ChainDevice> &chain) {
    serial.OnWrite = [chain](ScriptedSerial &s, const QByteArray &w) {
        if (w.size() != 8 || w.mid(1, 5) != fromHex("00FFFF0100"))
            return;
        const int speed = s.Speeds.empty() ? 0 : s.Speeds.back();
        for (const ChainDevice &d : chain) {
            if (d.id != static_cast<std::uint8_t>(w[0]))
                continue;
            for (int code : d.baudCodes)
                if (speedOf(code) == speed)
                    s.deliverAt(hvn::appClock().nowMs() + 20, fromHex("FFFF") + char(d.id) +
                                                                  fromHex("000500") + d.typeLittleEndian +
                                                                  fromHex("0000"));
        }
    };
}

} // namespace

// The reply is queued 30 ms ahead, but the probe sends at 50 ms and reads only once it reaches 250
// ms.
TEST_F(SerialLink, ThePresenceFrameGoesOut50msAfterTheStartAndTheReplyIsReadAt250ms) {
    Serial->queueReply(fromHex("FFFF010005000100000000"), 30);
    const qint64 start = Clock.nowMs();
    EXPECT_EQ(M.ProbeId(1, 2), 0);
    ASSERT_EQ(Serial->Writes.size(), 1u);
    EXPECT_EQ(Serial->Writes[0].bytes, fromHex("0100FFFF0100007E"));
    EXPECT_EQ(Serial->Writes[0].atMs - start, 50);
    EXPECT_EQ(Clock.nowMs() - start, 250);
    EXPECT_EQ(M.TxCount, 1);
    EXPECT_EQ(Host.Status[0], "ID: 1");
    EXPECT_EQ(Host.Status[3], "1");
    EXPECT_TRUE(Host.Log.isEmpty()) << "the probe writes no frame log";
    EXPECT_EQ(M.NoReplyCount + M.FailureCount + M.ErrorCount, 0);
}

// Each case must leave the three tables all zero or all filled for ID 2 at code 3. BaudCodeById is
// reset after the checks, so the next case starts from zero.
TEST_F(SerialLink, OnlyAPresenceReplyFromTheProbedIdIsAccepted) {
    const struct {
        const char *reply;
        std::optional<std::int32_t> type;
    } cases[] = {
        {"FFFF0200050078563412EFF1", 0x12345678},
        {"FFFF02A70500010000F0", static_cast<std::int32_t>(0xF0000001u)}, // byte 3 and the CRC are not tested
        {"FFFF0300050078563412", std::nullopt},                           // another slave ID
        {"FFFF0200040078563412", std::nullopt},                           // length byte
        {"FFFF0200050178563412", std::nullopt},                           // another command answered
        {"FF000200050078563412", std::nullopt},                           // header
        {"00FFFF0200050078563412", std::nullopt},                         // not at the start of the buffer
        {"FFFF02000500785634", std::nullopt},                             // the type is cut short
        {"", std::nullopt},                                               // silence
    };
    for (const auto &c : cases) {
        M.FoundIds.fill(0);
        M.DeviceTypeById.fill(0);
        Serial->queueReply(fromHex(c.reply), 20);
        EXPECT_EQ(M.ProbeId(2, 3), c.type ? 0 : 1) << c.reply;
        EXPECT_EQ(M.FoundIds[2], c.type ? 2 : 0) << c.reply;
        EXPECT_EQ(M.BaudCodeById[2], c.type ? 3 : 0) << c.reply;
        EXPECT_EQ(M.DeviceTypeById[2], c.type.value_or(0)) << c.reply;
        M.BaudCodeById.fill(0);
    }
}

// Device 2 answers only at 19200. Device 3 answers at 9600 and at 38400. ID 9 sits outside the
// scan range and must still be cleared.
TEST_F(SerialLink, TheScanProbesTheRangeAtEachSpeedAndFillsTheTables) {
    answerPresence(*Serial, {{2, {2}, fromHex("44332211")}, {3, {1, 3}, fromHex("07000000")}});
    M.FoundIds[9] = 9; // left from an earlier scan
    M.BaudCodeById[9] = 1;
    M.ScanFirstId = 1;
    M.ScanLastId = 4;
    Serial->Speeds.clear();
    const qint64 start = Clock.nowMs();

    EXPECT_EQ(M.ScanDevices(), 1);

    // The scan steps through codes 1 to 3 and leaves the port at the last one.
    EXPECT_EQ(Serial->Speeds, (std::vector<int>{9600, 19200, 38400}));
    EXPECT_EQ(addressedIds(), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
    // Four IDs at three speeds make 12 probes, and each costs 250 ms whether or not a device
    // answers.
    EXPECT_EQ(Clock.nowMs() - start, 12 * 250)
        << "an ID with no device costs one probe and the scan moves on";
    IdTable found{}, codes{}, types{};
    found[2] = 2;
    codes[2] = 2;
    types[2] = 0x11223344;
    found[3] = 3;
    // At 9600 device 3 was found with code 1, and the 38400 pass overwrote that with code 3.
    codes[3] = 3; // the last speed it answered at
    types[3] = 7;
    EXPECT_EQ(M.FoundIds, found);
    EXPECT_EQ(M.BaudCodeById, codes);
    EXPECT_EQ(M.DeviceTypeById, types);
    EXPECT_EQ(M.Port.BaudRate, 38400);
    EXPECT_EQ(Host.Status[0], "ID: 4");
}

// When the scan runs, three IDs at three speeds make nine writes and clear the old entries. When
// writes fail, nothing is recorded, the failure flag is set and the old tables survive.
TEST_F(SerialLink, AScanThatFindsNothingEmptiesTheTablesOneThatLosesThePortKeepsThem) {
    for (bool failWrite : {false, true}) {
        Serial->FailWrite = failWrite;
        Serial->Writes.clear();
        M.FoundIds[1] = 1;
        M.BaudCodeById[1] = 2;
        IdTable before = M.FoundIds, beforeCodes = M.BaudCodeById;
        M.ScanFirstId = 1;
        M.ScanLastId = 3;
        EXPECT_EQ(M.ScanDevices(), 1);
        EXPECT_EQ(M.ScanTransportFailed, failWrite);
        EXPECT_EQ(M.FoundIds, failWrite ? before : IdTable{});
        EXPECT_EQ(M.BaudCodeById, failWrite ? beforeCodes : IdTable{});
        EXPECT_EQ(Serial->Writes.size(), failWrite ? 0u : 9u);
    }
}

TEST_F(SerialLink, TheScanRangeStaysWithinTheSlaveIds) {
    const struct {
        int first, last;
        std::vector<int> probed;
    } cases[] = {{0, 2, {1, 2}}, {252, 300, {252, 253, 254}}, {5, 4, {}}};
    for (const auto &c : cases) {
        Serial->Writes.clear();
        M.ScanFirstId = c.first;
        M.ScanLastId = c.last;
        M.ScanDevices();
        std::vector<int> expected;
        // The expected list repeats once for each of the three speeds.
        for (int code = 0; code < 3; ++code)
            expected.insert(expected.end(), c.probed.begin(), c.probed.end());
        EXPECT_EQ(addressedIds(), expected) << c.first << ".." << c.last;
    }
}

// With TCP selected, a probe returns 1, and a scan sends nothing but still empties FoundIds.
TEST_F(SerialLink, OverTcpThereIsNothingToProbe) {
    M.TransportMode = TransportTcp;
    M.FoundIds[4] = 4;
    EXPECT_EQ(M.ProbeId(4, 1), 1);
    EXPECT_EQ(M.ScanDevices(), 1);
    EXPECT_EQ(M.FoundIds, IdTable{});
    EXPECT_TRUE(Serial->Writes.empty());
}

namespace {

// A radio modem on the scripted port: confirms frequency changes and, once receiving, reports the reply of
// the device addressed by the last "rf tx" frame, if that device is in the chain.
void fakeRadioModem(ScriptedSerial &serial, std::map<int, QByteArray> replies,
                    std::vector<QByteArray> &sent) {
    // The lambda is not mutable, so the last addressed ID is kept behind a shared pointer to
    // persist between writes.
    auto addressed = std::make_shared<int>(-1);
    serial.OnWrite = [replies, addressed, &sent](ScriptedSerial &s, const QByteArray &w) {
        const qint64 now = hvn::appClock().nowMs();
        if (w.startsWith("rf set_freq ")) {
            s.deliverAt(now + 10, "Ok\r\n");
        } else if (w.startsWith("rf tx ")) {
            sent.push_back(w);
            *addressed = static_cast<std::uint8_t>(QByteArray::fromHex(w.mid(6, 2))[0]);
        } else if (w == "rf rx_con on") {
            // A reply comes 100 ms after receiving is switched on, and only for an ID that is in
            // the map.
            const auto it = replies.find(*addressed);
            if (it != replies.end())
                s.deliverAt(now + 100, "radio_rx " + it->second.toHex().toUpper() + " -40 7\r\n");
        }
    };
}

} // namespace

// Only ID 2 answers, with a function-4 reply holding one word. That fills FoundIds and the code
// table, but the type table stays zero.
TEST_F(SerialLink, TheRadioScanReadsTheProbeRegisterOfEachIdAt38400) {
    std::vector<QByteArray> sent;
    fakeRadioModem(*Serial, {{2, fromHex("02040200013CF0")}}, sent);
    M.TransportMode = TransportRadio;
    M.ScanFirstId = 1;
    M.ScanLastId = 3;
    Serial->Speeds.clear();

    EXPECT_EQ(M.ScanDevices(), 1);

    EXPECT_EQ(Serial->Speeds, std::vector<int>{38400});
    IdTable found{}, codes{};
    found[2] = 2;
    codes[2] = 3;
    EXPECT_EQ(M.FoundIds, found);
    EXPECT_EQ(M.BaudCodeById, codes);
    EXPECT_EQ(M.DeviceTypeById, IdTable{});
    ASSERT_FALSE(sent.empty());
    // The frame sent to ID 2 begins with a function-4 read of one register at 0xA002.
    EXPECT_TRUE(std::find(sent.begin(), sent.end(), QByteArray("rf tx 0204A002000135A4E900FF0A06")) !=
                sent.end());
    EXPECT_EQ(M.CurrentSlaveId, 3) << "the radio probe leaves the last probed ID addressed";
}
