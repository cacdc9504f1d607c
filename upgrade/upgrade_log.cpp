/*
 * Builds and saves the upgrade log. UpgradeLogBox::add keeps each line with its colour and, when a
 * text box is attached, also appends it to the box. SaveUpgradeLogFile later turns the kept lines
 * into RTF through UpgradeLogRtf and writes them to a new name from FreeUpgradeLogName in the
 * UpgradeLog folder. TotalRunSeconds and ClockText read times as local time of day.
 */
#include "upgrade/upgrade_log.h"

#include "platform/log_scroll.h"

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace hvn {

namespace {

constexpr int LastLogNumber = 999;
constexpr int SecondsPerDay = 86400;

// localtime_r fills a tm owned by the caller instead of shared static storage.
std::tm localTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

int secondOfDay(std::time_t t) {
    const std::tm tm = localTime(t);
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// Control words, braces and backslashes escaped; everything above 7 bits as a Unicode escape.
QByteArray rtfText(const QString &text) {
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0x80) {
            out += "\\u" + QByteArray::number(static_cast<std::int16_t>(u)) + '?';
        }
    }
    return out;
}

} // namespace

QByteArray UpgradeLogRtf(const std::vector<UpgradeLogLine> &lines) {
    // Colour table entry 0 is the automatic colour, 1 is black and 2 is red, matching \cf1 and
    // \cf2. \fs16 counts half-points, so the text is 8 point.
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}"
                     "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\n"
                     "\\f0\\fs16\n";
    for (const UpgradeLogLine &line : lines)
        rtf += (line.Red ? "\\cf2 " : "\\cf1 ") + rtfText(line.Text) + "\\par\n";
    rtf += "}\n";
    return rtf;
}

QString FreeUpgradeLogName(const QString &folder, std::time_t now) {
    const std::tm tm = localTime(now);
    // tm_year counts from 1900 and tm_mon from 0. Month and day are zero-padded to two digits.
    const QString base = folder + QStringLiteral("/Log%1%2%3")
                                      .arg(tm.tm_year + 1900)
                                      .arg(tm.tm_mon + 1, 2, 10, QLatin1Char('0'))
                                      .arg(tm.tm_mday, 2, 10, QLatin1Char('0'));
    // The first free number wins, so the number of a deleted earlier file is used again.
    for (int n = 1; n <= LastLogNumber; ++n) {
        const QString name = base + QStringLiteral("_%1.txt").arg(n);
        if (!QFile::exists(name))
            return name;
    }
    return QString();
}

SavedLog SaveUpgradeLogFile(const QString &programDir, std::time_t now,
                            const std::vector<UpgradeLogLine> &lines) {
    SavedLog saved;
    const QString folder = QDir(programDir).filePath(QStringLiteral("UpgradeLog"));
    // A folder that cannot be made shows up as the open error below.
    QDir().mkpath(folder);
    saved.Path = FreeUpgradeLogName(folder, now);
    if (saved.Path.isEmpty()) {
        saved.Error = QStringLiteral("all 999 log names of the day are taken");
        return saved;
    }
    QFile file(saved.Path);
    // New only: a name that appeared meanwhile is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        saved.Error = file.errorString();
        return saved;
    }
    const QByteArray rtf = UpgradeLogRtf(lines);
    // A short write or a failed flush removes the partial file. Path still holds the name, so
    // callers go by Result.
    if (file.write(rtf) != rtf.size() || !file.flush()) {
        saved.Error = file.errorString();
        file.close();
        file.remove();
        return saved;
    }
    saved.Result = 0;
    return saved;
}

int TotalRunSeconds(std::time_t start, std::time_t end) {
    // Only the time of day counts. A start at 23:59:50 and an end at 00:00:10 give -86380 + 86400
    // = 20, so a run of a day or more is read modulo one day.
    const int total = secondOfDay(end) - secondOfDay(start);
    return total < 0 ? total + SecondsPerDay : total;
}

QString ClockText(std::time_t t) {
    const std::tm tm = localTime(t);
    // Fields are not padded, so 9:05:03 shows as "9:5:3".
    return QStringLiteral("%1:%2:%3").arg(tm.tm_hour).arg(tm.tm_min).arg(tm.tm_sec);
}

void UpgradeLogBox::add(const QString &text, bool red) {
    Lines.push_back({text, red});
    if (!Box)
        return;
    // Inserted as plain text: device bytes never turn into markup.
    QTextCursor cursor(Box->document());
    cursor.movePosition(QTextCursor::End);
    // Lines already holds this line, so > 1 adds a new paragraph before the second and later lines
    // only, and the box starts with no empty first paragraph.
    if (Lines.size() > 1)
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(red ? QColor(Qt::red) : QColor(Qt::black));
    cursor.insertText(text, format);
    ScrollToBottomSoon(Box);
}

} // namespace hvn
