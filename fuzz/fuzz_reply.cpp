// The serial reply path on arbitrary bytes: the request is chosen by the first two bytes, the rest arrives
// as the reply. No crash, and a reply marked valid always passes its checks.
#include "link/crc16.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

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

// Hands the fuzz bytes over as the reply to the first write, in two pieces.
class FuzzSerial : public hvn::SerialBackend {
public:
    FuzzSerial(const std::uint8_t *data, std::size_t size) : Data(data, data + size) {}
    bool open(const QString &) override { return Open = true; }
    void close() override { Open = false; }
    bool isOpen() const override { return Open; }
    bool configure(int) override { return true; }
    bool write(const std::uint8_t *, int) override {
        Written = true;
        return true;
    }
    int bytesWaiting() override {
        if (!Written)
            return 0;
        // Half at the first look, the rest later, so the wait sees a reply grow.
        const std::size_t shown = Looks++ == 0 ? Data.size() / 2 : Data.size();
        return static_cast<int>(shown - Taken);
    }
    int read(std::uint8_t *out, int n) override {
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), Data.size() - Taken);
        std::copy_n(Data.begin() + static_cast<std::ptrdiff_t>(Taken), k, out);
        Taken += k;
        return static_cast<int>(k);
    }
    void purgeInput() override {}
    void purgeOutput() override {}

private:
    std::vector<std::uint8_t> Data;
    std::size_t Taken = 0;
    int Looks = 0;
    bool Open = false;
    bool Written = false;
};

bool crcOk(const std::uint8_t *b, int n) {
    const std::uint16_t crc = hvn::Crc16Modbus(b, n - 2);
    return b[n - 2] == (crc & 0xFF) && b[n - 1] == (crc >> 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    static const std::uint8_t functions[] = {1, 3, 4, 5, 6};
    const std::uint8_t function = functions[data[0] % 5];
    const std::uint16_t count = data[1];

    hvn::VirtualClock clock;
    hvn::ScopedClock useClock(clock);
    hvn::ScriptedDialogs shown;
    hvn::ScopedDialogs useDialogs(shown);
    hvn::Modbus m(std::make_shared<FuzzSerial>(data + 2, size - 2));
    if (m.OpenSerial(QStringLiteral("fuzz")) != 0)
        return 0;
    m.CurrentSlaveId = 1;
    const int result = m.Request(1, count, function);

    check(m.ResponseLength >= 0 && m.ResponseLength <= hvn::Modbus::ResponseBufferSize);
    check(m.CheckRadioFrameCrc(data + 2, static_cast<int>(std::min<std::size_t>(size - 2, 8192))) <= 1);
    if (result == 0 && m.ResponseValid == 1) {
        const std::uint8_t *r = m.ResponseBuffer.data();
        check(m.ResponseLength >= 4 && crcOk(r, m.ResponseLength));
        check(r[0] == 1);
        // A foreign function code is left to the caller's test; a register read must fit its count.
        if (r[1] == function && (function == 3 || function == 4))
            check(m.ResponseLength == 2 * count + 5 && r[2] == 2 * count);
    }
    return 0;
}
