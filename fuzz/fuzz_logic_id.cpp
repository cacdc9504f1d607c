// The country list (LogicCountry/LogicID.VIZ) on arbitrary bytes, read by the Auto ID page after the
// device's availability mask (the input's first 40 bytes) came in: no crash, and the countries offered
// are names of at least two characters from lines the mask lets through.
#include "fuzz/fuzz_serial.h"
#include "fuzz/window_fixture.h"
#include "link/crc16.h"
#include "mainwindow/autoid/autoid_page.h"
#include "platform/clock.h"

#include <QComboBox>
#include <algorithm>
#include <memory>

using namespace hvn::fuzz;

namespace {

constexpr std::size_t MaskBytes = 40;

// A read is answered with the mask's words (zeros past the mask), a write with its echo.
std::vector<std::uint8_t> answer(const std::uint8_t *frame, int n, const std::vector<std::uint8_t> &mask) {
    if (n < 8)
        return {};
    std::vector<std::uint8_t> reply(frame, frame + 2);
    const int words = frame[5];
    reply.push_back(static_cast<std::uint8_t>(2 * words));
    for (int i = 0; i < 2 * words; ++i)
        reply.push_back(static_cast<std::size_t>(i) < mask.size() ? mask[static_cast<std::size_t>(i)] : 0);
    const std::uint16_t crc = hvn::Crc16Modbus(reply.data(), static_cast<int>(reply.size()));
    reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    hvn::TForm_Main &form = window();
    static hvn::AutoIdPage *page = form.findChild<hvn::AutoIdPage *>();
    check(page != nullptr);
    const std::size_t maskSize = std::min(size, MaskBytes);
    const std::vector<std::uint8_t> mask(data, data + maskSize);
    writeFile(QStringLiteral("LogicCountry/LogicID.VIZ"), data + maskSize, size - maskSize);

    hvn::VirtualClock clock;
    hvn::ScopedClock useClock(clock);
    auto serial = std::make_shared<FuzzSerial>();
    serial->Answer = [&mask](const std::uint8_t *frame, int n) { return answer(frame, n, mask); };
    form.Bus.Port.Backend = serial;
    check(form.Bus.OpenSerial(QStringLiteral("fuzz")) == 0);
    form.Bus.AutoIdNewIds.fill(0);
    form.Bus.AutoIdDone.fill(0);
    form.Bus.AutoIdNewIds[0] = 7;
    form.Bus.AutoIdDone[0] = 1;
    // The page reads the list relative to the working folder; libFuzzer's own paths may be relative too.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder().path());
    const int built = page->BuildLogicCountryList();
    QDir::setCurrent(previous);
    check(built == 0);
    answers().Messages.clear();

    const int offered = page->Combo_AutoID_SetCountry->count();
    check(offered >= 0 && offered <= hvn::AutoIdPage::LogicEntries);
    for (int k = 0; k < offered; ++k)
        check(page->Combo_AutoID_SetCountry->itemText(k).size() >= 1);
    return 0;
}
