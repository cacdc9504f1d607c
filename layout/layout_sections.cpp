#include "layout/layout_sections.h"

namespace hvn {

namespace {

// Earlier builds made these panels taller so that wrapped captions fit; their content scrolls now.
struct EarlierHeight {
    const char *Section;
    std::int32_t Enlarged;
    std::int32_t Height;
};
constexpr EarlierHeight EarlierHeights[] = {
    {"JapUserSet", 940, 920}, {"PFCtrl", 460, 400}, {"Factory", 315, 280}, {"ErrorEvent", 1040, 675}};

std::int32_t fromEarlierBuilds(std::int32_t h, const QString &section) {
    for (const EarlierHeight &e : EarlierHeights)
        if (h == e.Enlarged && section == QLatin1String(e.Section))
            return e.Height;
    return h;
}

} // namespace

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
    return fromEarlierBuilds(static_cast<std::int32_t>(h), section);
}

} // namespace hvn
