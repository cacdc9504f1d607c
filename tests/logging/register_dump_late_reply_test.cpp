// A register dump of a device that loses a reply and answers the next one slowly, then as usual: the slow
// reply is taken by the read after it, which its confirmation drops, and is read again.
#include "link/modbus.h"
#include "logging/register_dump.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/delayed_device.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace hvn {
namespace {

constexpr int FirstRegister = 48150;
constexpr int Registers = 30;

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
        VirtualClock clock;
        ScopedClock useClock(clock);
        ScriptedDialogs shown;
        ScopedDialogs useDialogs(shown);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile list(dir.filePath(QStringLiteral("ConfigModel.csv")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        for (int i = 0; i < Registers; ++i)
            list.write(QStringLiteral("Setting%1,%2,\r\n").arg(i).arg(FirstRegister + i).toUtf8());
        list.close();

        test::FreshLine line(3);
        ASSERT_TRUE(line.Opened);
        Modbus &bus = line.Bus;
        test::answerWith(
            *line.Port,
            [&row](int k) { return k == 4 ? -1 : (k == 5 ? row.SlowMs : (k < 4 ? 20 : row.ThenMs)); }, 38400);

        const QString dump = dir.filePath(QStringLiteral("Config_ID1.csv"));
        const DumpResult result = SaveDeviceConfig(dump, list.fileName(), bus);
        ASSERT_EQ(result.Result, DumpResult::Written) << result.Cause.toStdString();
        QFile written(dump);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        QStringList wrong;
        int lines = 0;
        for (const QByteArray &line : written.readAll().split('\n')) {
            const QStringList f = QString::fromUtf8(line.trimmed()).split(u',');
            if (f.size() < 3)
                continue;
            ++lines;
            if (f[1] != f[2])
                wrong << f.join(u',');
        }
        EXPECT_EQ(lines, Registers);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace hvn
