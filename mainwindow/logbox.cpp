/*
 * Appends lines at the end of a text box through a QTextCursor, with the optional 5000-line clear
 * checked before each addition.
 */
#include "mainwindow/logbox.h"

#include "platform/log_scroll.h"

#include <QColor>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace hvn {

namespace {

constexpr int MaxLinesBeforeClear = 5000;

} // namespace

void LogBox::addLine(const QString &text) {
    add(text, false);
}

void LogBox::addRedLine(const QString &text) {
    add(text, true);
}

// Plain text, so device text never turns into markup; no colour given means the box's text colour.
void LogBox::add(const QString &text, bool red) {
    if (!Box)
        return;
    // The clear runs before the new line, so a box of 5001 lines is emptied and the new line
    // becomes its first.
    if (LineLimit == Limit::ClearPast5000Lines && LogLineCount(Box) > MaxLinesBeforeClear)
        Box->clear();
    QTextCharFormat format;
    if (red)
        format.setForeground(QColor(255, 0, 0));
    QTextCursor cursor(Box->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already holds one empty block, so the first line goes into it and only
    // later lines open a new block.
    if (!Box->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(text, format);
    ScrollToBottomSoon(Box);
}

int LogLineCount(const QTextEdit *box) {
    if (!box || box->document()->isEmpty())
        return 0;
    return box->document()->blockCount();
}

int AppendLogLine(QTextEdit *box, const QString &text) {
    if (!box)
        return 1;
    LogBox(box, LogBox::Limit::ClearPast5000Lines).addLine(text);
    return 0;
}

} // namespace hvn
