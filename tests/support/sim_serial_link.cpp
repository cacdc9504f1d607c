/*
 * Joins a ScriptedSerial to a simulated chain through its OnWrite hook, passing the chain the baud
 * code of the last configured speed.
 */
#include "tests/support/sim_serial_link.h"

#include "platform/clock.h"

#include <algorithm>

namespace hvn::test {

SimSerialLink::SimSerialLink(sim::SimChain &chain) : Serial(std::make_shared<ScriptedSerial>()) {
    Serial->OnWrite = [this, &chain](ScriptedSerial &port, const QByteArray &written) {
        const std::vector<std::uint8_t> frame(written.begin(), written.end());
        const sim::Reply reply = chain.handleFrame(sim::Channel::Serial, frame, baudCode());
        qint64 at = appClock().nowMs();
        if (OneAtATime)
            at = std::max(at, LastLeftMs);
        for (const sim::Chunk &c : reply.Chunks) {
            at += c.DelayMs;
            port.deliverAt(at, QByteArray(reinterpret_cast<const char *>(c.Bytes.data()),
                                          static_cast<int>(c.Bytes.size())));
        }
        // A silent reply leaves LastLeftMs as it was.
        if (!reply.Chunks.empty())
            LastLeftMs = at;
    };
}

int SimSerialLink::baudCode() const {
    const int bps = Serial->Speeds.empty() ? 0 : Serial->Speeds.back();
    switch (bps) {
    case 9600:
        return 1;
    case 19200:
        return 2;
    case 38400:
        return 3;
    default:
        return 0;
    }
}

} // namespace hvn::test
