#pragma once
// A socket backend answered by an in-process simulated chain on the application clock, as the Wi-Fi
// module passes frames on: every frame sent goes to the chain's TCP channel, its reply pieces arrive at
// their virtual times, and a reply that drops the connection closes it. TCP runs then take virtual time,
// so a silent device costs no wall-clock seconds and a busy machine cannot move a time-out.
#include "sim/sim_chain.h"
#include "tests/support/virtual_peer_socket.h"

namespace hvn::test {

class SimSocketLink : public VirtualPeerSocket {
public:
    explicit SimSocketLink(sim::SimChain &chain) : VirtualPeerSocket(200), Chain(chain) {}

    int connect(const QString &host, const QString &port) override;
    int send(int handle, const std::uint8_t *bytes, int length) override;

private:
    sim::SimChain &Chain;
};

} // namespace hvn::test
