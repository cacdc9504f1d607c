#pragma once
// The columns of the data log: one group per group panel, its header names and its value labels.
#include <QString>
#include <ctime>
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

// The local time of t as hours:minutes:seconds without leading zeros.
QString DataLogTime(std::time_t t);

// The row timer's interval for the answer to the "Period" prompt (seconds, fractions allowed): at least
// 1 ms, else 2000 ms, and at most 2147483647 ms.
int DataLogIntervalMs(const QString &answer);

} // namespace hvn
