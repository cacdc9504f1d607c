// The ID probe's reply and the device clock write's echoes on arbitrary bytes: each frame sent is answered
// by the next piece of the input. No crash; an ID is taken only from a reply that names it.
#include "fuzz/fuzz_serial.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <cstdlib>
#include <memory>

using hvn::fuzz::Pieces;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Pieces input(data, size);
    const int id = 1 + input.byte() % 254;
    const bool clockSync = input.byte() & 1;
    hvn::VirtualClock clock;
    hvn::ScopedClock useClock(clock);
    hvn::ScriptedDialogs shown;
    hvn::ScopedDialogs useDialogs(shown);
    auto serial = std::make_shared<hvn::fuzz::FuzzSerial>();
    serial->Answer = [&input](const std::uint8_t *, int) { return input.next(); };
    hvn::Modbus m(serial);
    check(m.OpenSerial(QStringLiteral("fuzz")) == 0);

    if (clockSync) {
        m.CurrentSlaveId = static_cast<std::uint8_t>(id);
        const int result = m.SyncDeviceClock();
        check(result == hvn::Modbus::ClockSyncDone || result == hvn::Modbus::ClockSyncTransportFailure ||
              result == hvn::Modbus::ClockSyncNotEchoed);
        return 0;
    }
    const int found = m.ProbeId(id, 2);
    const std::uint8_t *r = m.Port.RxBuffer.data();
    check(found == 1 || (m.Port.RxCount >= 10 && r[0] == 0xFF && r[1] == 0xFF && r[2] == id));
    check((found == 0) == (m.FoundIds[static_cast<std::size_t>(id)] == id));
    check(found == 0 || m.BaudCodeById[static_cast<std::size_t>(id)] == 0);
    return 0;
}
