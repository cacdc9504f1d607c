// A setting file brought onto a device that loses a reply and answers slowly after it: a late frame of
// another request is no answer about a value, so the file never calls a legal value illegal; a read-back
// without a usable reply of its own is sent again, and the file stops with a communication error only
// when three in a row get none.
#include "link/modbus.h"
#include "logging/setting_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/delayed_device.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace hvn {
namespace {

using test::Delays;
using test::ScriptedSerial;
using test::withCrc;

constexpr int Lines = 12;
constexpr int FirstRegister = 25100;

std::uint16_t targetOf(int line) {
    return static_cast<std::uint16_t>(100 + line);
}

enum class Answer { Plain, Garbled, RefusesWrite, IgnoresWrite };

// A device that holds its registers: a read answers what it holds, a write is taken (unless it refuses or
// ignores it) whether or not its echo reaches the line.
struct HoldingDevice {
    std::map<int, std::uint16_t> Held;
    int Requests = 0;

    void attach(ScriptedSerial &port, int bps, const Delays &delayOf, std::function<Answer(int)> answerOf) {
        port.LineBitsPerSecond = bps;
        port.OnWrite = [this, delayOf, answerOf](ScriptedSerial &s, const QByteArray &request) {
            const int k = Requests++;
            const auto *b = reinterpret_cast<const std::uint8_t *>(request.constData());
            const int reg = ((b[2] << 8) | b[3]) + 1;
            const auto word = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
            const Answer answer = answerOf(k);
            QByteArray reply;
            if (b[1] == 6 && answer == Answer::RefusesWrite) {
                reply = withCrc(request.left(1) + QByteArray(1, '\x86') + QByteArray(1, '\x03'));
            } else if (b[1] == 6) {
                if (answer != Answer::IgnoresWrite)
                    Held[reg] = word;
                reply = withCrc(request.left(6));
            } else {
                const std::uint16_t held = Held[reg];
                reply = withCrc(request.left(2) + QByteArray(1, '\x02') + QByteArray(1, char(held >> 8)) +
                                QByteArray(1, char(held & 0xFF)));
            }
            if (answer == Answer::Garbled)
                reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ 0x5A);
            const int delayMs = delayOf(k);
            if (delayMs >= 0)
                s.deliverFrom(appClock().nowMs() + s.lineMs(request.size()) + delayMs, reply);
        };
    }
};

// Request lost (counted from 1) lost, the next one slowMs late, those before it prompt, those after
// thenMs late.
Delays lostThen(int lost, int slowMs, int thenMs) {
    return [=](int k) { return k + 1 < lost ? 20 : k + 1 == lost ? -1 : k == lost ? slowMs : thenMs; };
}

TEST(SettingFileOnASlowDevice, OnlyTheDevicesOwnAnswerCallsAValueIllegal) {
    const QString illegalS3 = QStringLiteral("Value of \u201CS3\u201D is illegal");
    const QString commError = QStringLiteral("COMM Error - ID 1, line ");
    const auto plain = [](int) { return Answer::Plain; };
    const struct {
        const char *Name;
        int Bps;
        Delays DelayOf;
        std::function<Answer(int)> AnswerOf;
        QString Message; // what the message begins with
        bool EveryLineSet;
    } rows[] = {
        {"lost 4, 450 then 100", 9600, lostThen(4, 450, 100), plain, "Done", true},
        {"lost 4, 450 then 100", 38400, lostThen(4, 450, 100), plain, "Done", true},
        {"lost 2, 450 then 100", 9600, lostThen(2, 450, 100), plain, "Done", true},
        {"lost 2, 450 then 100", 38400, lostThen(2, 450, 100), plain, "Done", true},
        {"lost 4, 500 then 150", 38400, lostThen(4, 500, 150), plain, "Done", true},
        {"lost 4, 450, then every reply 300 ms late", 9600, lostThen(4, 450, 300), plain, commError, false},
        {"lost 4, 450, then every reply 300 ms late", 38400, lostThen(4, 450, 300), plain, commError, false},
        // The third line's write is request 8.
        {"the third line's write refused with exception 3", 38400, [](int) { return 20; },
         [](int k) { return k == 7 ? Answer::RefusesWrite : Answer::Plain; }, illegalS3, false},
        {"the third line's write ignored, its read-back differs", 38400, [](int) { return 20; },
         [](int k) { return k == 7 ? Answer::IgnoresWrite : Answer::Plain; }, illegalS3, false},
        {"every reply garbled", 38400, [](int) { return 20; }, [](int) { return Answer::Garbled; },
         commError + "1", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.Name << ", " << row.Bps << " baud");
        VirtualClock clock;
        ScopedClock useClock(clock);
        ScriptedDialogs shown;
        ScopedDialogs useDialogs(shown);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("setting.csv"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= Lines; ++i)
            file.write(
                QStringLiteral("S%1,%2,%3\r\n").arg(i).arg(FirstRegister + i).arg(targetOf(i)).toUtf8());
        file.close();

        test::FreshLine line(row.Bps == 9600 ? 1 : 3);
        ASSERT_TRUE(line.Opened);
        HoldingDevice device;
        device.attach(*line.Port, row.Bps, row.DelayOf, row.AnswerOf);

        ApplySettingFile(
            line.Bus, [](const std::function<int()> &perDevice) { return perDevice(); }, path);
        ASSERT_EQ(shown.Messages.size(), 1);
        EXPECT_TRUE(shown.Messages[0].startsWith(row.Message)) << shown.Messages[0].toStdString();
        int set = 0;
        for (int i = 1; i <= Lines; ++i)
            set += device.Held[FirstRegister + i] == targetOf(i) ? 1 : 0;
        if (row.EveryLineSet) {
            EXPECT_EQ(set, Lines);
        }
        // A file that gets no usable reply stops within the read, the write and three read-backs.
        if (row.Message == commError + "1") {
            EXPECT_LE(device.Requests, 5);
        }
    }
}

} // namespace
} // namespace hvn
