#pragma once
// The coding of a panel's height in the page layout files. The sections themselves are those of the
// panel catalogue (PanelInfo::Section), in the catalogue's order.
#include "panels/panel_catalog.h"

#include <QString>
#include <cstdint>

namespace hvn {

// Writer and reader must use the same factor; files read back only with the factor they were written with.
constexpr std::int32_t LayoutNameSumFactor = 1;

// Factor times the sum of the character codes of the section name.
std::int32_t LayoutNameSum(const QString &section);

// What "Height" stores: the height plus the name sum for a panel standing on the page saved, else 40.
std::int32_t EncodeLayoutHeight(const QString &section, std::int32_t height, std::int32_t tag,
                                bool onThisPage);
// A stored 40 stays 40; any other value loses the name sum. The taller heights earlier builds gave four
// panels, and wrote into layout files, read as those panels' expanded heights.
std::int32_t DecodeLayoutHeight(std::int32_t stored, const QString &section);

} // namespace hvn
