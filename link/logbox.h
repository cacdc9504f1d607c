#pragma once
// Lines into the program's log boxes (read-only rich-text boxes). Lines are only ever added at the end
// as plain text in the box's text colour; each added line asks the box to scroll to its bottom, which
// happens when window events next run.
#include <QString>
#include <cstdint>

class QTextEdit;

namespace hvn {

// Empties a box that holds more than 5000 lines, then adds the line; no event processing.
// 1 when there is no box to write to, else 0.
int AppendLogLine(QTextEdit *box, const QString &text);
// Adds the line (no line limit) and lets pending window events run.
int LogLine(QTextEdit *box, const QString &text);
// As LogLine, the line in red.
int LogLineRed(QTextEdit *box, const QString &text);
// Transmitted upgrade frames are not dumped: logs nothing.
int LogTxBytes(QTextEdit *box, const std::uint8_t *bytes, int count);
// "   Rx: " and each byte as two upper-case hex digits and a blank, as LogLine; 1 without logging for
// more than 4096 bytes (or a negative count).
int LogRxBytes(QTextEdit *box, const std::uint8_t *bytes, int count);

// Lines a box holds (an empty box holds none).
int LogLineCount(const QTextEdit *box);

} // namespace hvn
