#pragma once
// The RS-485 line as the devices hear it: the bytes between two silences of 3.5 character times are one
// frame, handed to the chain whole (see SimChain::handleFrame).
#include "sim/sim_chain.h"

#include <cstdint>
#include <vector>

namespace hvn::sim {

class SerialLine {
public:
    // A pseudo-terminal delivers a frame in bursts close together: no gap shorter than this ends a frame.
    static constexpr int MinGapMs = 3;

    explicit SerialLine(SimChain &chain) : Chain(chain) {}

    // The line's speed as the program set it; baudCode is what SimChain::handleFrame takes.
    void setSpeed(int bitsPerSecond, int baudCode);
    int baudCode() const { return Code; }
    // The silence that ends a frame: 3.5 characters of 10 bits, at least MinGapMs.
    int gapMs() const;

    // Bytes read at nowMs. A frame that silence had ended before them is answered first.
    Reply receive(const std::uint8_t *bytes, std::size_t n, std::int64_t nowMs);
    // Bytes of one read of a pseudo-terminal, which shows no gaps: a reader held up by a busy machine gets
    // frames that silence had parted in one read. Whole frames at their front that more bytes follow are
    // answered each; the rest is taken as receive() takes it.
    Reply receiveBurst(const std::uint8_t *bytes, std::size_t n, std::int64_t nowMs);
    // The answer to the frame that silence has ended by nowMs (empty while none has).
    Reply poll(std::int64_t nowMs);
    // When the frame being received ends if nothing more comes; -1 when none is.
    std::int64_t due() const;

private:
    SimChain &Chain;
    std::vector<std::uint8_t> In;
    std::int64_t LastMs = 0;
    int Bps = 38400;
    int Code = 3;
};

} // namespace hvn::sim
