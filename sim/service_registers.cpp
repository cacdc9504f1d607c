/*
 * Derives energy histories, lifetime totals and a serial number from one seed and stores them in a
 * device. addHistoryPages lays the generated words out in pages of the day and month selectors.
 * Write hooks keep each totals input register equal to its holding register after a write.
 */
#include "sim/service_registers.h"

#include <string>

namespace hvn::sim {

namespace {

constexpr int Days = 366;
constexpr int Months = 120;
constexpr int DaysPerPage = 32;
constexpr int MonthsPerPage = 24;
constexpr std::uint8_t DeviceFailure = 4;

// Two characters a register, the first in the high byte.
void putSerial(SimDevice &d, const std::string &serial) {
    // Seven registers hold 14 characters; a shorter serial is padded with spaces and a longer one
    // is cut. With seed 42 the made serial "HJSIM100000042" fills all 14, and register 0 holds 'H'
    // << 8 | 'J'.
    for (int k = 0; k < 7; ++k) {
        const auto hi =
            static_cast<std::uint8_t>(static_cast<std::size_t>(2 * k) < serial.size() ? serial[2 * k] : ' ');
        const auto lo = static_cast<std::uint8_t>(
            static_cast<std::size_t>(2 * k + 1) < serial.size() ? serial[2 * k + 1] : ' ');
        d.Holding[static_cast<std::uint16_t>(CloneSerialRegister + k)] =
            static_cast<std::uint16_t>(hi << 8 | lo);
    }
}

void addHistoryPages(PageSelector &s, int perPage, int total, int seed,
                     std::uint16_t (*wordOf)(int, int, int)) {
    // Pages are keyed by their first day or month; the 366 days give pages 0 to 352, the last
    // holding days 352..365 followed by zeros.
    for (int first = 0; first < total; first += perPage) {
        std::vector<std::uint16_t> words(static_cast<std::size_t>(2 * perPage), 0);
        for (int k = 0; k < perPage && first + k < total; ++k)
            for (int w = 0; w < 2; ++w)
                words[static_cast<std::size_t>(2 * k + w)] = wordOf(seed, first + k, w);
        s.Pages[static_cast<std::uint16_t>(first)] = words;
    }
}

} // namespace

std::uint16_t historyDayWord(int seed, int day, int word) {
    // Energy in 0.1 kWh and generating minutes.
    return static_cast<std::uint16_t>(word == 0 ? (seed * 1009 + day * 37) % 600 + 1
                                                : (seed * 7 + day * 13) % 900 + 1);
}

std::uint16_t historyMonthWord(int seed, int month, int word) {
    return static_cast<std::uint16_t>(word == 0 ? (seed * 3001 + month * 511) % 18000 + 1
                                                : (seed * 11 + month * 17) % 27000 + 1);
}

void addEnergyHistory(SimDevice &d, int seed) {
    if (d.Selectors.count(DayPageSelector) == 0 || d.Selectors.count(MonthPageSelector) == 0)
        d.addStandardSelectors();
    addHistoryPages(d.Selectors[DayPageSelector], DaysPerPage, Days, seed, historyDayWord);
    addHistoryPages(d.Selectors[MonthPageSelector], MonthsPerPage, Months, seed, historyMonthWord);
    // Seed 1 gives energy 112345, stored low word first as 0xB6D9 then 0x0001, and hours 5321.
    const std::uint32_t energy = 100000u + static_cast<std::uint32_t>(seed) * 12345u;
    const std::uint32_t hours = 5000u + static_cast<std::uint32_t>(seed) * 321u;
    const std::uint16_t totals[4] = {
        static_cast<std::uint16_t>(energy & 0xFFFF), static_cast<std::uint16_t>(energy >> 16),
        static_cast<std::uint16_t>(hours & 0xFFFF), static_cast<std::uint16_t>(hours >> 16)};
    for (int k = 0; k < 4; ++k) {
        const auto in = static_cast<std::uint16_t>(TotalsInput + k);
        const auto hold = static_cast<std::uint16_t>(TotalsHolding + k);
        d.Input[in] = totals[k];
        d.Holding[hold] = totals[k];
        // Returning 0 lets the write succeed, whereas the hook from refuseWrites returns exception
        // 4 and stores nothing.
        d.WriteHooks[hold] = [hold, in](SimDevice &dev, std::uint16_t value) -> std::uint8_t {
            dev.Holding[hold] = value;
            dev.Input[in] = value;
            return 0;
        };
    }
    putSerial(d, d.Serial.empty() ? "HJSIM" + std::to_string(100000000 + seed) : d.Serial);
    // emplace leaves any value already present.
    d.Holding.emplace(static_cast<std::uint16_t>(CloneCommandRegister), 0);
}

void refuseWrites(SimDevice &d, std::uint16_t reg) {
    d.WriteHooks[reg] = [](SimDevice &, std::uint16_t) { return DeviceFailure; };
}

} // namespace hvn::sim
