#pragma once
// The fields of one line of the register list and of a setting file, and the lines of such a file.
#include <QString>
#include <QStringList>
#include <functional>

namespace hvn {

// Commas and blanks (any character up to code 32) part the fields; a field opened by a double quote runs
// to the next single one ("" inside stands for one) and keeps commas and blanks. A comma that is the very
// last character adds one empty field; a line of blanks gives none.
QStringList SplitCsvFields(const QString &line);

// Reads a text file line by line with bounded memory, handing each line (whole, without its line end,
// numbered from 1) to take; take returns false to stop. CR, LF and CRLF end a line. A file starting with a
// UTF-16 byte-order mark is UTF-16, anything else UTF-8 (a UTF-8 mark is skipped). False with the reason
// when the file is not a regular file within limit bytes, cannot be read, or holds a NUL character.
bool ForEachTextLine(const QString &path, qint64 limit, const std::function<bool(const QString &, int)> &take,
                     QString &reason);
// Every line of such a file.
bool ReadTextLines(const QString &path, qint64 limit, QStringList &lines, QString &reason);

// A field of a dump, quoted when the splitter would otherwise part or change it (a blank, a tab, a comma
// or a double quote inside), so that every dump reads back as it was written.
QString DumpField(const QString &text);

} // namespace hvn
