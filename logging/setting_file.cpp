#include "logging/setting_file.h"

#include "link/convert.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "logging/register_dump.h"
#include "logging/text_fields.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_io.h"

#include <map>

namespace hvn {

namespace {

constexpr int VerifyPauseMs = 100;
constexpr int WritesPerLine = 3;
// How long after a request ended without a usable reply of its own that reply may still come.
constexpr qint64 DoubtMs = 3000;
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

bool matches(const Modbus &bus, const SettingLine &line) {
    if (!bus.ReplyOk(ReadHoldingFn) || bus.ResponseBuffer[2] < 2)
        return false;
    const std::uint16_t held = bus.Word(0);
    return line.BitCondition ? TestBitCondition(line.Target, held) == 1 : held == line.Target;
}

// The requests of one run. A request that got no usable reply of its own, or whose reply its confirmation
// dropped, can still be answered late, and that late reply can look like a later read's own: for a while
// the device's reads that would skip a line or blame a value are not trusted alone.
class RunRequests {
public:
    explicit RunRequests(Modbus &bus) : Bus(bus) {}

    // Sent again while its confirmation drops the reply taken: 0, or 1 on a transport failure.
    int own(std::uint16_t address, std::uint16_t value, std::uint8_t function) {
        for (;;) {
            if (once(address, value, function) != 0)
                return 1;
            if (!Bus.DroppedByConfirmation)
                return 0;
        }
    }

    int once(std::uint16_t address, std::uint16_t value, std::uint8_t function) {
        if (Bus.Request(address, value, function) != 0)
            return 1;
        LastTroubled = Bus.DroppedByConfirmation || !Bus.ReplyUsable();
        if (LastTroubled)
            TroubleEndMs[Bus.CurrentSlaveId] = appClock().nowMs();
        return 0;
    }

    // The last request got no usable reply of its own.
    bool lastTroubled() const { return LastTroubled; }

    // A request of the selected device ended without a usable reply of its own within DoubtMs.
    bool inDoubt() const {
        const auto it = TroubleEndMs.find(Bus.CurrentSlaveId);
        return it != TroubleEndMs.end() && appClock().nowMs() - it->second <= DoubtMs;
    }

    OwnRequest sender() {
        return [this](std::uint16_t address, std::uint16_t value, std::uint8_t function) {
            return own(address, value, function);
        };
    }

private:
    Modbus &Bus;
    std::map<std::uint8_t, qint64> TroubleEndMs;
    bool LastTroubled = false;
};

enum class Reading { Holds, Differs, Unsure, TransportFailure };

// A read sent once more while the last one may have taken an earlier request's late reply: only an answer
// without trouble of its own tells what the device holds.
Reading readAgain(RunRequests &requests, const Modbus &bus, const SettingLine &line) {
    if (requests.once(static_cast<std::uint16_t>(line.Register), 1, ReadHoldingFn) != 0)
        return Reading::TransportFailure;
    if (requests.lastTroubled())
        return Reading::Unsure;
    return matches(bus, line) ? Reading::Holds : Reading::Differs;
}

// The device holds the line as its own answer says; a read that matches is read again while in doubt.
std::optional<ApplyOutcome> alreadyHeld(RunRequests &requests, const Modbus &bus, const SettingLine &line) {
    if (requests.own(static_cast<std::uint16_t>(line.Register), 1, ReadHoldingFn) != 0)
        return ApplyOutcome::TransportFailure;
    if (!matches(bus, line))
        return std::nullopt;
    if (!requests.inDoubt())
        return ApplyOutcome::Done;
    const Reading again = readAgain(requests, bus, line);
    if (again == Reading::TransportFailure)
        return ApplyOutcome::TransportFailure;
    if (again == Reading::Holds)
        return ApplyOutcome::Done;
    return std::nullopt;
}

// Where a read-back without a value stops the file: the device's refusal, or no usable reply of its own.
ApplyOutcome stopWithout(ReadOutcome read) {
    if (read == ReadOutcome::Refused)
        return ApplyOutcome::Rejected;
    return read == ReadOutcome::Unusable ? ApplyOutcome::LostOnLine : ApplyOutcome::TransportFailure;
}

// Writes the line and reads it back. Only the device's own answer to the read-back tells of the value: one
// that differs is read again while in doubt. A write the device did not answer may not have reached it,
// and is sent again when the read-back differs.
ApplyOutcome writeLine(RunRequests &requests, Modbus &bus, const SettingLine &line) {
    for (int write = 1;; ++write) {
        if (requests.own(static_cast<std::uint16_t>(line.Register), line.Target, WriteRegisterFn) != 0)
            return ApplyOutcome::TransportFailure;
        // Its echo (of the value a clipping device kept) or its exception: the device got the write.
        const bool answered = bus.ReplyOk(WriteRegisterFn) || bus.ExceptionReplied(WriteRegisterFn);
        appClock().sleepMs(VerifyPauseMs);
        const ReadOutcome read = ReadRegisterTries(bus, line.Register, requests.sender());
        if (read != ReadOutcome::Value)
            return stopWithout(read);
        Reading reading = matches(bus, line) ? Reading::Holds : Reading::Differs;
        if (reading == Reading::Differs && requests.inDoubt())
            reading = readAgain(requests, bus, line);
        if (reading == Reading::Holds)
            return ApplyOutcome::Done;
        if (reading == Reading::TransportFailure)
            return ApplyOutcome::TransportFailure;
        if (reading == Reading::Differs && answered)
            return ApplyOutcome::Rejected;
        if (write == WritesPerLine)
            return ApplyOutcome::LostOnLine;
    }
}

ApplyOutcome applyLine(RunRequests &requests, Modbus &bus, const SettingLine &line) {
    if (const std::optional<ApplyOutcome> held = alreadyHeld(requests, bus, line))
        return *held;
    return writeLine(requests, bus, line);
}

} // namespace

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
        if (value.startsWith(u'b') || value.startsWith(u'B')) {
            line.BitCondition = true;
            value[0] = u'0';
        }
        const std::optional<qint64> v = parseNumber(value);
        if (!v || *v < LowestValue || *v > HighestValue) {
            file.IllegalName = line.Name;
            return false;
        }
        line.Target = static_cast<std::uint16_t>(*v & 0xFFFF);
        file.Lines.push_back(line);
        return true;
    };
    if (!ForEachTextLine(path, SettingFileLimit, take, reason)) {
        file.IllegalName.reset();
        file.Unreadable = reason;
    }
    if (file.IllegalName || file.Unreadable)
        file.Lines.clear();
    return file;
}

QString IllegalValueMessage(const QString &name, const QString &path) {
    return QStringLiteral("Value of \u201C") + name +
           QStringLiteral("\u201D is illegal , Please check upload excel file at \u201C") + path +
           QStringLiteral("\u201D, follow the setting range to correct the value.");
}

ApplyOutcome ApplySettingLines(Modbus &bus, const EachDevice &eachDevice,
                               const std::vector<SettingLine> &lines, SettingLine &stopped, int &stoppedId) {
    ApplyOutcome outcome = ApplyOutcome::Done;
    RunRequests requests(bus);
    for (const SettingLine &line : lines) {
        auto applyOne = [&] {
            outcome = applyLine(requests, bus, line);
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
