// A setting file brought onto a device that loses replies or requests and answers slowly: "Done" only when
// every line holds its value as the device answered it, "illegal" only where the device refused or changed
// a value it got, and a communication error where the line kept the answer from coming.
#include "link/modbus.h"
#include "logging/setting_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/delayed_device.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace hvn {
namespace {

using test::Delays;
using test::ScriptedSerial;
using test::withCrc;

constexpr int Lines = 12;
constexpr int FirstRegister = 100;
constexpr std::uint16_t ClipLimit = 50;

enum class Answer {
    Plain,
    Garbled,
    RefusesWrite, // exception 3
    IgnoresWrite, // echoed, not stored
    Unheard,      // the request lost on the line: not acted on, not answered
    Clips,        // stores and echoes at most ClipLimit
    Twice,        // the reply sent a second time AgainMs after the first
};

// Request k: its reply leaves DelayMs after the request's last byte (< 0: the reply is lost).
struct Fate {
    int DelayMs = 20;
    Answer How = Answer::Plain;
    int AgainMs = 0;
};

struct Asked {
    int K = 0; // from 0, every request of the run
    int Function = 0;
    int Register = 0;        // 1-based
    int WriteOfRegister = 0; // from 1, the writes of that register so far with this one; 0 for a read
};
using Fates = std::function<Fate(const Asked &)>;

// A device that holds its registers: a read answers what it holds, a write it hears is taken (unless it
// refuses, ignores or clips it) whether or not its echo reaches the line.
struct HoldingDevice {
    std::map<int, std::uint16_t> Held;
    std::map<int, int> WritesOf;
    int Requests = 0;
    int Writes = 0;

    void attach(ScriptedSerial &port, int bps, const Fates &fateOf) {
        port.LineBitsPerSecond = bps;
        port.OnWrite = [this, fateOf](ScriptedSerial &s, const QByteArray &request) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(request.constData());
            Asked asked{Requests++, b[1], ((b[2] << 8) | b[3]) + 1, 0};
            if (asked.Function == 6) {
                ++Writes;
                asked.WriteOfRegister = ++WritesOf[asked.Register];
            }
            const Fate fate = fateOf(asked);
            if (fate.How == Answer::Unheard)
                return;
            const QByteArray reply = answer(request, asked, fate.How);
            if (fate.DelayMs < 0)
                return;
            const qint64 end = appClock().nowMs() + s.lineMs(request.size());
            s.deliverFrom(end + fate.DelayMs, reply);
            if (fate.How == Answer::Twice)
                s.deliverFrom(end + fate.DelayMs + fate.AgainMs, reply);
        };
    }

    QByteArray answer(const QByteArray &request, const Asked &asked, Answer how) {
        QByteArray reply;
        if (asked.Function == 6 && how == Answer::RefusesWrite) {
            reply = withCrc(request.left(1) + QByteArray(1, '\x86') + QByteArray(1, '\x03'));
        } else if (asked.Function == 6) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(request.constData());
            auto word = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
            if (how == Answer::Clips)
                word = std::min(word, ClipLimit);
            if (how != Answer::IgnoresWrite)
                Held[asked.Register] = word;
            reply =
                withCrc(request.left(4) + QByteArray(1, char(word >> 8)) + QByteArray(1, char(word & 0xFF)));
        } else {
            const std::uint16_t held = Held[asked.Register];
            reply = withCrc(request.left(2) + QByteArray(1, '\x02') + QByteArray(1, char(held >> 8)) +
                            QByteArray(1, char(held & 0xFF)));
        }
        if (how == Answer::Garbled)
            reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ 0x5A);
        return reply;
    }
};

// Every line the same value over a device holding another (a flag set in lines in a row), or each line a
// value of its own over a device holding 0.
struct File {
    int Value = -1; // < 0: line i holds 100 + i
    std::uint16_t Held = 0;
    int LinesHeld = 0; // the first lines the device already holds

    std::uint16_t targetOf(int line) const {
        return static_cast<std::uint16_t>(Value < 0 ? 100 + line : Value);
    }
};
constexpr File OwnValues{};
constexpr File Ones{1, 7};
constexpr File OnesHeld{1, 1};
constexpr File FourOnesHeld{1, 7, 4};

