/*
 * Exports a device's quarter-hour values day by day. For each day it writes the day index to the
 * selector register, reads the day's values until two reads agree, and writes a date line and one
 * line per quarter through a whole-file writer. The writer replaces the target only on commit, so
 * every early return (transport loss, reads that never agree, no day read) leaves the earlier file
 * as it was. tryRequest and readDay return small integer codes, which ExportQuarterLog turns into
 * the outcome and the count of error days.
 */
#include "logging/quarter_log.h"

#include "link/agreed_read.h"
#include "link/files.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/csv.h"
#include "platform/file_io.h"

#include <QStringList>

namespace hvn {

namespace {

constexpr std::uint16_t DaySelectorRegister = 808;
constexpr std::uint16_t QuarterValuesRegister = 2160;
// The number of tries for each request, used for both the selector write and the agreed read.
constexpr int Attempts = 5;
constexpr int RetryPauseMs = 200;
// Day k of the export is dated k days before t.
constexpr std::time_t SecondsPerDay = 86400;

// gmtime_r, so file names and date lines use the UTC date, not the local one.
std::tm utcDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Up to five tries of one request until accepted; -1 on a transport failure, else 1 when accepted. A
// request never accepted leaves its cause in cause.
int tryRequest(Modbus &bus, std::uint16_t address, std::uint16_t value, std::uint8_t fn,
               bool (*accepted)(const Modbus &), QString &cause) {
    // A transport failure returns at once, without another try. Pauses come only between tries:
    // five tries pause four times, at most 800 ms.
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        if (bus.Request(address, value, fn) != 0)
            return -1;
        if (accepted(bus))
            return 1;
        if (attempt < Attempts)
            appClock().sleepMs(RetryPauseMs);
    }
    // The cause is taken from the last reply only.
    cause =
        bus.ExceptionReplied(fn)
            ? QStringLiteral("register %1 refused with exception %2").arg(address).arg(bus.ResponseBuffer[2])
            : QStringLiteral("no usable reply to register %1").arg(address);
    return 0;
}

bool selectorTaken(const Modbus &bus) {
    return bus.WriteEchoed();
}

bool dayRead(const Modbus &bus) {
    // Accepted only when the reply carries exactly 192 bytes, two per quarter; a shorter reply
    // counts as not read.
    return bus.ReplyOk(ReadInputFn) && bus.ResponseBuffer[2] == 2 * QuartersPerDay;
}

// The day's values, read until two reads in a row agree, within the tries: 1 when they agreed, 0 when no
// usable read came, -2 when the reads kept disagreeing (cause says why), -1 on a transport failure.
int readDay(Modbus &bus, QString &cause) {
    AgreedRead read{QuarterValuesRegister, QuartersPerDay, ReadInputFn, Attempts};
    // The first request goes out at once. A later one pauses first only if the previous reply was
    // unusable, so good reads being compared follow each other without delay.
    read.Request = [&bus, sent = false](std::uint16_t address, std::uint16_t count, std::uint8_t fn) mutable {
        if (sent && !dayRead(bus))
            appClock().sleepMs(RetryPauseMs);
        sent = true;
        return bus.Request(address, count, fn);
    };
    const Agreement agreement = ReadUntilAgreed(bus, read);
    if (agreement == Agreement::TransportFailure)
        return -1;
    // Agreed alone is not enough: the last reply must also be a good read.
    if (agreement == Agreement::Agreed && bus.ReplyOk(ReadInputFn))
        return 1;
    if (agreement == Agreement::Disagreed) {
        cause = QStringLiteral("no two reads of register %1 in a row agreed").arg(QuarterValuesRegister);
        return -2;
    }
    if (bus.ExceptionReplied(ReadInputFn))
        cause = QStringLiteral("register %1 refused with exception %2")
                    .arg(QuarterValuesRegister)
                    .arg(bus.ResponseBuffer[2]);
    else
        cause = QStringLiteral("no usable reply to register %1").arg(QuarterValuesRegister);
    return 0;
}

// When read is false, the bus is not looked at and every quarter gets "Error", so a failed day
// still has 96 rows. A blank line ends each day's block.
QByteArray dayLines(const Modbus &bus, bool read) {
    QByteArray lines;
    for (int i = 0; i < QuartersPerDay; ++i) {
        const QString value = read ? QString::number(bus.Word(i)) : QStringLiteral("Error");
        lines += CsvLine({QStringLiteral("Quarter") + QString::number(i), value});
    }
    return lines + "\r\n";
}

} // namespace

QString QuarterLogFileName(const QString &programDir, int slaveId, std::time_t t) {
    const QString folder = programDir + QStringLiteral("/DataLog");
    EnsureFolder(folder);
    const std::tm d = utcDate(t);
    // Month and day are zero-padded: slave 3 on 5 March gives "Quarter Log ID3_0305.csv".
    return folder + QStringLiteral("/Quarter Log ID%1_%2%3.csv")
                        .arg(slaveId)
                        .arg(d.tm_mon + 1, 2, 10, QLatin1Char('0'))
                        .arg(d.tm_mday, 2, 10, QLatin1Char('0'));
}

QString QuarterDateLine(std::time_t t) {
    const std::tm d = utcDate(t);
    return QStringLiteral("%1/%2/%3").arg(d.tm_year + 1900).arg(d.tm_mon + 1).arg(d.tm_mday);
}

QuarterExport ExportQuarterLog(const QString &programDir, Modbus &bus, std::time_t t,
                               const std::function<void(int day)> &onDay) {
    QuarterExport result;
    result.Path = QuarterLogFileName(programDir, bus.CurrentSlaveId, t);
    WholeFileWriter file(result.Path, AtALink::Replace);
    const auto fileFailure = [&result, &file] {
        result.Result = QuarterExport::FileFailure;
        result.Failure = file.failure();
        return result;
    };
    if (!file.ok())
        return fileFailure();
    QStringList causes;
    for (int k = 0; k < QuarterLogDays; ++k) {
        if (onDay)
            onDay(k + 1);
        // The date line is written before the day is read, so an Error day still carries its date.
        file.write(CsvLine({QuarterDateLine(t - k * SecondsPerDay)}));
        QString cause;
        // The selector is given k, the same index that dated the line above.
        int taken = tryRequest(bus, DaySelectorRegister, static_cast<std::uint16_t>(k), WriteRegisterFn,
                               selectorTaken, cause);
        if (taken == 1)
            taken = readDay(bus, cause);
        // Values the reads could not agree on may be another day's: the export ends here, the earlier
        // file kept.
        if (taken == -2) {
            result.Result = QuarterExport::NotAgreed;
            result.Cause = QStringLiteral("day %1 of %2: ").arg(k + 1).arg(QuarterLogDays) + cause;
            return result;
        }
        if (taken < 0) {
            result.Result = QuarterExport::TransportFailure;
            return result;
        }
        // Each distinct cause is kept once, in the order it was first met.
        if (taken == 0 && !causes.contains(cause))
            causes << cause;
        // Any day not read counts, so 32 error days means no day was read.
        result.ErrorDays += taken == 1 ? 0 : 1;
        file.write(dayLines(bus, taken == 1));
    }
    // A file of "Error" rows alone would replace good data with nothing: the uncommitted file goes.
    if (result.ErrorDays == QuarterLogDays) {
        result.Result = QuarterExport::NothingRead;
        result.Cause = causes.join(QStringLiteral("; "));
        return result;
    }
    // Commit replaces the target; a failure here is reported the same way as a failure to open.
    if (!file.commit())
        return fileFailure();
    return result;
}

} // namespace hvn
