/*
 * Writes procedure log lines to any LineSink and lets pending window events run after each line,
 * so long procedures keep the window responsive.
 */
#include "link/line_sink.h"

#include "platform/clock.h"

namespace hvn {

namespace {
constexpr int MaxDumpBytes = 4096;
} // namespace

int LogLine(LineSink &sink, const QString &text) {
    sink.addLine(text);
    appClock().processEvents();
    return 0;
}

int LogLineRed(LineSink &sink, const QString &text) {
    sink.addRedLine(text);
    appClock().processEvents();
    return 0;
}

int LogTxBytes(LineSink &, const std::uint8_t *, int) {
    return 0;
}

int LogRxBytes(LineSink &sink, const std::uint8_t *bytes, int count) {
    if (count < 0 || count > MaxDumpBytes || (count > 0 && !bytes))
        return 1;
    QString line = QStringLiteral("   Rx: ");
    // The prefix takes 7 characters and each byte 3, so 4 bytes reserve 19.
    line.reserve(7 + 3 * count);
    for (int i = 0; i < count; ++i)
        line += QString::asprintf("%02X ", bytes[i]);
    return LogLine(sink, line);
}

} // namespace hvn