struct Applied {
    QString Message;
    int Set = 0; // lines that hold their value
    int Requests = 0;
    int Writes = 0;
};

Applied applyFile(int bps, const File &f, const Fates &fateOf) {
    VirtualClock clock;
    ScopedClock useClock(clock);
    ScriptedDialogs shown;
    ScopedDialogs useDialogs(shown);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.csv"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return {QStringLiteral("no file"), 0, 0, 0};
    for (int i = 1; i <= Lines; ++i)
        file.write(QStringLiteral("S%1,%2,%3\r\n").arg(i).arg(FirstRegister + i).arg(f.targetOf(i)).toUtf8());
    file.close();

    test::FreshLine line(bps == 9600 ? 1 : 3);
    if (!line.Opened)
        return {QStringLiteral("no line"), 0, 0, 0};
    HoldingDevice device;
    for (int i = 1; i <= Lines; ++i)
        device.Held[FirstRegister + i] = i <= f.LinesHeld ? f.targetOf(i) : f.Held;
    device.attach(*line.Port, bps, fateOf);

    ApplySettingFile(
        line.Bus, [](const std::function<int()> &perDevice) { return perDevice(); }, path);
    Applied applied;
    applied.Message = shown.Messages.join(u'|');
    for (int i = 1; i <= Lines; ++i)
        applied.Set += device.Held[FirstRegister + i] == f.targetOf(i) ? 1 : 0;
    applied.Requests = device.Requests;
    applied.Writes = device.Writes;
    return applied;
}

Fates delays(const Delays &delayOf) {
    return [delayOf](const Asked &a) { return Fate{delayOf(a.K)}; };
}

Fates answers(const std::function<Answer(int)> &answerOf) {
    return [answerOf](const Asked &a) { return Fate{20, answerOf(a.K)}; };
}

// Request k has this fate, every other is answered in 20 ms.
Fates onlyRequest(int k, Fate fate) {
    return [k, fate](const Asked &a) { return a.K == k ? fate : Fate{}; };
}

// The writes of register reg whose number (from 1) passes which have this fate.
Fates writesOf(int reg, std::function<bool(int)> which, Fate fate) {
    return [reg, which, fate](const Asked &a) {
        return a.Function == 6 && a.Register == reg && which(a.WriteOfRegister) ? fate : Fate{};
    };
}

// Request lost (counted from 1) lost, the next one slowMs late, those before it prompt, those after
// thenMs late.
Delays lostThen(int lost, int slowMs, int thenMs) {
    return [=](int k) { return k + 1 < lost ? 20 : k + 1 == lost ? -1 : k == lost ? slowMs : thenMs; };
}

