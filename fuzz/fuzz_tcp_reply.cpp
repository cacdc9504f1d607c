// The reply assembly of the Wi-Fi module's TCP link on arbitrary bytes: the request is chosen by the
// first bytes, the rest arrives as the reply in pieces (a length byte, then that many bytes), one piece
// after the request went out and one more at each wait. No crash, and a reply marked valid passes its
// checks.
#include "fuzz/fuzz_serial.h"
#include "link/crc16.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using hvn::fuzz::Pieces;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// The module's end of the connection: once the request has come, every look at the clock lets the next
// piece of the reply arrive.
class ModuleClock : public hvn::VirtualClock {
public:
    ModuleClock(int peer, Pieces &input) : Peer(peer), Input(input) {}
    // Once the whole reply is out, time runs fast: nothing more will come, the waits only run out.
    void sleepMs(int ms) override {
        VirtualClock::sleepMs(Asked && Input.empty() ? std::max(ms, 500) : ms);
        deliver();
    }
    void processEvents() override {
        VirtualClock::processEvents();
        deliver();
    }

private:
    void deliver() {
        std::uint8_t request[64];
        while (::recv(Peer, request, sizeof request, MSG_DONTWAIT) > 0)
            Asked = true;
        if (!Asked || Input.empty())
            return;
        const std::vector<std::uint8_t> piece = Input.next();
        if (!piece.empty())
            ::send(Peer, piece.data(), piece.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    int Peer;
    Pieces &Input;
    bool Asked = false;
};

bool crcOk(const std::uint8_t *b, int n) {
    const std::uint16_t crc = hvn::Crc16Modbus(b, n - 2);
    return b[n - 2] == (crc & 0xFF) && b[n - 1] == (crc >> 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Pieces input(data, size);
    static const std::uint8_t functions[] = {1, 3, 4, 5, 6, 0};
    const std::uint8_t function = functions[input.byte() % 6];
    const std::uint8_t count = input.byte();

    int ends[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ModuleClock clock(ends[1], input);
    hvn::ScopedClock useClock(clock);
    hvn::ScriptedDialogs shown;
    hvn::ScopedDialogs useDialogs(shown);
    auto unused = std::make_shared<hvn::fuzz::FuzzSerial>();
    {
        hvn::Modbus m(unused);
        m.TransportMode = hvn::TransportTcp;
        m.CurrentSlaveId = 255;
        m.Client.Sockets[255] = ends[0]; // the client closes it
        const bool legacy = function == 0;
        const int result = legacy ? m.RequestLegacy(0x10, count) : m.Request(1, count, function);

        check(m.ResponseLength >= 0 && m.ResponseLength < hvn::HvnClient::ReceiveBufferSize);
        if (result == 0 && m.ResponseValid == 1 && !legacy) {
            const std::uint8_t *r = m.ResponseBuffer.data();
            check(m.ResponseLength >= 4 && crcOk(r, m.ResponseLength));
            if (r[1] == function && (function == 3 || function == 4))
                check(m.ResponseLength == 2 * count + 5 && r[2] == 2 * count);
        }
        if (result == 0 && m.ResponseValid == 1 && legacy)
            check(hvn::Modbus::CheckLegacyReply(m.ResponseBuffer.data(), m.ResponseLength) == 1);
    }
    ::close(ends[1]);
    return 0;
}
