#pragma once
// The quarter-hour energy export: 32 days of 96 values each, read behind the day selector 808, into
// DataLog/Quarter Log ID<n>_MMDD.csv (UTC dates), written under a temporary name and renamed at the end.
#include <QString>
#include <ctime>
#include <functional>

namespace hvn {

class Modbus;

constexpr int QuarterLogDays = 32;
constexpr int QuartersPerDay = 96;

// The file of the export at t (its UTC date); the folder DataLog is made when missing.
QString QuarterLogFileName(const QString &programDir, int slaveId, std::time_t t);
// year/month/day of t's UTC date, without leading zeros.
QString QuarterDateLine(std::time_t t);

struct QuarterExport {
    enum Outcome { Done, FileFailure, TransportFailure, NothingRead, NotAgreed } Result = Done;
    QString Path;
    int ErrorDays = 0; // days whose selector write or read was never accepted
    QString Failure;   // the message of a file failure
    QString Cause;     // why no day was read, each cause once; or the day whose reads never agreed
};

// Exports the selected device's days at t. A file that cannot be written (or is no regular file) is found
// before the first transaction; a transport failure, a day whose reads never agreed, or no day read, leaves
// an earlier export of that name as it was (and makes none where there was none).
// onDay hears the number (1 to 32) of each day as its reading starts.
QuarterExport ExportQuarterLog(const QString &programDir, Modbus &bus, std::time_t t,
                               const std::function<void(int day)> &onDay = {});

} // namespace hvn