TEST(SettingFileOnASlowDevice, OnlyTheDevicesOwnAnswerCallsAValueIllegal) {
    const QString illegalS3 = QStringLiteral("Value of \u201CS3\u201D is illegal");
    const QString commError = QStringLiteral("COMM Error - ID 1, line ");
    const Fates prompt = delays([](int) { return 20; });
    // The third line's write is request 8 when every line differs.
    const auto third = [](Answer how) {
        return answers([how](int k) { return k == 7 ? how : Answer::Plain; });
    };
    const Fate lostRequest{20, Answer::Unheard};
    const auto first = [](int n) { return n == 1; };
    const auto every = [](int) { return true; };
    const Fates firstWriteLost = writesOf(103, first, lostRequest);
    const Fates everyWriteLost = writesOf(103, every, lostRequest);
    const Fates echoLost = writesOf(103, every, Fate{-1});
    const Fates readBackLate = onlyRequest(2, Fate{1720});
    // The copy of line 1's read-back reply comes 300 ms after it: at 38400 baud in line 3's first read,
    // before that read's own reply; at 9600 just after line 2's read-back took its own.
    const Fates readBackTwice = onlyRequest(2, Fate{20, Answer::Twice, 300});
    const struct {
        const char *Name;
        int Bps;
        File Lines;
        Fates FateOf;
        QString Message; // what the message begins with
        int Set;         // lines that hold their value; < 0: not counted
        int Writes;      // < 0: not counted
        int Requests;    // < 0: not counted
    } rows[] = {
        {"lost 4, 450 then 100", 9600, OwnValues, delays(lostThen(4, 450, 100)), "Done", Lines, -1, -1},
        {"lost 4, 450 then 100", 38400, OwnValues, delays(lostThen(4, 450, 100)), "Done", Lines, -1, -1},
        {"lost 2, 450 then 100", 9600, OwnValues, delays(lostThen(2, 450, 100)), "Done", Lines, -1, -1},
        {"lost 2, 450 then 100", 38400, OwnValues, delays(lostThen(2, 450, 100)), "Done", Lines, -1, -1},
        {"lost 4, 500 then 150", 38400, OwnValues, delays(lostThen(4, 500, 150)), "Done", Lines, -1, -1},
        {"lost 4, 450, then every reply 300 ms late", 9600, OwnValues, delays(lostThen(4, 450, 300)),
         commError, -1, -1, -1},
        {"lost 4, 450, then every reply 300 ms late", 38400, OwnValues, delays(lostThen(4, 450, 300)),
         commError, -1, -1, -1},
        {"the third line's write refused with exception 3", 9600, OwnValues, third(Answer::RefusesWrite),
         illegalS3, 2, 3, 10},
        {"the third line's write refused with exception 3", 38400, OwnValues, third(Answer::RefusesWrite),
         illegalS3, 2, 3, 10},
        {"the third line's write echoed, not stored", 9600, OwnValues, third(Answer::IgnoresWrite), illegalS3,
         2, 3, 10},
        {"the third line's write echoed, not stored", 38400, OwnValues, third(Answer::IgnoresWrite),
         illegalS3, 2, 3, 10},
        {"the third line's write clipped, the kept value echoed", 9600, OwnValues, third(Answer::Clips),
         illegalS3, 2, 3, 10},
        {"the third line's write clipped, the kept value echoed", 38400, OwnValues, third(Answer::Clips),
         illegalS3, 2, 3, 10},
        {"every reply garbled", 38400, OwnValues, answers([](int) { return Answer::Garbled; }),
         commError + "1", -1, -1, 5},
        {"every line prompt", 9600, Ones, prompt, "Done", Lines, Lines, 3 * Lines},
        {"every line prompt", 38400, Ones, prompt, "Done", Lines, Lines, 3 * Lines},
        {"the device holds every value", 9600, OnesHeld, prompt, "Done", Lines, 0, 2 * Lines},
        {"the device holds every value", 38400, OnesHeld, prompt, "Done", Lines, 0, 2 * Lines},
        {"the device holds four of the values", 9600, FourOnesHeld, prompt, "Done", Lines, Lines - 4, 32},
        {"the device holds four of the values", 38400, FourOnesHeld, prompt, "Done", Lines, Lines - 4, 32},
        {"line 1's read-back answered 1,720 ms late", 9600, Ones, readBackLate, "Done", Lines, Lines, -1},
        {"line 1's read-back answered 1,720 ms late", 38400, Ones, readBackLate, "Done", Lines, Lines, -1},
        {"line 3's first write request lost", 9600, Ones, firstWriteLost, "Done", Lines, Lines + 1, -1},
        {"line 3's first write request lost", 38400, Ones, firstWriteLost, "Done", Lines, Lines + 1, -1},
        {"every write request of line 3 lost", 9600, Ones, everyWriteLost, commError + "3", 2, 5, -1},
        {"every write request of line 3 lost", 38400, Ones, everyWriteLost, commError + "3", 2, 5, -1},
        {"line 3's write stored, its echo lost", 9600, Ones, echoLost, "Done", Lines, Lines, -1},
        {"line 3's write stored, its echo lost", 38400, Ones, echoLost, "Done", Lines, Lines, -1},
        // A copy that comes before a read's own reply is taken as that read's, but the read after it takes
        // its own: they disagree, and line 3 is written.
        {"line 1's read-back answered twice, 300 ms apart", 9600, Ones, readBackTwice, "Done", Lines, Lines,
         -1},
        {"line 1's read-back answered twice, 300 ms apart", 38400, Ones, readBackTwice, "Done", Lines, Lines,
         -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.Name << ", " << row.Bps << " baud");
        const Applied applied = applyFile(row.Bps, row.Lines, row.FateOf);
        EXPECT_TRUE(applied.Message.startsWith(row.Message)) << applied.Message.toStdString();
        if (row.Set >= 0) {
            EXPECT_EQ(applied.Set, row.Set);
        }
        if (row.Writes >= 0) {
            EXPECT_EQ(applied.Writes, row.Writes);
        }
        if (row.Requests >= 0) {
            EXPECT_EQ(applied.Requests, row.Requests);
        }
    }
}

