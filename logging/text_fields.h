#pragma once
// The fields of one line of the register list and of a setting file, and the lines of such a file.
#include <QString>
#include <QStringList>

namespace hvn {

// Commas and blanks (any character up to code 32) part the fields; a field opened by a double quote runs
// to the next single one ("" inside stands for one) and keeps commas and blanks. A comma that is the very
// last character adds one empty field; a line of blanks gives none.
QStringList SplitCsvFields(const QString &line);

// Every line of a UTF-8 text file, whole and without its line end. False when it cannot be read.
bool ReadTextLines(const QString &path, QStringList &lines);

// A field of a dump, quoted when the splitter would otherwise part or change it (a blank, a tab, a comma
// or a double quote inside), so that every dump reads back as it was written.
QString DumpField(const QString &text);

} // namespace hvn
