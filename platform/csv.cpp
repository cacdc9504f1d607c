/*
 * Turns fields into CSV rows: CsvField quotes a field only when it must, CsvLine joins fields with
 * commas, adds CRLF and encodes UTF-8, and WriteCsvLine hands that row to one write call.
 */
#include "platform/csv.h"

#include <QIODevice>

namespace hvn {

QString CsvField(const QString &text) {
    const bool quote =
        text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!quote)
        return text;
    QString doubled = text;
    // Example: a"b becomes "a""b".
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QByteArray CsvLine(const QStringList &fields) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += CsvField(fields[i]);
    }
    return line.toUtf8() + "\r\n";
}

bool WriteCsvLine(QIODevice &out, const QStringList &fields) {
    const QByteArray bytes = CsvLine(fields);
    return out.write(bytes) == bytes.size();
}

} // namespace hvn
