/*
 * Fills selector 808 with one page of 96 words for each day, keyed by day number, each word built
 * from the device id, the day and the quarter.
 */
#include "sim/quarter_log.h"

namespace hvn::sim {

std::uint16_t quarterLogValue(int slaveId, int day, int quarter) {
    // Device 3, day 2, quarter 5 gives 3 * 10000 + 2 * 100 + 5 = 30205.
    return static_cast<std::uint16_t>(slaveId * 10000 + day * 100 + quarter);
}

void addQuarterLog(SimDevice &device) {
    PageSelector &selector = device.Selectors[QuarterLogSelector];
    for (int day = 0; day < QuarterLogDays; ++day) {
        std::vector<std::uint16_t> words;
        for (int q = 0; q < QuarterLogValues; ++q)
            words.push_back(quarterLogValue(device.Id, day, q));
        selector.Pages[static_cast<std::uint16_t>(day)] = words;
    }
}

} // namespace hvn::sim
