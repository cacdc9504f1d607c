/*
 * Packs the per-ID scan tables into a dense list of found devices.
 */
#include "link/device_list.h"

namespace hvn {

int BuildDeviceList(DeviceList &list, const IdTable &foundIds, const IdTable &baudCodes) {
    list.Count = 0;
    for (int id = 1; id <= 254; ++id) {
        // An entry counts only when it holds its own ID, so zero or other entries are skipped.
        if (foundIds[static_cast<std::size_t>(id)] != id)
            continue;
        list.Ids[static_cast<std::size_t>(list.Count)] = id;
        list.BaudCodes[static_cast<std::size_t>(list.Count)] = baudCodes[static_cast<std::size_t>(id)];
        ++list.Count;
    }
    return 0;
}

} // namespace hvn
