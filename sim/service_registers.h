#pragma once
// The registers of the second family's service tools that do more than store: the energy histories behind
// the day and month page selectors, the lifetime totals that the holding registers 44224..44227 set, the
// serial number, and selector writes a device refuses.
#include "sim/sim_device.h"

#include <cstdint>

namespace hvn::sim {

constexpr int DayPageSelector = 809;
constexpr int MonthPageSelector = 810;
constexpr int TotalsInput = 1076;    // total energy and total generating time, two registers each
constexpr int TotalsHolding = 44224; // written by the energy clone; the device shows them at 1076..1079
constexpr int CloneSerialRegister = 24832;
constexpr int CloneCommandRegister = 24665;

// Chain key EnergyHistory=<seed>: a year of days (two words each) on the day pages 0, 32 .. 352, ten years
// of months on the month pages 0, 24 .. 96, the totals and the serial number (from Serial=, else made from
// the seed), all different for different seeds and none zero.
void addEnergyHistory(SimDevice &d, int seed);

// The words of day d (0..365) and month m (0..119) that addEnergyHistory gives.
std::uint16_t historyDayWord(int seed, int day, int word);
std::uint16_t historyMonthWord(int seed, int month, int word);

// Chain key RefuseWrites=<register,...>: a function 6 write to such a register changes nothing and is
// answered with exception 4 (a selector the device will not switch).
void refuseWrites(SimDevice &d, std::uint16_t reg);

} // namespace hvn::sim
