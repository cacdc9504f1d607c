#pragma once
// How long the line must stay quiet before the next request to a device that missed its wait. Frames
// carry no transaction number, so a late reply that comes inside the next wait of the same device passes
// for that request's reply; the only defence is to wait it out. What each device was seen to need is
// kept per serial line, also from one connection on it to the next, never decays, and is bounded.
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace hvn {

class LatenessGuard {
public:
    // A device never seen late: the line stays quiet this long after its missed wait.
    static constexpr int PlainWindowMs = 250;
    // A miss that gets the full listen is listened to this long after its wait, so a lateness beyond what
    // was seen is seen at all. Bytes that come later than this after a miss are no lateness: nothing tells
    // them from a stray byte.
    static constexpr int FirstListenMs = 1500;
    static constexpr int MarginMs = 100;

    // True for the first miss of id on the line and for the first after each whole reply from it: that
    // miss gets the full listen. Once per line is not enough: a device whose first miss was silent, or that
    // grows later than seen before, would otherwise get only the window of what was seen, and its late
    // replies would land in the waits of the reads that follow.
    bool firstMiss(std::uint8_t id) {
        if (Listened[id])
            return false;
        Listened[id] = true;
        return true;
    }
    // Late bytes from id were ever heard: every miss of it gets the full listen, or a lateness that grows
    // after a lost reply would land in the waits that follow, since nothing tells a late reply from the
    // next read's when their shapes match.
    bool heardLate(std::uint8_t id) const { return DelayMs[id] >= 0; }
    void answered(std::uint8_t id) { Listened[id] = false; }

    // The longest a reply of id was seen to take from the end of its request on the line to its first byte,
    // -1 while none came late. Timed from the request, not from the read's wait, whose length follows
    // the reply's: a delay hidden by a long read's wait would otherwise look small, and the late reply of
    // a short read land in the next one's wait.
    int delayMs(std::uint8_t id) const { return DelayMs[id]; }

    // A late reply of id began ms after its request ended; true when that is longer than seen before.
    bool sawDelay(std::uint8_t id, int ms) {
        if (ms <= DelayMs[id])
            return false;
        DelayMs[id] = ms;
        return true;
    }

private:
    std::array<int, 256> DelayMs = filled(-1);
    std::array<bool, 256> Listened{};

    static std::array<int, 256> filled(int v) {
        std::array<int, 256> a{};
        a.fill(v);
        return a;
    }
};

// What the guard knows of one serial line. A late reply outlives the connection that asked for it, so the
// next connection on the line starts from this.
struct LineLateness {
    LatenessGuard Lateness;
    // The last device that missed its wait on the line, when that wait ended, when its request's last byte
    // left and how long the reply it asked for takes on the line.
    std::uint8_t MissedSlave = 0;
    std::int64_t MissedAtMs = 0;
    std::int64_t MissedRequestEndMs = 0;
    int MissedReplyMs = 0;
    // The guard has listened out since that miss; until then its late reply may still come.
    bool MissListenedOut = true;

    // Bytes that came at this time can be the late reply of that miss.
    bool withinListen(std::int64_t ms) const {
        return MissedSlave != 0 && ms <= MissedAtMs + LatenessGuard::FirstListenMs;
    }
    // Until when the line stays quiet after that miss, whatever is heard: its reply's learned delay and
    // time on the line after the missed request, or the plain window after its wait; with the full
    // listen, at least that.
    std::int64_t quietUntilMs(bool fullListen) const {
        const int delay = Lateness.delayMs(MissedSlave);
        std::int64_t until = delay < 0 ? MissedAtMs + LatenessGuard::PlainWindowMs
                                       : MissedRequestEndMs + delay + MissedReplyMs + LatenessGuard::MarginMs;
        if (fullListen)
            until = std::max<std::int64_t>(until, MissedAtMs + LatenessGuard::FirstListenMs);
        return until;
    }
};

// The lateness of each serial line connected to, known by its port name or the device file that name
// resolves to (a link or another spelling of the path is the same line).
class LineLatenessMemory {
public:
    static bool sameLine(const QString &name, const QString &file, const QString &otherName,
                         const QString &otherFile) {
        return name == otherName || (!file.isEmpty() && file == otherFile);
    }
    void keep(const QString &name, const QString &file, const LineLateness &state) {
        if (Line *line = lineOf(name, file)) {
            *line = {name, file, state};
            return;
        }
        Lines.push_back({name, file, state});
    }
    // Nothing known of the line: a fresh start.
    LineLateness of(const QString &name, const QString &file) {
        const Line *line = lineOf(name, file);
        return line ? line->State : LineLateness();
    }

private:
    struct Line {
        QString Name;
        QString File;
        LineLateness State;
    };
    Line *lineOf(const QString &name, const QString &file) {
        const auto it = std::find_if(Lines.begin(), Lines.end(),
                                     [&](const Line &l) { return sameLine(l.Name, l.File, name, file); });
        return it == Lines.end() ? nullptr : &*it;
    }
    std::vector<Line> Lines;
};

} // namespace hvn
