#pragma once
// The name of a new data-log file.
#include <QString>
#include <ctime>
#include <optional>

namespace hvn {

constexpr int DataLogFileNumbers = 998;

// DataLog/<year>.<month>.<day>_<NNN>.csv in the program's folder for the local date of t, with the first
// number from 001 to 998 at whose name nothing stands (the folder is made when missing); none when all are
// taken.
std::optional<QString> MakeDataLogFileName(const QString &programDir, std::time_t t);

} // namespace hvn
