#include "layout/layout_sections.h"

namespace hvn {

std::int32_t LayoutNameSum(const QString &section) {
    std::int32_t sum = 0;
    for (const QChar c : section)
        sum += c.unicode();
    return LayoutNameSumFactor * sum;
}

std::int32_t EncodeLayoutHeight(const QString &section, std::int32_t height, std::int32_t tag,
                                bool onThisPage) {
    if (height != tag || !onThisPage)
        return CollapsedHeight;
    return height + LayoutNameSum(section);
}

std::int32_t DecodeLayoutHeight(std::int32_t stored, const QString &section) {
    if (stored == CollapsedHeight)
        return CollapsedHeight;
    // 64-bit difference: a stored value near the 32-bit limit must not overflow.
    const std::int64_t h = static_cast<std::int64_t>(stored) - LayoutNameSum(section);
    if (h < INT32_MIN || h > INT32_MAX)
        return CollapsedHeight;
    return static_cast<std::int32_t>(h);
}

} // namespace hvn
