#include "logging/text_fields.h"

#include <QFile>

namespace hvn {

namespace {

bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

qsizetype skipBlanks(const QString &s, qsizetype i) {
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

// The quoted field starting at s[i] (the opening quote); i ends behind the closing quote.
QString quotedField(const QString &s, qsizetype &i) {
    QString field;
    ++i;
    while (i < s.size()) {
        if (s[i] != u'"') {
            field += s[i++];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
        }
        ++i;
        break;
    }
    return field;
}

QString plainField(const QString &s, qsizetype &i) {
    const qsizetype start = i;
    while (i < s.size() && !isBlank(s[i]) && s[i] != u',')
        ++i;
    return s.mid(start, i - start);
}

} // namespace

QStringList SplitCsvFields(const QString &line) {
    QStringList fields;
    qsizetype i = skipBlanks(line, 0);
    if (i >= line.size())
        return fields;
    for (;;) {
        fields << (line[i] == u'"' ? quotedField(line, i) : plainField(line, i));
        i = skipBlanks(line, i);
        if (i >= line.size())
            return fields;
        if (line[i] != u',')
            continue;
        if (i == line.size() - 1) {
            fields << QString();
            return fields;
        }
        i = skipBlanks(line, i + 1);
        if (i >= line.size())
            return fields;
    }
}

bool ReadTextLines(const QString &path, QStringList &lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return true;
}

QString DumpField(const QString &text) {
    bool quote = false;
    for (QChar c : text)
        quote = quote || isBlank(c) || c == u',' || c == u'"';
    if (!quote)
        return text;
    QString doubled = text;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

} // namespace hvn
