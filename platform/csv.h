#pragma once
// Lines of the CSV files the program writes: UTF-8, CRLF line ends, fields parted by commas. A field is
// quoted only when it holds a comma, a double quote, CR or LF, with its double quotes doubled, so device
// text can never break a row.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace hvn {

QString CsvField(const QString &text);
// The fields of one row with its CRLF, as UTF-8 bytes.
QByteArray CsvLine(const QStringList &fields);
// Writes one row; false unless every byte was written.
bool WriteCsvLine(QIODevice &out, const QStringList &fields);

} // namespace hvn
