// The radio modem's report parser on arbitrary text: no crash, no read past the bytes received, and a
// decoded frame always passes its CRC.
#include "link/crc16.h"
#include "link/modbus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// A port that is never opened: the parser only reads the receive buffer.
class NoSerial : public hvn::SerialBackend {
public:
    bool open(const QString &) override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
    bool configure(int) override { return false; }
    bool write(const std::uint8_t *, int) override { return false; }
    int bytesWaiting() override { return -1; }
    int read(std::uint8_t *, int) override { return -1; }
    void purgeInput() override {}
    void purgeOutput() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static hvn::Modbus m(std::make_shared<NoSerial>());
    m.ResponseValid = 0;
    m.ResponseLength = 0;
    // Fill the whole buffer (no closing zero) when the input is that long.
    const std::size_t n = std::min<std::size_t>(size, hvn::Tcomm::RxBufferSize);
    m.Port.RxBuffer.fill(0);
    std::copy_n(data, n, m.Port.RxBuffer.begin());
    m.Port.RxCount = static_cast<int>(n);
    m.ParseRadioReply();

    check(m.ResponseLength >= 0 && m.ResponseLength <= 255);
    check((m.ResponseLength > 0) == (m.ResponseValid == 1));
    if (m.ResponseLength > 0) {
        const std::uint8_t *r = m.ResponseBuffer.data();
        const std::uint16_t crc = hvn::Crc16Modbus(r, m.ResponseLength - 2);
        check(r[m.ResponseLength - 2] == (crc & 0xFF) && r[m.ResponseLength - 1] == (crc >> 8));
    }
    return 0;
}
