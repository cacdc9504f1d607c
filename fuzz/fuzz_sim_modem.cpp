// The simulated radio modem's command text on arbitrary bytes, fed in pieces (a length byte, then that
// many bytes), each piece a little later than the one before; waiting commands expire and due answers are
// taken as the server does. No crash, and the frequency is only ever one the modem can tune.
#include "fuzz/fuzz_serial.h"
#include "sim/radio_modem.h"
#include "sim/sim_chain.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using hvn::fuzz::Pieces;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Pieces input(data, size);
    hvn::sim::SimChain chain;
    chain.addDevice(hvn::sim::SimDevice(1, 3));
    hvn::sim::RadioModem modem(chain);
    std::int64_t now = 0;
    while (!input.empty()) {
        now += input.byte() % 200;
        const std::vector<std::uint8_t> piece = input.next();
        modem.feed(reinterpret_cast<const char *>(piece.data()), piece.size(), now);
        modem.expire(now);
        modem.takeDue(now);
        const std::int64_t wake = modem.nextWakeMs();
        check(wake == -1 || wake >= 0);
    }
    // What still waits falls due in the end.
    for (int i = 0; i < 100 && modem.nextWakeMs() >= 0; ++i) {
        now = std::max(now, modem.nextWakeMs());
        modem.expire(now);
        modem.takeDue(now);
    }
    // Untuned, or tuned within 100 MHz to 1 GHz.
    check(modem.frequency() == 0 || (modem.frequency() >= 100000000 && modem.frequency() <= 1000000000));
    return 0;
}
