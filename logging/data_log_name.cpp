#include "logging/data_log_name.h"

#include "link/files.h"

#include <QFileInfo>

namespace hvn {

std::optional<QString> MakeDataLogFileName(const QString &programDir, std::time_t t) {
    const QString folder = programDir + QStringLiteral("/DataLog");
    EnsureFolder(folder);
    std::tm d{};
    localtime_r(&t, &d);
    const QString stem =
        folder + QStringLiteral("/%1.%2.%3_").arg(d.tm_year + 1900).arg(d.tm_mon + 1).arg(d.tm_mday);
    for (int n = 1; n <= DataLogFileNumbers; ++n) {
        const QString path = stem + QStringLiteral("%1.csv").arg(n, 3, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

} // namespace hvn
