#pragma once
// The upgrade log as the page keeps it (lines with their colour), saved after every run as rich text in
// the folder UpgradeLog beside the program, one numbered file per run and day.
#include "link/line_sink.h"

#include <QByteArray>
#include <QString>
#include <ctime>
#include <vector>

class QTextEdit;

namespace hvn {

struct UpgradeLogLine {
    QString Text;
    bool Red = false;
};

// Rich text: one paragraph per line, red lines red, the rest black.
QByteArray UpgradeLogRtf(const std::vector<UpgradeLogLine> &lines);

// "Log" + the local date as yyyyMMdd + "_" + the first n from 1 to 999 without a file + ".txt"; empty when
// all 999 are taken.
QString FreeUpgradeLogName(const QString &folder, std::time_t now);

struct SavedLog {
    // 0 saved, 1 not saved (Error says why).
    int Result = 1;
    QString Path;
    QString Error;
};
SavedLog SaveUpgradeLogFile(const QString &programDir, std::time_t now,
                            const std::vector<UpgradeLogLine> &lines);

// Seconds from one time of day to a later one, across midnight when the end reads earlier.
int TotalRunSeconds(std::time_t start, std::time_t end);
// "h:m:s" of the local time, each a plain decimal.
QString ClockText(std::time_t t);

// List_UpgradeEvent: a rich-edit box that also keeps its lines for the log file. Never cleared by itself.
class UpgradeLogBox : public LineSink {
public:
    explicit UpgradeLogBox(QTextEdit *box = nullptr) : Box(box) {}
    void addLine(const QString &text) override { add(text, false); }
    void addRedLine(const QString &text) override { add(text, true); }
    const std::vector<UpgradeLogLine> &lines() const { return Lines; }
    QTextEdit *box() const { return Box; }

private:
    void add(const QString &text, bool red);
    QTextEdit *Box;
    std::vector<UpgradeLogLine> Lines;
};

} // namespace hvn
