// A register dump of a device that answers late: a slow, late or doubled reply can be taken by a later
// read of the same shape, and a dump holds a register's value only when two reads of it in a row agree.
#include "link/modbus.h"
#include "logging/register_dump.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/delayed_device.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace hvn {
namespace {

using test::Delays;

constexpr int FirstRegister = 48150;
constexpr int Registers = 30;

struct Dumped {
    DumpResult Result;
    int Lines = 0;
    QStringList Wrong; // lines whose value is not their register's own
    int Requests = 0;
};

using Device = std::function<void(test::ScriptedSerial &port, int bps)>;

// Every register of the device holds its own address.
Device lateDevice(
    const Delays &delayOf, const Delays &againOf = [](int) { return -1; }) {
    return [delayOf, againOf](test::ScriptedSerial &port, int bps) {
        test::answerWith(
            port, delayOf, bps, [](int) { return test::ReplyKind::Data; }, againOf);
    };
}

Dumped dumpOf(int bps, const Device &device) {
    Dumped dumped;
    VirtualClock clock;
    ScopedClock useClock(clock);
    ScriptedDialogs shown;
    ScopedDialogs useDialogs(shown);
    QTemporaryDir dir;
    QFile list(dir.filePath(QStringLiteral("ConfigModel.csv")));
    if (!dir.isValid() || !list.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "no list";
        return dumped;
    }
    for (int i = 0; i < Registers; ++i)
        list.write(QStringLiteral("Setting%1,%2,\r\n").arg(i).arg(FirstRegister + i).toUtf8());
    list.close();

    test::FreshLine line(bps == 9600 ? 1 : 3);
    if (!line.Opened) {
        ADD_FAILURE() << "no line";
        return dumped;
    }
    device(*line.Port, bps);

    const QString dump = dir.filePath(QStringLiteral("Config_ID1.csv"));
    dumped.Result = SaveDeviceConfig(dump, list.fileName(), line.Bus);
    dumped.Requests = static_cast<int>(line.Port->Writes.size());
    QFile written(dump);
    if (dumped.Result.Result != DumpResult::Written || !written.open(QIODevice::ReadOnly))
        return dumped;
    for (const QByteArray &bytes : written.readAll().split('\n')) {
        const QStringList f = QString::fromUtf8(bytes.trimmed()).split(u',');
        if (f.size() < 3)
            continue;
        ++dumped.Lines;
        if (f[1] != f[2])
            dumped.Wrong << f[2] + QStringLiteral("<-") + f[1];
    }
    return dumped;
}

TEST(RegisterDumpOfASlowDevice, EveryLineHoldsItsOwnRegistersValue) {
    const struct {
        const char *Name;
        int SlowMs;
        int ThenMs;
    } rows[] = {{"the fifth reply lost, the sixth 450 ms late, then 100 ms", 450, 100},
                {"the fifth reply lost, the sixth 450 ms late, then 150 ms", 450, 150},
                {"the fifth reply lost, the sixth 500 ms late, then 150 ms", 500, 150}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        const Dumped dumped =
            dumpOf(38400, lateDevice([&row](int k) {
                       return k == 4 ? -1 : (k == 5 ? row.SlowMs : (k < 4 ? 20 : row.ThenMs));
                   }));
        ASSERT_EQ(dumped.Result.Result, DumpResult::Written) << dumped.Result.Cause.toStdString();
        EXPECT_EQ(dumped.Lines, Registers);
        EXPECT_TRUE(dumped.Wrong.isEmpty()) << dumped.Wrong.join(u' ').toStdString();
    }
}

// An inverter that answers every request a little late, inside the read's wait, with one reply sent twice
// or one reply very late: the reads after it would each take the reply of the read before.
TEST(RegisterDumpOfALittleLateDevice, NoLineHoldsAnotherRegistersValue) {
    const struct {
        const char *Name;
        int LateMs;  // every reply
        int EventAt; // the request (from 0) answered twice or late
        int AgainMs; // the copy after the reply; < 0: none
        int EventMs; // the event's reply; < 0: LateMs
    } events[] = {
        {"60 ms late, the third reply sent twice 40 ms apart", 60, 2, 40, -1},
        {"100 ms late, the third reply sent twice 40 ms apart", 100, 2, 40, -1},
        {"100 ms late, the tenth reply sent twice 80 ms apart", 100, 9, 80, -1},
        {"60 ms late, the third reply 2,000 ms late", 60, 2, -1, 2000},
        {"100 ms late, the third reply 2,000 ms late", 100, 2, -1, 2000},
        {"100 ms late, the tenth reply 1,700 ms late", 100, 9, -1, 1700},
    };
    for (const int bps : {9600, 38400}) {
        for (const auto &e : events) {
            SCOPED_TRACE(testing::Message() << e.Name << ", " << bps << " baud");
            const Dumped dumped = dumpOf(
                bps,
                lateDevice([e](int k) { return k == e.EventAt && e.EventMs >= 0 ? e.EventMs : e.LateMs; },
                           [e](int k) { return k == e.EventAt ? e.AgainMs : -1; }));
            ASSERT_EQ(dumped.Result.Result, DumpResult::Written) << dumped.Result.Cause.toStdString();
            EXPECT_EQ(dumped.Lines, Registers);
            EXPECT_TRUE(dumped.Wrong.isEmpty()) << dumped.Wrong.join(u' ').toStdString();
        }
    }
}

// A register whose word changes with every read: no two reads of it agree, and the dump is not saved
// rather than saved with a value no read confirmed.
TEST(RegisterDumpOfALittleLateDevice, ARegisterWithoutTwoAgreeingReadsIsNotSaved) {
    const Device changing = [](test::ScriptedSerial &port, int bps) {
        port.LineBitsPerSecond = bps;
        port.OnWrite = [k = 0](test::ScriptedSerial &s, const QByteArray &request) mutable {
            QByteArray reply = test::ownAddresses(request);
            const auto *b = reinterpret_cast<const std::uint8_t *>(request.constData());
            if (((b[2] << 8) | b[3]) + 1 == FirstRegister + 2) {
                const auto word = static_cast<std::uint16_t>(k);
                reply = test::withCrc(request.left(2) + QByteArray(1, '\x02') +
                                      QByteArray(1, char(word >> 8)) + QByteArray(1, char(word & 0xFF)));
            }
            ++k;
            s.deliverFrom(appClock().nowMs() + s.lineMs(request.size()) + 100, reply);
        };
    };
    for (const int bps : {9600, 38400}) {
        SCOPED_TRACE(bps);
        const Dumped dumped = dumpOf(bps, changing);
        EXPECT_EQ(dumped.Result.Result, DumpResult::Abandoned);
        EXPECT_EQ(dumped.Result.Cause.toStdString(),
                  "no two reads of register " + std::to_string(FirstRegister + 2) + " in a row agreed");
        EXPECT_EQ(DumpMessage(1, dumped.Result, false).toStdString(),
                  "Error - ID 1: no two reads of register 48152 in a row agreed");
    }
}

// A clean dump reads each register twice.
TEST(RegisterDumpOfALittleLateDevice, ACleanDumpReadsEachRegisterTwice) {
    for (const int bps : {9600, 38400}) {
        SCOPED_TRACE(bps);
        const Dumped dumped = dumpOf(bps, lateDevice([](int) { return 100; }));
        ASSERT_EQ(dumped.Result.Result, DumpResult::Written) << dumped.Result.Cause.toStdString();
        EXPECT_TRUE(dumped.Wrong.isEmpty()) << dumped.Wrong.join(u' ').toStdString();
        EXPECT_EQ(dumped.Requests, 2 * Registers);
    }
}

} // namespace
} // namespace hvn
