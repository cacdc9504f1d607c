// The device clock write: local wall-clock seconds, high word in register 784, low word in 785.
#include "link/modbus.h"
#include "platform/clock.h"
#include "tests/support/scripted_serial.h"

#include <QByteArray>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace hvn;
using hvn::test::fromHex;
using hvn::test::ScriptedSerial;

namespace {

// Sets TZ and reruns tzset so local-time conversion uses the given zone. The destructor restores
// the earlier TZ, or unsets it if there was none, then reruns tzset. Copying is deleted so the
// restore runs only once.
class TimeZone {
public:
    explicit TimeZone(const char *tz) {
        if (const char *old = std::getenv("TZ"))
            Previous = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (Previous)
            setenv("TZ", Previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone &) = delete;
    TimeZone &operator=(const TimeZone &) = delete;

private:
    std::optional<std::string> Previous;
};

// The device answers every write with its echo.
void echoWrites(ScriptedSerial &serial) {
    // Only 8-byte frames with function code 6, a Modbus single-register write, are echoed, 20
    // virtual milliseconds later.
    serial.OnWrite = [](ScriptedSerial &s, const QByteArray &w) {
        if (w.size() == 8 && w[1] == 6)
            s.deliverAt(hvn::appClock().nowMs() + 20, w);
    };
}

class ClockSync : public ::testing::Test {
protected:
    // Members are built in declaration order, so the virtual clock is installed before the port
    // and the Modbus object exist. The write record is cleared after opening so tests count only
    // their own frames.
    ClockSync() : Use(Clock), Serial(std::make_shared<ScriptedSerial>()), M(Serial) {
        EXPECT_EQ(M.OpenSerial(QStringLiteral("/dev/ttyFAKE0")), 0);
        M.CurrentSlaveId = 1;
        Serial->Writes.clear();
    }

    VirtualClock Clock;
    ScopedClock Use;
    std::shared_ptr<ScriptedSerial> Serial;
    Modbus M;
};

} // namespace

TEST_F(ClockSync, TheClockWriteSendsLowThenHighWordTwice500msApart) {
    TimeZone utc("UTC0");
    // 1704067210 is 0x6592008A, so the high word is 0x6592 and the low word 0x008A.
    Clock.setWallTime(1704067210); // 00:00:10 on 1 January 2024
    echoWrites(*Serial);
    EXPECT_EQ(M.SyncDeviceClock(), Modbus::ClockSyncDone);
    ASSERT_EQ(Serial->Writes.size(), 4u);
    const QByteArray low = fromHex("01060310008A09EC");  // register 785 := 0x008A
    const QByteArray high = fromHex("0106030F65921370"); // register 784 := 0x6592
    EXPECT_EQ(Serial->Writes[0].bytes, low);
    EXPECT_EQ(Serial->Writes[1].bytes, high);
    EXPECT_EQ(Serial->Writes[2].bytes, low);
    EXPECT_EQ(Serial->Writes[3].bytes, high);
    // 500 ms blocked, then the next request's own 30 ms before it is sent.
    EXPECT_GE(Serial->Writes[2].atMs - Serial->Writes[1].atMs, 500 + 30);
    EXPECT_LT(Serial->Writes[2].atMs - Serial->Writes[1].atMs, 500 + 30 + 200);
}

TEST_F(ClockSync, TheClockWriteUsesLocalTimeWithDaylightSaving) {
    // Each case expects local seconds. The winter case moves UTC back an hour so the local value
    // matches the UTC0 case, and in July the US eastern zone is four hours behind UTC.
    const struct {
        const char *tz;
        std::time_t utc;
        std::uint32_t local;
    } cases[] = {
        {"UTC0", 1704067210, 1704067210},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1704067210 - 3600, 1704067210}, // winter: UTC + 1 h
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1719835200, 1719835200 + 7200}, // summer: UTC + 2 h
        {"EST5EDT,M3.2.0,M11.1.0", 1719835200, 1719835200 - 4 * 3600},
    };
    for (const auto &c : cases) {
        TimeZone zone(c.tz);
        Clock.setWallTime(c.utc);
        Serial->Writes.clear();
        M.SyncDeviceClock();
        ASSERT_EQ(Serial->Writes.size(), 4u) << c.tz;
        const QByteArray &lowWrite = Serial->Writes[0].bytes;
        const QByteArray &highWrite = Serial->Writes[1].bytes;
        // Bytes 4 and 5 of a single-register write hold the value, high byte first, as the Modbus
        // frame puts it.
        const auto word = [](const QByteArray &w) {
            return static_cast<std::uint32_t>((static_cast<std::uint8_t>(w[4]) << 8) |
                                              static_cast<std::uint8_t>(w[5]));
        };
        EXPECT_EQ(word(highWrite) << 16 | word(lowWrite), c.local) << c.tz << " at " << c.utc;
    }
}

TEST_F(ClockSync, TheClockWriteIsDoneOnlyWhenBothRegistersWereEchoed) {
    TimeZone utc("UTC0");
    Clock.setWallTime(1704067210);
    const QByteArray low = fromHex("01060310008A09EC");
    const QByteArray high = fromHex("0106030F65921370");
    // The low write's bytes with a different value byte, before a CRC is added.
    const QByteArray wrongValue = fromHex("01060310008B");
    // Done needs both registers echoed within one round. A lost first round is made up by the
    // second, but two low echoes alone, or a low echo with a different value, are not enough.
    const struct {
        const char *name;
        std::vector<QByteArray> replies; // per write, empty = silence
        int result;
    } cases[] = {
        {"every write echoed", {low, high, low, high}, Modbus::ClockSyncDone},
        {"first round lost", {{}, {}, low, high}, Modbus::ClockSyncDone},
        {"high word never echoed", {low, {}, low, {}}, Modbus::ClockSyncNotEchoed},
        {"silent device", {{}, {}, {}, {}}, Modbus::ClockSyncNotEchoed},
        {"echo of another value",
         {hvn::test::withCrc(wrongValue), high, hvn::test::withCrc(wrongValue), high},
         Modbus::ClockSyncNotEchoed},
    };
    for (const auto &c : cases) {
        // Dropping the echo handler leaves only the queued replies and silences, used one per
        // write in order.
        Serial->OnWrite = nullptr;
        for (const QByteArray &r : c.replies) {
            if (r.isEmpty())
                Serial->queueSilence();
            else
                Serial->queueReply(r, 20);
        }
        EXPECT_EQ(M.SyncDeviceClock(), c.result) << c.name;
    }
}

TEST_F(ClockSync, AClockWriteThatFailsAtThePortStopsAtOnce) {
    Serial->FailWrite = true;
    EXPECT_EQ(M.SyncDeviceClock(), Modbus::ClockSyncTransportFailure);
    // A port failure returns at once, before the 500 ms pause between rounds.
    EXPECT_LT(Clock.nowMs(), 500) << "no second round";
}
