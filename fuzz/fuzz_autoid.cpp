// The Auto ID scan replies and the ID assignment's acknowledgements on arbitrary bytes: the scan
// broadcast is answered by the first piece of the input, each assignment frame by the next. No crash, no
// more serial numbers than slots, each kept once and only from a reply that passed its CRC.
#include "fuzz/fuzz_serial.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <cstdlib>
#include <cstring>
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
    hvn::VirtualClock clock;
    hvn::ScopedClock useClock(clock);
    hvn::ScriptedDialogs shown;
    hvn::ScopedDialogs useDialogs(shown);
    auto serial = std::make_shared<hvn::fuzz::FuzzSerial>();
    // The scan reply may be longer than one piece: two pieces make it.
    serial->Answer = [&input](const std::uint8_t *frame, int) {
        std::vector<std::uint8_t> reply = input.next();
        if (frame[0] == 0x55) {
            const std::vector<std::uint8_t> more = input.next();
            reply.insert(reply.end(), more.begin(), more.end());
        }
        return reply;
    };
    hvn::Modbus m(serial);
    check(m.OpenSerial(QStringLiteral("fuzz")) == 0);
    m.ClearAutoIdTables();
    check(m.SendAutoIdBroadcast() == 0);
    check(m.CollectAutoIdReplies() == 0);

    check(m.AutoIdCount >= 0 && m.AutoIdCount <= hvn::Modbus::AutoIdSlots);
    for (int i = 0; i < hvn::Modbus::AutoIdSlots; ++i) {
        const auto &serialNumber = m.AutoIdSerials[static_cast<std::size_t>(i)];
        check(serialNumber[hvn::Modbus::AutoIdSerialLength] == 0);
        check((serialNumber[0] != 0) == (i < m.AutoIdCount));
        for (int j = 0; j < i && serialNumber[0] != 0; ++j)
            check(std::strcmp(reinterpret_cast<const char *>(serialNumber.data()),
                              reinterpret_cast<const char *>(
                                  m.AutoIdSerials[static_cast<std::size_t>(j)].data())) != 0);
        m.AutoIdNewIds[static_cast<std::size_t>(i)] = serialNumber[0] != 0 ? i + 1 : 0;
    }
    check(m.AssignAutoIds() == 0);
    for (int i = 0; i < hvn::Modbus::AutoIdSlots; ++i)
        check(m.AutoIdDone[static_cast<std::size_t>(i)] <= 1);
    return 0;
}
