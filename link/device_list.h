#pragma once
#include <array>
#include <cstdint>

namespace hvn {

// The listed devices, in ascending slave-ID order.
struct DeviceList {
    int Count = 0;
    std::array<int, 255> Ids{};
    std::array<int, 255> BaudCodes{}; // 1 = 9600, 2 = 19200, 3 = 38400 baud
};

using IdTable = std::array<std::int32_t, 255>; // one entry per slave ID 0..254

// Fills list from the ID-scan tables (IDs 1 to 254 whose FoundIds entry holds the ID itself).
int BuildDeviceList(DeviceList &list, const IdTable &foundIds, const IdTable &baudCodes);

} // namespace hvn
