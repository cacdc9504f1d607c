#pragma once
// The program's log boxes (read-only rich-text boxes) as line sinks. Lines are only ever added at the end
// as plain text in the box's text colour (or red); each added line asks the box to scroll to its bottom,
// which happens when window events next run.
#include "link/line_sink.h"

#include <QString>

class QTextEdit;

namespace hvn {

class LogBox : public LineSink {
public:
    // The communication log empties itself before a line that would follow more than 5000.
    enum class Limit { None, ClearPast5000Lines };
    explicit LogBox(QTextEdit *box, Limit limit = Limit::None) : Box(box), LineLimit(limit) {}

    void addLine(const QString &text) override;
    void addRedLine(const QString &text) override;

private:
    void add(const QString &text, bool red);
    QTextEdit *Box;
    Limit LineLimit;
};

// The communication log's rule: empties a box that holds more than 5000 lines, then adds the line; no
// event processing. 1 when there is no box to write to, else 0.
int AppendLogLine(QTextEdit *box, const QString &text);

// Lines a box holds (an empty box holds none).
int LogLineCount(const QTextEdit *box);

} // namespace hvn
