#pragma once
// What the window knows of the selected device and the chosen mode, shared with every page.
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

// The selected device's identity as read by the identity panel, and the chosen mode's options. The window
// owns one; pages read and update it through their environment.
struct DeviceState {
    MonitorOptionValues MonitorOptions;
    ::hvn::ScaleFactors ScaleFactors;
    std::int32_t PhaseCount = 0;
    std::int32_t StringCount = 0;
    std::uint8_t SignedValues = 0;
    std::uint8_t InvRemoteOn = 0;
    // The device the four fields above were read from (its version block and model type answered).
    // AnyDevice: a state given its fields rather than reading them; the window's starts at NoDevice.
    static constexpr std::int32_t AnyDevice = -2;
    static constexpr std::int32_t NoDevice = -1;
    std::int32_t FieldsReadFrom = AnyDevice;

    // Whether a value of that device may be scaled, shown or written with the fields.
    bool FieldsReadFor(std::int32_t slaveId) const {
        return FieldsReadFrom == AnyDevice || (FieldsReadFrom >= 0 && FieldsReadFrom == slaveId);
    }
};

// What a typed value that the device's fields scale is refused with before they are read from it.
inline constexpr const char *StillReadingMessage = "The inverter is still being read, please try again";

} // namespace hvn
