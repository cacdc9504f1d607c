#pragma once
// Plain records the main window shares with every page.
#include "link/convert.h"

#include <cstdint>

namespace hvn {

// Options of the chosen monitor mode (its option file); until a mode is chosen, the start values.
struct MonitorOptionValues {
    std::int32_t ReclosureTimeRate = 10;
    std::int32_t ReactiveSign = 0; // 0 "Ind+ ; Cap-", 1 "Ind- ; Cap+"
    std::int32_t CosPhiSet = 0;    // 0 = 1 %, 1 = 0.1 %
    std::int32_t InverterState = 0;
    std::uint8_t ConstVoltShown = 0;
    std::int32_t JapanUserSettingMode = 0;
    std::int32_t VacProtectMode = 0;
    std::uint8_t ActiveSlopeShown = 0;
    std::uint8_t LanguageSelectShown = 0;
    std::int32_t ShowAcMode = 0;
    std::int32_t ShowAcTitle = 0;
    std::int32_t ShowGsFacMode = 0;
    std::int32_t ShowQofUMode = 0;
    std::int32_t ReactivePowerMode = 0;
    std::int32_t VersionShowDateCode = 0;
    std::uint8_t WritePermissionLocked = 0;
    std::int32_t FanFailOption = 0;
};

// The window's scale factors are the decoded scale word (link/convert.h).
using WindowScaleFactors = ScaleFactors;

} // namespace hvn
