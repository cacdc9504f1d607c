#include "logging/data_log_name.h"

#include "link/files.h"

#include <QFile>
#include <sys/stat.h>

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
        // Anything standing at the name takes it, a link to nowhere too; a name that cannot be looked at
        // is tried, and the file's creation says why it fails.
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return path;
    }
    return std::nullopt;
}

} // namespace hvn
