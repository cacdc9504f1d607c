#pragma once
// The columns of the data log: one group per group panel, its header names and its value labels.
#include <QString>
#include <ctime>
#include <optional>
#include <vector>

namespace hvn {

struct LogHeader {
    QString Text;
    QString FromWidget; // when set, the header is that label's or edit's current text
};

struct LogValue {
    QString Label;
    bool Whole = false; // else only the text before the first blank or CR
};

struct LogGroup {
    QString Panel;
    std::vector<LogHeader> Headers;
    std::vector<LogValue> Values;
};

// Every group, in column order.
const std::vector<LogGroup> &DataLogColumns();

// The text before its first blank or CR (a unit behind a blank is dropped).
QString FirstWord(const QString &text);

constexpr int DataLogFileNumbers = 998;

// DataLog/<year>.<month>.<day>_<NNN>.csv in the program's folder for the local date of t, with the first
// number from 001 to 998 whose name is free (the folder is made when missing); none when all are taken.
std::optional<QString> MakeDataLogFileName(const QString &programDir, std::time_t t);

// The local time of t as hours:minutes:seconds without leading zeros.
QString DataLogTime(std::time_t t);

// The row timer's interval for the answer to the "Period" prompt (seconds, fractions allowed): at least
// 1 ms, else 2000 ms, and at most 2147483647 ms.
int DataLogIntervalMs(const QString &answer);

} // namespace hvn
