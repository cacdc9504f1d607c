/*
 * Parses setting files into SettingLine records and brings them onto devices over Modbus by read,
 * compare, write, pause and verify. ReadSettingFile feeds each text line to a parsing lambda that
 * stops at the first illegal value, and ApplySettingFile turns read or parse problems into a
 * dialog before anything is sent. Otherwise ApplySettingLines hands each line to the caller's
 * EachDevice loop; per device applyLine first asks alreadyHeld and calls writeLine only when the
 * device does not already hold the line. The outcome, the line it stopped at and the device ID
 * flow back out for a single closing message.
 */
#include "logging/setting_file.h"

#include "link/agreed_read.h"
#include "link/convert.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "logging/register_dump.h"
#include "logging/text_fields.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_io.h"

namespace hvn {

namespace {

// VerifyPauseMs separates each write from its read-back; WritesPerLine caps the writes of one line
// to one device.
constexpr int VerifyPauseMs = 100;
constexpr int WritesPerLine = 3;
// The accepted range covers both the signed and the unsigned reading of a 16-bit word.
constexpr qint64 LowestValue = -32768;
constexpr qint64 HighestValue = 65535;

// A whole number as the setting files write it; nothing else is taken.
std::optional<qint64> parseNumber(const QString &text) {
    QString t = text;
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    for (const char *prefix : {"0x", "0X", "$", "x", "X"}) {
        if (t.startsWith(QLatin1String(prefix))) {
            t.remove(0, static_cast<int>(qstrlen(prefix)));
            base = 16;
            break;
        }
    }
    if (t.isEmpty() || t.size() > 12)
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, base);
    // toLongLong takes its own sign and blanks; none may follow ours.
    if (!ok || t[0] == u'-' || t[0] == u'+' || t[0].isSpace())
        return std::nullopt;
    return negative ? -v : v;
}

// A reply counts only when it is a good ReadHoldingFn reply whose byte count (ResponseBuffer[2],
// the count byte of a Modbus read reply) covers at least one word.
bool matches(const Modbus &bus, const SettingLine &line) {
    if (!bus.ReplyOk(ReadHoldingFn) || bus.ResponseBuffer[2] < 2)
        return false;
    const std::uint16_t held = bus.Word(0);
    return line.BitCondition ? TestBitCondition(line.Target, held) == 1 : held == line.Target;
}

// The device holds the line: a first read that matches counts only when the read after it agrees; any
// other first read leaves the line to be written.
Agreement alreadyHeld(Modbus &bus, const SettingLine &line) {
    // StopAt ends the reading on the first troubled or non-matching reply, so only reads that
    // match and agree come back as Agreed; applyLine treats every other result apart from a
    // transport failure as "not held" and writes the line.
    AgreedRead read{static_cast<std::uint16_t>(line.Register), 1, ReadHoldingFn, 1};
    read.StopAt = [&line](const Modbus &b, bool troubled) { return troubled || !matches(b, line); };
    return ReadUntilAgreed(bus, read);
}

// Writes the line and reads it back. A read-back that holds the value ends the line; one that differs
// counts only when the read after it agrees, and without that agreement it is one without a reply. A
// write the device did not answer may not have reached it, and is sent again when the read-back differs.
ApplyOutcome writeLine(Modbus &bus, const SettingLine &line) {
    // Each pass writes once with WriteRegisterFn, so at most WritesPerLine (3) writes go to one
    // device for one line; a non-zero RequestOwn result is taken as a transport failure.
    for (int write = 1;; ++write) {
        if (bus.RequestOwn(static_cast<std::uint16_t>(line.Register), line.Target, WriteRegisterFn) != 0)
            return ApplyOutcome::TransportFailure;
        // Its echo (of the value a clipping device kept) or its exception: the device got the write.
        const bool answered = bus.ReplyOk(WriteRegisterFn) || bus.ExceptionReplied(WriteRegisterFn);
        appClock().sleepMs(VerifyPauseMs);
        AgreedRead read{static_cast<std::uint16_t>(line.Register), 1, ReadHoldingFn};
        // Here StopAt fires on the first good read that matches, so Stopped means the device holds
        // the value and the line is done.
        read.StopAt = [&line](const Modbus &b, bool troubled) { return !troubled && matches(b, line); };
        const Agreement readBack = ReadUntilAgreed(bus, read);
        if (readBack == Agreement::Stopped)
            return ApplyOutcome::Done;
        if (readBack == Agreement::TransportFailure)
            return ApplyOutcome::TransportFailure;
        if (readBack == Agreement::Unusable)
            return ApplyOutcome::LostOnLine;
        // Agreed here means two reads agreed on a value that does not match; when the write was
        // answered or the read was an exception the device kept it on purpose and the line is
        // Rejected. Otherwise the write may never have arrived, and it is sent again until the
        // third write.
        if (readBack == Agreement::Agreed && (answered || bus.ExceptionReplied(ReadHoldingFn)))
            return ApplyOutcome::Rejected;
        if (write == WritesPerLine)
            return ApplyOutcome::LostOnLine;
    }
}

ApplyOutcome applyLine(Modbus &bus, const SettingLine &line) {
    const Agreement held = alreadyHeld(bus, line);
    if (held == Agreement::TransportFailure)
        return ApplyOutcome::TransportFailure;
    if (held == Agreement::Agreed)
        return ApplyOutcome::Done;
    return writeLine(bus, line);
}

} // namespace

