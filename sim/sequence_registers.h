#pragma once
// The registers and coils that the program's command sequences and the Auto ID page's country step
// touch, with plausible start values, so a simulated device answers them instead of refusing.
#include "sim/sim_device.h"

#include <cstdint>

namespace hvn::sim {

// Input register 41269 + j, bit b, offers country code 16 j + b.
constexpr int CountryAvailabilityRegister = 41269;
constexpr int CountryAvailabilityWords = 20;
// 0x4000: the device needs no country setting; anything else: it takes one.
constexpr int CountryStateRegister = 25338;
constexpr int CountryCodeRegister = 48161;
// Holding 48928 chooses the string-current channel 0..11 whose three words input 53760.. shows.
constexpr int StringChannelSelector = 48928;
constexpr int StringWordsWindow = 53760;

// Maps what is not mapped yet; values already there stay. The string channels show the words a good
// device holds; the DC-input pages 48..53 of selector 800 show raw counts at 1068..1070.
void addSequenceRegisters(SimDevice &d);

// Offers exactly these country codes (0..319).
void offerCountries(SimDevice &d, std::initializer_list<int> codes);

} // namespace hvn::sim
