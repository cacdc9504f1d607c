// The legacy STX/ETX reply check and the length the serial wait takes from it, on arbitrary bytes.
#include "link/modbus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const int n =
        size > hvn::Modbus::ResponseBufferSize ? hvn::Modbus::ResponseBufferSize : static_cast<int>(size);
    const int expected = hvn::Modbus::LegacyReplyLength(data, n);
    if (expected != 0 && (n < 4 || expected != data[3] + 7))
        std::abort();
    if (hvn::Modbus::CheckLegacyReply(data, n) == 1) {
        // A reply passes only whole: STX, ACK, its own length, ETX at the end.
        if (n < 7 || data[0] != 0x02 || data[1] != 0x06 || n != expected || data[n - 1] != 0x03)
            std::abort();
    }
    return 0;
}
