#pragma once
// Caption and width variants of the panels that serve devices and grid codes naming the same quantities
// differently. Each routine sets a fixed set of captions or widths chosen by one number; a number it does
// not know changes nothing. Controls are found by name under root (the main window); missing ones are
// skipped, so a panel that is not built yet costs nothing.
#include <cstdint>

class QWidget;

namespace hvn {

// -1 "Voltage", 0 "Voltage(L-N)", 1 "Voltage(L-L)", 2 "Voltage(L-N)" with the 21 per-phase labels shown.
// fromRead: a read chose the variant, so what it changes goes back when the device is forgotten.
void ApplyVoltageTitles(QWidget *root, std::int32_t variant, bool fromRead = false);
// 0 "Output 1".."Output 3", 1 "VAB", "VBC", "VAC".
void ApplyOutputTitles(QWidget *root, std::int32_t set);
// Row captions of the voltage protection panel: 0 long texts, 1 "HV2".., 2 "OV2"..
void ApplyVoltProtectionCaptions(QWidget *root, std::int32_t set);
// Row captions of the frequency protection panel: 0 long texts, 1 "HF2".., 2 "OF2"..
void ApplyFreqProtectionCaptions(QWidget *root, std::int32_t set);
// Captions of the Q(U) panel: 0 "Q_Vmax".., 1 "Q4"..
void ApplyQofUCaptions(QWidget *root, std::int32_t set);
// Widths of the fan-failure panel by the option: 0 F0..F15, 1 F0..F31.
void ApplyFanFailWidths(QWidget *root, std::int32_t fanFailOption);
// Width, caption set and second slow stage of the voltage protection panel by VacProtectMode.
void ApplyVacProtectMode(QWidget *root, std::int32_t mode);

} // namespace hvn
