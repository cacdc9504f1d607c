/*
 * Writes lines into QTextEdit log boxes as plain text, optionally coloured, and scrolls each box
 * to its bottom once window events next run. AppendLogLine serves the communication log without
 * running events and empties a box past 5000 lines, while LogLine, LogLineRed and LogRxBytes run
 * pending events after adding.
 */
#include "link/logbox.h"

#include "platform/clock.h"

#include <QColor>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace hvn {

namespace {

constexpr int MaxLinesBeforeClear = 5000;
constexpr int MaxDumpBytes = 4096;
const char *const ScrollPending = "hvnScrollPending";

// The scroll happens when events next run; requests made before then are served by one scroll.
void requestScrollToBottom(QTextEdit *box) {
    // A scroll already queued for this box will reach the new bottom too, so a burst of lines
    // queues only one.
    if (box->property(ScrollPending).toBool())
        return;
    box->setProperty(ScrollPending, true);
    QMetaObject::invokeMethod(
        box,
        [box] {
            // Cleared before scrolling, so a line added after this point queues a fresh scroll.
            box->setProperty(ScrollPending, false);
            QScrollBar *bar = box->verticalScrollBar();
            bar->setValue(bar->maximum());
        },
        Qt::QueuedConnection);
}

// Plain text, so device text never turns into markup; no colour given means the box's text colour.
void addLine(QTextEdit *box, const QString &text, const QColor &colour = QColor()) {
    QTextCharFormat format;
    if (colour.isValid())
        format.setForeground(colour);
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    // The first line goes into the empty document's existing block; later lines open a new block,
    // so no blank first line appears.
    if (!box->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(text, format);
    requestScrollToBottom(box);
}

int logPumping(QTextEdit *box, const QString &text, const QColor &colour = QColor()) {
    if (box)
        addLine(box, text, colour);
    appClock().processEvents();
    return 0;
}

} // namespace

int LogLineCount(const QTextEdit *box) {
    // An empty QTextDocument still reports one block, so emptiness is checked first.
    if (!box || box->document()->isEmpty())
        return 0;
    return box->document()->blockCount();
}

int AppendLogLine(QTextEdit *box, const QString &text) {
    if (!box)
        return 1;
    if (LogLineCount(box) > MaxLinesBeforeClear)
        box->clear();
    addLine(box, text);
    return 0;
}

int LogLine(QTextEdit *box, const QString &text) {
    return logPumping(box, text);
}

int LogLineRed(QTextEdit *box, const QString &text) {
    return logPumping(box, text, QColor(255, 0, 0));
}

int LogTxBytes(QTextEdit *, const std::uint8_t *, int) {
    return 0;
}

int LogRxBytes(QTextEdit *box, const std::uint8_t *bytes, int count) {
    if (count < 0 || count > MaxDumpBytes || (count > 0 && !bytes))
        return 1;
    QString line = QStringLiteral("   Rx: ");
    line.reserve(7 + 3 * count);
    for (int i = 0; i < count; ++i)
        line += QString::asprintf("%02X ", bytes[i]);
    return logPumping(box, line);
}

} // namespace hvn
