#pragma once
// How long the line must stay quiet before the next request to a device that missed its wait, and when a
// reply taken after a miss must be confirmed. Frames carry no transaction number, so a late reply that
// comes inside the next wait of the same device passes for that request's reply: it is waited out, and a
// reply taken while one may still come is held until the line has been listened to long enough to hear
// the read's own. What each device was seen to need is kept per serial line, also from one connection on
// it to the next, never decays, and is bounded.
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
    // them from a stray byte. A reply taken while an earlier one may still come is confirmed by a listen
    // this long after its request.
    static constexpr int FirstListenMs = 1500;
    static constexpr int MarginMs = 100;

    // Late bytes from id were ever heard.
    bool heardLate(std::uint8_t id) const { return DelayMs[id] >= 0; }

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

    static std::array<int, 256> filled(int v) {
        std::array<int, 256> a{};
        a.fill(v);
        return a;
    }
};

// What the line knows of one device's misses. Frames carry no transaction number and a device answers each
// request once, so a reply of it that may still be on its way can pass for the next read's of its shape.
struct DeviceMisses {
    // When its last missed wait ended, when that request's last byte left and how long the reply it asked
    // for takes on the line.
    std::int64_t AtMs = 0;
    std::int64_t RequestEndMs = 0;
    int ReplyMs = 0;
    // That miss has not been listened out yet: its next request listens first, also on the next
    // connection on the line.
    bool ListenOwed = false;
    // Its misses since its last confirmed reply.
    int InARow = 0;

    // Its replies that may still come. While any may, the next reply taken from it is confirmed before it
    // counts.
    int outstanding() const { return Outstanding; }
    void replyDue() { ++Outstanding; }
    // A reply due came, late or shown by a confirmation to be an earlier one. A device that answers one
    // request twice sends more than was due: none stays due, never fewer.
    void replyCame() { Outstanding = std::max(0, Outstanding - 1); }
    void noneDue() { Outstanding = 0; }

private:
    int Outstanding = 0;
};

// What the guard knows of one serial line. A late reply outlives the connection that asked for it, so the
// next connection on the line starts from this.
struct LineLateness {
    LatenessGuard Lateness;
    std::array<DeviceMisses, 256> Devices{};
    // The last device that missed its wait on the line.
    std::uint8_t MissedSlave = 0;

    // Bytes that came at this time can be the late reply of id's last miss.
    bool withinListen(std::uint8_t id, std::int64_t ms) const {
        return Devices[id].InARow > 0 && ms <= Devices[id].AtMs + LatenessGuard::FirstListenMs;
    }
    // The first miss of id after a confirmed reply, and the first two in a row of a device heard late,
    // are listened to in full: a lateness beyond what was seen is heard, not taken by the next read. Not
    // every miss: a silent device would take many seconds to show as not answering.
    bool fullListen(std::uint8_t id) const {
        const int inARow = Devices[id].InARow;
        return inARow == 1 || (Lateness.heardLate(id) && inARow <= 2);
    }
    // Until when the line stays quiet after id's last miss, whatever is heard: its reply's learned delay
    // and time on the line after the missed request, or the plain window after its wait; with the full
    // listen, at least that.
    std::int64_t quietUntilMs(std::uint8_t id, bool full) const {
        const DeviceMisses &d = Devices[id];
        const int delay = Lateness.delayMs(id);
        std::int64_t until = delay < 0 ? d.AtMs + LatenessGuard::PlainWindowMs
                                       : d.RequestEndMs + delay + d.ReplyMs + LatenessGuard::MarginMs;
        if (full)
            until = std::max<std::int64_t>(until, d.AtMs + LatenessGuard::FirstListenMs);
        return until;
    }
    // The devices whose last miss is not listened out yet.
    std::vector<std::uint8_t> owedListens() const {
        std::vector<std::uint8_t> ids;
        for (std::size_t id = 0; id < Devices.size(); ++id)
            if (Devices[id].ListenOwed)
                ids.push_back(static_cast<std::uint8_t>(id));
        return ids;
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
