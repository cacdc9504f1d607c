#pragma once
// A device 1 whose run coil (24576) reads as a chosen data byte, for run states the chain files cannot hold.
#include "sim/sim_chain.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hvn::test {

inline sim::FrameKind runByteReply(std::uint8_t runByte) {
    std::vector<std::uint8_t> request{1, 1, 0x5F, 0xFF, 0, 1};
    sim::appendCrc(request);
    sim::FrameKind kind;
    kind.Name = "run byte";
    kind.Match = [request](const std::uint8_t *buf, std::size_t n) {
        return n >= request.size() && std::equal(request.begin(), request.end(), buf)
                   ? static_cast<int>(request.size())
                   : -1;
    };
    kind.Respond = [runByte](sim::SimChain &, sim::Channel, const std::vector<std::uint8_t> &, int) {
        sim::Answer a;
        a.SlaveId = 1;
        a.Bytes = {1, 1, 1, runByte};
        sim::appendCrc(a.Bytes);
        return std::vector<sim::Answer>{a};
    };
    return kind;
}

} // namespace hvn::test
