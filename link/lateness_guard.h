#pragma once
// How long the line must stay quiet before the next request to a device that missed its wait. Frames
// carry no transaction number, so a late reply that comes inside the next wait of the same device passes
// for that request's reply; the only defence is to wait it out. What each device was seen to need is
// kept per connection, never decays, and is bounded.
#include <algorithm>
#include <array>
#include <cstdint>

namespace hvn {

class LatenessGuard {
public:
    // A device never seen late keeps the plain window.
    static constexpr int PlainWindowMs = 250;
    // A miss that gets the full listen is listened to this long, so lateness beyond the window seen so far
    // is seen at all; also the largest lateness taken into account.
    static constexpr int FirstListenMs = 1500;
    static constexpr int MarginMs = 100;

    void reset() {
        LatenessMs.fill(-1);
        Listened.fill(false);
        HeardLate.fill(false);
    }

    // True for the first miss of id in a connection and for the first after each whole reply from it:
    // that miss gets the full listen. Once per connection is not enough: a device whose first miss was
    // silent, or that grows later than seen before, would otherwise get only the window of what was seen,
    // and its late replies would land in the waits of the reads that follow.
    bool firstMiss(std::uint8_t id) {
        if (Listened[id])
            return false;
        Listened[id] = true;
        return true;
    }
    // True when late bytes from id were heard since its last listen began; that listen then starts. A miss
    // after late bytes gets the full listen too, or a lateness that grows from miss to miss would land in the
    // waits that follow; a full listen that hears nothing leaves the device to its learned window again.
    bool heardLateSinceListen(std::uint8_t id) {
        const bool heard = HeardLate[id];
        HeardLate[id] = false;
        return heard;
    }
    void answered(std::uint8_t id) { Listened[id] = false; }

    // The window that lateness seen so far asks for (the plain one while none was seen).
    int windowMs(std::uint8_t id) const {
        const int late = LatenessMs[id];
        return late < 0 ? PlainWindowMs : std::min(late, FirstListenMs) + MarginMs;
    }

    // A late byte from id came this long after its wait ended; true when that is more than seen before.
    bool sawLate(std::uint8_t id, int ms) {
        HeardLate[id] = true;
        if (ms <= LatenessMs[id])
            return false;
        LatenessMs[id] = ms;
        return true;
    }

    int latenessMs(std::uint8_t id) const { return LatenessMs[id]; }

private:
    std::array<int, 256> LatenessMs = filled(-1);
    std::array<bool, 256> Listened{};
    std::array<bool, 256> HeardLate{};

    static std::array<int, 256> filled(int v) {
        std::array<int, 256> a{};
        a.fill(v);
        return a;
    }
};

} // namespace hvn
