/*
 * Records channel traffic and events, each stamped with the milliseconds since the log was made.
 * Every entry is kept in memory and, once writeTo() has named a file, also written there as a text
 * line. One mutex guards both the entries and the file; add() notifies a condition variable that
 * waitFor() sleeps on.
 */
#include "sim/frame_log.h"

#include <chrono>

namespace hvn::sim {

namespace {
std::int64_t steadyMs() {
    using namespace std::chrono;
    // steady_clock does not jump when the wall clock is changed, so differences between its
    // readings never go backwards.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

const char *channelName(Channel c) {
    switch (c) {
    case Channel::Serial:
        return "serial";
    case Channel::Radio:
        return "radio";
    case Channel::Air:
        return "air";
    case Channel::Tcp:
        return "tcp";
    }
    return "?";
}

const char *directionName(Direction d) {
    switch (d) {
    case Direction::Rx:
        return "rx";
    case Direction::Tx:
        return "tx";
    case Direction::Event:
        return "event";
    }
    return "?";
}

std::string formatEntry(const LogEntry &e) {
    std::string line = std::to_string(e.Ms) + " " + channelName(e.Chan) + " " + directionName(e.Dir) + " ";
    if (e.Dir == Direction::Event) {
        return line + e.Text;
    }
    if (e.Chan == Channel::Radio) {
        std::string shown;
        for (const char ch : e.Text) {
            if (ch == '\r') {
                shown += "\\r";
            } else if (ch == '\n') {
                shown += "\\n";
            } else {
                shown += ch;
            }
        }
        return line + "\"" + shown + "\"";
    }
    // Example: bytes 01 03 with no text, at 12 ms on serial rx, give "12 serial rx 01 03".
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < e.Bytes.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += digits[e.Bytes[i] >> 4];
        line += digits[e.Bytes[i] & 0x0F];
    }
    return e.Text.empty() ? line : line + " (" + e.Text + ")";
}

FrameLog::FrameLog() : Start(steadyMs()) {}

FrameLog::~FrameLog() {
    if (File) {
        std::fclose(File);
    }
}

std::int64_t FrameLog::nowMs() const {
    return steadyMs() - Start;
}

void FrameLog::add(Channel c, Direction d, std::vector<std::uint8_t> bytes, std::string text) {
    LogEntry e;
    e.Ms = nowMs();
    e.Chan = c;
    e.Dir = d;
    e.Bytes = std::move(bytes);
    e.Text = std::move(text);
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (File) {
            // Flushed after every entry, so the file already holds each line before the next one
            // comes.
            std::fprintf(File, "%s\n", formatEntry(e).c_str());
            std::fflush(File);
        }
        Entries.push_back(std::move(e));
    }
    // Notified after the lock is released, so woken waiters can take it at once.
    Changed.notify_all();
}

std::vector<LogEntry> FrameLog::entries() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Entries;
}

void FrameLog::clear() {
    std::lock_guard<std::mutex> lock(Mutex);
    // Only the copy in memory is cleared; lines already written to the file stay.
    Entries.clear();
}

bool FrameLog::writeTo(const std::string &path) {
    // Opened before the lock is taken. "w" truncates the file, and only entries added after the
    // swap reach it.
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        return false;
    }
    std::lock_guard<std::mutex> lock(Mutex);
    if (File) {
        std::fclose(File);
    }
    File = f;
    return true;
}

bool FrameLog::waitFor(const std::function<bool(const std::vector<LogEntry> &)> &pred, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(Mutex);
    // The predicate runs under the lock at the start and after each wake-up; false means it still
    // failed when timeoutMs ran out.
    return Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(Entries); });
}

} // namespace hvn::sim