// The lambda returns true to go on and false to stop; lines with fewer than three fields or
// without a register are skipped without a word, and the first illegal value stops the read with
// its name recorded.
SettingFile ReadSettingFile(const QString &path) {
    SettingFile file;
    QString reason;
    const auto take = [&file](const QString &text, int number) {
        const QStringList f = SplitCsvFields(text);
        if (f.size() < 3)
            return true;
        const int reg = RegisterOf(f[1]);
        if (reg == 0)
            return true;
        SettingLine line{f[0], reg, 0, false, number};
        QString value = f[2];
        // Only the first character is replaced, so "bx0004" becomes "0x0004", reads as 4 and marks
        // a bit condition, while "b1010" becomes "01010" and reads as decimal 1010.
        if (value.startsWith(u'b') || value.startsWith(u'B')) {
            line.BitCondition = true;
            value[0] = u'0';
        }
        const std::optional<qint64> v = parseNumber(value);
        if (!v || *v < LowestValue || *v > HighestValue) {
            file.IllegalName = line.Name;
            return false;
        }
        // Both forms of a word give the same target: -1 and 65535 both give 0xFFFF.
        line.Target = static_cast<std::uint16_t>(*v & 0xFFFF);
        file.Lines.push_back(line);
        return true;
    };
    // ForEachTextLine reports success when take stopped it, so IllegalName survives that case; on
    // a real read failure it is reset so that only Unreadable is reported.
    if (!ForEachTextLine(path, SettingFileLimit, take, reason)) {
        file.IllegalName.reset();
        file.Unreadable = reason;
    }
    // Either problem empties Lines, so a refused file never applies a part of itself.
    if (file.IllegalName || file.Unreadable)
        file.Lines.clear();
    return file;
}

QString IllegalValueMessage(const QString &name, const QString &path) {
    return QStringLiteral("Value of \u201C") + name +
           QStringLiteral("\u201D is illegal , Please check upload excel file at \u201C") + path +
           QStringLiteral("\u201D, follow the setting range to correct the value.");
}

// Lines are applied line by line, each to every device before the next. applyOne returns 1 on
// anything but Done, which makes eachDevice stop; stoppedId takes bus.CurrentSlaveId except on a
// transport failure. With no lines the result is Done and stopped is left untouched.
ApplyOutcome ApplySettingLines(Modbus &bus, const EachDevice &eachDevice,
                               const std::vector<SettingLine> &lines, SettingLine &stopped, int &stoppedId) {
    ApplyOutcome outcome = ApplyOutcome::Done;
    for (const SettingLine &line : lines) {
        auto applyOne = [&] {
            outcome = applyLine(bus, line);
            if (outcome == ApplyOutcome::Done)
                return 0;
            if (outcome != ApplyOutcome::TransportFailure)
                stoppedId = bus.CurrentSlaveId;
            return 1;
        };
        if (eachDevice(applyOne) == 1) {
            stopped = line;
            return outcome;
        }
    }
    return outcome;
}

// Checks run in this order: unreadable, then illegal, then empty. Since ReadSettingFile empties
// Lines for either problem, the empty check is reached only by files without an applicable line.
ApplyOutcome ApplySettingFile(Modbus &bus, const EachDevice &eachDevice, const QString &path) {
    const SettingFile file = ReadSettingFile(path);
    if (file.Unreadable) {
        dialogs().message(UnableToRead(path, *file.Unreadable));
        return ApplyOutcome::Unreadable;
    }
    if (file.IllegalName) {
        dialogs().message(IllegalValueMessage(*file.IllegalName, path));
        return ApplyOutcome::Rejected;
    }
    if (file.Lines.empty()) {
        dialogs().message(QStringLiteral("No applicable line in ") + path +
                          QStringLiteral(": nothing written"));
        return ApplyOutcome::NothingApplicable;
    }
    SettingLine stopped;
    int stoppedId = 0;
    const ApplyOutcome outcome = ApplySettingLines(bus, eachDevice, file.Lines, stopped, stoppedId);
    // A refusal on the device is reported with the same message as an illegal value, naming the
    // line it stopped at.
    if (outcome == ApplyOutcome::Rejected)
        dialogs().message(IllegalValueMessage(stopped.Name, path));
    else if (outcome == ApplyOutcome::LostOnLine)
        dialogs().message(
            QStringLiteral("COMM Error - ID %1, line %2").arg(stoppedId).arg(stopped.LineNumber));
    else if (outcome == ApplyOutcome::TransportFailure)
        dialogs().message(QStringLiteral("COMM Error"));
    else
        dialogs().message(QStringLiteral("Done"));
    return outcome;
}

} // namespace hvn
