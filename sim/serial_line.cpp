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
    return std::max(MinGapMs, (35 * 1000 + Bps - 1) / Bps);
}

Reply SerialLine::receive(const std::uint8_t *bytes, std::size_t n, std::int64_t nowMs) {
    Reply ended = poll(nowMs);
    In.insert(In.end(), bytes, bytes + n);
    LastMs = nowMs;
    return ended;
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