// Flags of 1 in twelve lines in a row over a device holding 7, one reply of the run late and those about
// it lost: a late reply is never taken as a line's value, so the file never says "Done" over a line it
// did not set nor calls a value it set illegal.
TEST(SettingFileOnASlowDevice, NoLateReplyEndsTheFileDoneWithALineUnset) {
    const struct {
        const char *Name;
        int Lost; // requests lost before the late one, from the position on
        bool LostAfter;
    } orders[] = {{"late", 0, false}, {"lost, then late", 1, false}, {"lost, late, lost", 1, true}};
    QStringList wrong;
    for (const int bps : {9600, 38400}) {
        for (const auto &order : orders) {
            for (const int lateMs : {1700, 1720, 1820, 1960, 2240, 2360, 2500}) {
                for (int at = 0; at < 3 * Lines; ++at) {
                    const int late = at + order.Lost;
                    const Delays delayOf = [=](int k) {
                        if (k == late)
                            return lateMs;
                        const bool lost = (k >= at && k < late) || (order.LostAfter && k == late + 1);
                        return lost ? -1 : 20;
                    };
                    const Applied applied = applyFile(bps, Ones, delays(delayOf));
                    const bool done = applied.Message == QStringLiteral("Done") && applied.Set == Lines;
                    if (!done && !applied.Message.startsWith(QStringLiteral("COMM Error - ID 1, line ")))
                        wrong << QStringLiteral("%1 baud, %2 from request %3, %4 ms: %5, %6 of %7 set")
                                     .arg(bps)
                                     .arg(QString::fromLatin1(order.Name))
                                     .arg(at + 1)
                                     .arg(lateMs)
                                     .arg(applied.Message)
                                     .arg(applied.Set)
                                     .arg(Lines);
                }
            }
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " files:\n" << wrong.join(u'\n').toStdString();
}

// An inverter that answers every request a little late, inside the read's wait, and sends one reply twice
// or one very late: a read can take the reply of the read before it, so a line's first read or its
// read-back counts only with the read after it agreeing.
TEST(SettingFileOnALittleLateDevice, OneDoubledOrLateReplyNeverEndsDoneWithALineUnsetNorBlamesATakenValue) {
    const struct {
        const char *Name;
        Answer How;
        int AgainMs;
        int EventMs; // < 0: as late as every other
    } events[] = {{"sent twice, 40 ms apart", Answer::Twice, 40, -1},
                  {"sent twice, 150 ms apart", Answer::Twice, 150, -1},
                  {"sent twice, 300 ms apart", Answer::Twice, 300, -1},
                  {"2,000 ms late", Answer::Plain, 0, 2000}};
    QStringList wrong;
    for (const int bps : {9600, 38400}) {
        for (const int lateMs : {60, 100}) {
            for (const File &f : {Ones, OwnValues}) {
                for (const auto &e : events) {
                    for (int at = 0; at < 3 * Lines; ++at) {
                        const Fates fateOf = [=](const Asked &a) {
                            if (a.K != at)
                                return Fate{lateMs};
                            return Fate{e.EventMs >= 0 ? e.EventMs : lateMs, e.How, e.AgainMs};
                        };
                        const Applied applied = applyFile(bps, f, fateOf);
                        const bool done = applied.Message == QStringLiteral("Done") && applied.Set == Lines;
                        if (!done && !applied.Message.startsWith(QStringLiteral("COMM Error - ID 1, line ")))
                            wrong << QStringLiteral(
                                         "%1 baud, %2 ms late, %3 file, request %4 %5: %6, %7 of %8 set")
                                         .arg(bps)
                                         .arg(lateMs)
                                         .arg(f.Value < 0 ? "own-value" : "one-value")
                                         .arg(at + 1)
                                         .arg(QString::fromLatin1(e.Name))
                                         .arg(applied.Message.left(40))
                                         .arg(applied.Set)
                                         .arg(Lines);
                    }
                }
            }
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " files:\n" << wrong.join(u'\n').toStdString();
}

} // namespace
} // namespace hvn
