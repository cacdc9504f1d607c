// The quarter-hour export from an inverter that answers every request a little late and sends one reply
// twice or one very late: a day's read can take the reply of the day read before it, and a day is written
// only with values that two reads in a row agreed on.
#include "link/modbus.h"
#include "logging/quarter_log.h"
#include "platform/clock.h"
#include "tests/support/delayed_device.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace hvn {
namespace {

using test::ScriptedSerial;
using test::withCrc;

// Quarter i of day k (0 today) holds 100 k + i.
std::uint16_t quarterOf(int day, int i) {
    return static_cast<std::uint16_t>(100 * day + i);
}

// The day selector 808 and the day's values at 2160; request k's reply leaves delayOf(k) ms after it, and
// once more againOf(k) ms after that (< 0: once). The day numbered restless answers each read of it with
// other words.
void attachQuarterDevice(ScriptedSerial &port, int bps, const test::Delays &delayOf,
                         const test::Delays &againOf, int restless = -1) {
    port.LineBitsPerSecond = bps;
    port.OnWrite = [delayOf, againOf, restless, k = 0, day = 0,
                    reads = 0](ScriptedSerial &s, const QByteArray &request) mutable {
        const int n = k++;
        const auto *b = reinterpret_cast<const std::uint8_t *>(request.constData());
        QByteArray reply;
        if (b[1] == 6) {
            day = (b[4] << 8) | b[5];
            reply = withCrc(request.left(6));
        } else {
            reply = request.left(2);
            reply.append(static_cast<char>(2 * QuartersPerDay));
            const int drift = day == restless ? ++reads : 0;
            for (int i = 0; i < QuartersPerDay; ++i) {
                const std::uint16_t word = static_cast<std::uint16_t>(quarterOf(day, i) + drift);
                reply.append(static_cast<char>(word >> 8)).append(static_cast<char>(word & 0xFF));
            }
            reply = withCrc(reply);
        }
        const qint64 end = appClock().nowMs() + s.lineMs(request.size());
        s.deliverFrom(end + delayOf(n), reply);
        if (const int againMs = againOf(n); againMs >= 0)
            s.deliverFrom(end + delayOf(n) + againMs, reply);
    };
}

struct Exported {
    QuarterExport Result;
    QStringList Wrong; // "day k" for each day written with values not its own
    int Requests = 0;
    bool Kept = false; // the earlier export stands as it was
};

Exported exportOf(int bps, const test::Delays &delayOf, const test::Delays &againOf, int restless = -1,
                  const QByteArray &earlier = {}) {
    Exported exported;
    VirtualClock clock;
    ScopedClock useClock(clock);
    QTemporaryDir dir;
    test::FreshLine line(bps == 9600 ? 1 : 3);
    if (!dir.isValid() || !line.Opened) {
        ADD_FAILURE() << "no folder or line";
        return exported;
    }
    attachQuarterDevice(*line.Port, bps, delayOf, againOf, restless);
    const std::time_t t = 1772841600;
    if (!earlier.isEmpty()) {
        QFile before(QuarterLogFileName(dir.path(), line.Bus.CurrentSlaveId, t));
        if (!before.open(QIODevice::WriteOnly) || before.write(earlier) != earlier.size()) {
            ADD_FAILURE() << "no earlier export";
            return exported;
        }
    }
    exported.Result = ExportQuarterLog(dir.path(), line.Bus, t);
    exported.Requests = static_cast<int>(line.Port->Writes.size());
    if (!earlier.isEmpty()) {
        QFile after(exported.Result.Path);
        exported.Kept = after.open(QIODevice::ReadOnly) && after.readAll() == earlier;
        return exported;
    }
    QFile file(exported.Result.Path);
    if (!file.open(QIODevice::ReadOnly))
        return exported;
    int day = -1;
    for (const QByteArray &bytes : file.readAll().split('\n')) {
        const QStringList f = QString::fromUtf8(bytes.trimmed()).split(u',');
        if (f.size() == 1 && f[0].contains(u'/')) {
            ++day;
            continue;
        }
        if (f.size() != 2 || f[1] == QStringLiteral("Error"))
            continue;
        const int i = f[0].mid(7).toInt();
        const QString name = QStringLiteral("day %1").arg(day);
        if (f[1].toInt() != quarterOf(day, i) && !exported.Wrong.contains(name))
            exported.Wrong << name;
    }
    return exported;
}

TEST(QuarterExportOfALittleLateDevice, NoDayIsWrittenWithAnotherDaysValues) {
    const struct {
        const char *Name;
        int AgainMs; // the copy of the event's reply; < 0: none
        int EventMs; // the event's reply; < 0: as every other
    } events[] = {{"one reply sent twice, 300 ms apart", 300, -1},
                  {"one reply sent twice, 1,200 ms apart", 1200, -1},
                  {"one reply 2,000 ms late", -1, 2000}};
    QStringList wrong;
    for (const int bps : {9600, 38400}) {
        for (const int lateMs : {60, 100, 150}) {
            for (const auto &e : events) {
                // The event falls on one of the first days' requests.
                for (const int at : {1, 5}) {
                    const Exported exported = exportOf(
                        bps, [=](int k) { return k == at && e.EventMs >= 0 ? e.EventMs : lateMs; },
                        [=](int k) { return k == at ? e.AgainMs : -1; });
                    if (!exported.Wrong.isEmpty())
                        wrong << QStringLiteral("%1 baud, %2 ms late, %3 at request %4: %5")
                                     .arg(bps)
                                     .arg(lateMs)
                                     .arg(QString::fromLatin1(e.Name))
                                     .arg(at + 1)
                                     .arg(exported.Wrong.join(QStringLiteral(", ")));
                }
            }
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " exports:\n" << wrong.join(u'\n').toStdString();
}

// A day whose reads never agree may hold any day's values: nothing of the export is kept, and it says which
// day stopped it and why.
TEST(QuarterExportOfALittleLateDevice, ADayWhoseReadsNeverAgreeStopsTheExportAndKeepsTheEarlierOne) {
    const QByteArray earlier = "an earlier export\r\n";
    for (const int bps : {9600, 38400}) {
        const Exported exported = exportOf(
            bps, [](int) { return 60; }, [](int) { return -1; }, 1, earlier);
        EXPECT_EQ(exported.Result.Result, QuarterExport::NotAgreed) << bps;
        EXPECT_EQ(exported.Result.Cause,
                  QStringLiteral("day 2 of 32: no two reads of register 2160 in a row agreed"))
            << bps;
        EXPECT_TRUE(exported.Kept) << bps;
    }
}

} // namespace
} // namespace hvn
