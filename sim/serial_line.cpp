/*
 * Collects serial bytes into a frame and hands it to the chain once the line has been silent for
 * gapMs. receive, poll and receiveBurst share In and LastMs: receive first lets poll answer a
 * frame that had already ended, then starts or extends the next one; due tells the caller when to
 * poll.
 */
#include "sim/serial_line.h"

#include <algorithm>

namespace hvn::sim {

void SerialLine::setSpeed(int bitsPerSecond, int baudCode) {
    Bps = bitsPerSecond;
    Code = baudCode;
}

int SerialLine::gapMs() const {
    if (Bps <= 0) {
        return MinGapMs;
    }
    // Rounds 35 bit times up: at 4800 bps this gives 8 ms, while at 38400 it gives 1 ms, which
    // MinGapMs raises to 3.
    return std::max(MinGapMs, (35 * 1000 + Bps - 1) / Bps);
}

Reply SerialLine::receive(const std::uint8_t *bytes, std::size_t n, std::int64_t nowMs) {
    Reply ended = poll(nowMs);
    In.insert(In.end(), bytes, bytes + n);
    LastMs = nowMs;
    return ended;
}

Reply SerialLine::receiveBurst(const std::uint8_t *bytes, std::size_t n, std::int64_t nowMs) {
    Reply r = receive(bytes, n, nowMs);
    for (;;) {
        const int length = Chain.match(In.data(), In.size()).Length;
        // A frame that fills the whole buffer is left for poll, since silence has not yet ended
        // it.
        if (length <= 0 || static_cast<std::size_t>(length) >= In.size()) {
            return r;
        }
        const std::vector<std::uint8_t> frame(In.begin(), In.begin() + length);
        In.erase(In.begin(), In.begin() + length);
        const Reply answered = Chain.handleFrame(Channel::Serial, frame, Code);
        r.Drop = r.Drop || answered.Drop;
        r.Chunks.insert(r.Chunks.end(), answered.Chunks.begin(), answered.Chunks.end());
    }
}

Reply SerialLine::poll(std::int64_t nowMs) {
    if (In.empty() || nowMs - LastMs < gapMs()) {
        return {};
    }
    std::vector<std::uint8_t> frame;
    frame.swap(In);
    return Chain.handleFrame(Channel::Serial, frame, Code);
}

std::int64_t SerialLine::due() const {
    return In.empty() ? -1 : LastMs + gapMs();
}

} // namespace hvn::sim
