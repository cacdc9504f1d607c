#pragma once
// Every frame the simulated chain receives or sends, and the line events around them, with a time stamp.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hvn::sim {

enum class Channel {
    Serial, // the RS-485 pseudo-terminal
    Radio,  // the radio modem's text on its pseudo-terminal
    Air,    // the frames that the devices exchange over the radio
    Tcp,    // the Wi-Fi module on 127.0.0.1
};

enum class Direction {
    Rx,    // received by the simulator
    Tx,    // sent by the simulator
    Event, // line event: port opened or closed, speed or frequency changed, connection accepted or dropped
};

struct LogEntry {
    std::int64_t Ms = 0; // monotonic milliseconds since the chain was made
    Channel Chan = Channel::Serial;
    Direction Dir = Direction::Rx;
    std::vector<std::uint8_t> Bytes; // frame bytes (Serial, Air, Tcp) or the raw text (Radio)
    std::string Text;                // event text, the modem text, or a frame's mark ("dropped: bad CRC")
};

const char *channelName(Channel c);
const char *directionName(Direction d);
// One line of the log file: "<ms> <channel> <direction> <hex bytes [(mark)] | "text" | event>".
std::string formatEntry(const LogEntry &e);

class FrameLog {
public:
    FrameLog();
    ~FrameLog();
    FrameLog(const FrameLog &) = delete;
    FrameLog &operator=(const FrameLog &) = delete;

    std::int64_t nowMs() const;
    void add(Channel c, Direction d, std::vector<std::uint8_t> bytes, std::string text = {});
    void event(Channel c, std::string text) { add(c, Direction::Event, {}, std::move(text)); }

    std::vector<LogEntry> entries() const;
    void clear();
    // Also writes every later entry to this file, one line each, flushed at once. False when it cannot
    // be opened.
    bool writeTo(const std::string &path);
    // Waits until pred holds for the entries, at most timeoutMs; the result of the last test. The log is
    // locked while pred runs: pred must not call into the chain.
    bool waitFor(const std::function<bool(const std::vector<LogEntry> &)> &pred, int timeoutMs) const;

private:
    mutable std::mutex Mutex;
    mutable std::condition_variable Changed;
    std::vector<LogEntry> Entries;
    std::FILE *File = nullptr;
    std::int64_t Start;
};

} // namespace hvn::sim
