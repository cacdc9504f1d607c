// The number parsers on arbitrary text (UTF-8 and UTF-16): typed integers, typed decimals and a typed
// register value. No crash, no undefined arithmetic, and an accepted register value fits its register.
#include "link/convert.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

void parseAll(const QString &text, double scale) {
    hvn::SafeStrToInt(text);
    const long double f = hvn::SafeStrToFloat(text);
    check(!std::isnan(f));
    check(!text.isEmpty() || f == 0);
    for (const bool signedRegister : {false, true}) {
        const hvn::RegisterInput r = hvn::ParseRegisterInput(text, scale, signedRegister);
        check(!r.Valid || !r.Range.isEmpty());
        if (r.Valid && signedRegister)
            check(std::fabs(static_cast<std::int16_t>(r.Word) / scale - static_cast<double>(f)) <=
                  1.0 / scale + 1e-9);
        if (r.Valid && !signedRegister)
            check(std::fabs(r.Word / scale - static_cast<double>(f)) <= 1.0 / scale + 1e-9);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    static const double scales[] = {1, 10, 100, 1000, 0.1, 3};
    const double scale = scales[data[0] % 6];
    const char *text = reinterpret_cast<const char *>(data + 1);
    const auto n = static_cast<qsizetype>(size - 1);
    parseAll(QString::fromUtf8(text, n), scale);
    std::u16string units(static_cast<std::size_t>(n / 2), u'\0');
    std::memcpy(units.data(), data + 1, units.size() * 2);
    parseAll(QString::fromStdU16String(units), scale);
    return 0;
}
