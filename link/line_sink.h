#pragma once
// Where procedures (upgrade, setting files, energy clone, Auto ID) write their log lines: one of the
// window's log boxes, or a list when they run without a window.
#include <QString>
#include <cstdint>
#include <vector>

namespace hvn {

class LineSink {
public:
    virtual ~LineSink() = default;
    // Adds one line at the end; handles no window events.
    virtual void addLine(const QString &text) = 0;
    // The same, the line in red where the sink shows colour.
    virtual void addRedLine(const QString &text) { addLine(text); }
};

// Keeps the lines in order; RedLines holds the positions of the red ones.
class VectorLineSink : public LineSink {
public:
    void addLine(const QString &text) override { Lines.push_back(text); }
    void addRedLine(const QString &text) override {
        RedLines.push_back(static_cast<int>(Lines.size()));
        Lines.push_back(text);
    }

    std::vector<QString> Lines;
    std::vector<int> RedLines;
};

// Adds the line and lets pending window events run. Returns 0.
int LogLine(LineSink &sink, const QString &text);
// As LogLine, the line in red.
int LogLineRed(LineSink &sink, const QString &text);
// Transmitted upgrade frames are not dumped: logs nothing.
int LogTxBytes(LineSink &sink, const std::uint8_t *bytes, int count);
// "   Rx: " and each byte as two upper-case hex digits and a blank, as LogLine; 1 without logging for
// more than 4096 bytes (or a negative count).
int LogRxBytes(LineSink &sink, const std::uint8_t *bytes, int count);

} // namespace hvn
