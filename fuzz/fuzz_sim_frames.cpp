// The simulator's frame matcher and the devices' answers on an arbitrary byte stream, taken apart as the
// server does: complete frames are answered, bytes that start no frame are skipped, an incomplete rest
// waits. No crash, and no frame longer than the bytes there.
#include "sim/autoid_frames.h"
#include "sim/sim_chain.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    static const hvn::sim::Channel channels[] = {hvn::sim::Channel::Serial, hvn::sim::Channel::Air,
                                                 hvn::sim::Channel::Tcp};
    const hvn::sim::Channel channel = channels[data[0] % 3];
    const int baud = (data[0] >> 2) % 4;
    hvn::sim::SimChain chain;
    hvn::sim::addAutoIdFrames(chain);
    chain.addDevice(hvn::sim::SimDevice(1, 3));
    chain.addDevice(hvn::sim::SimDevice(2, 2, 0x01020304));

    std::vector<std::uint8_t> in(data + 1, data + size);
    while (!in.empty()) {
        const hvn::sim::MatchResult m = chain.match(in.data(), in.size());
        check(m.Length >= -1 && m.Length <= static_cast<int>(in.size()));
        if (m.Length == 0)
            break;
        if (m.Length < 0) {
            in.erase(in.begin());
            continue;
        }
        const std::vector<std::uint8_t> frame(in.begin(), in.begin() + m.Length);
        in.erase(in.begin(), in.begin() + m.Length);
        chain.handleFrame(channel, frame, baud);
    }
    return 0;
}
