#include "sim/sequence_registers.h"

#include "link/device_words.h"

namespace hvn::sim {

namespace {

void holding(SimDevice &d, int reg, std::uint16_t value) {
    d.Holding.emplace(static_cast<std::uint16_t>(reg), value);
}

} // namespace

void addSequenceRegisters(SimDevice &d) {
    for (int coil : {24593, 24594, 24597, 24624, 24628, 24629, 24643, 24645, 24693})
        d.Coils.emplace(static_cast<std::uint16_t>(coil), false);

    // Factory functions, unlocks, serial number and lifetime energy.
    for (int reg : {60416, 60566, 60567, 33595, 25411, 48384, 44224, 44225, 24665})
        holding(d, reg, 0);
    for (int reg = 44032; reg <= 44039; ++reg)
        holding(d, reg, 0);
    for (int reg = 24832; reg <= 24838; ++reg)
        holding(d, reg, 0);
    // Dry-contact test: relay 1 in mode 3, the test off; the country code.
    holding(d, 52738, 3);
    holding(d, 52742, 0);
    holding(d, 797, 0);
    // Register map (0 the maker's own), read-modify-write registers and the string switches.
    holding(d, 802, 0);
    holding(d, 33648, 0x1230);
    holding(d, 25675, 0x0001);
    for (int reg = 48944; reg <= 48947; ++reg)
        holding(d, reg, 0);
    holding(d, 24858, 1241);
    for (int reg = 48931; reg <= 48933; ++reg)
        holding(d, reg, 0);
    // The DC-input gain table: channel selector 33536 and the three pairs of each quantity.
    for (int reg = 33536; reg <= 33545; ++reg)
        holding(d, reg, 0);
    // Identity block read before a maximum-power write: word 0 the kind, word 7 the scale word.
    for (int reg = 40988; reg <= 40995; ++reg)
        d.Input.emplace(static_cast<std::uint16_t>(reg), 0);

    // Auto ID's country step.
    holding(d, CountryStateRegister, 0);
    holding(d, CountryCodeRegister, 0);
    for (int j = 0; j < CountryAvailabilityWords; ++j)
        d.Input.emplace(static_cast<std::uint16_t>(CountryAvailabilityRegister + j), 0);

    if (d.Selectors.count(StringChannelSelector) == 0) {
        PageSelector s;
        s.Window = StringWordsWindow;
        s.Size = 3;
        for (std::uint16_t channel = 0; channel < 12; ++channel)
            s.Pages[channel] = {StringGainExpectedHL, StringGainExpectedB, StringGainExpectedHL};
        d.Selectors[StringChannelSelector] = s;
    }
    // Pages 48..53 of selector 800: raw counts of DC input 1..6 at 1068 (voltage), 1069 (current), 1070
    // (power).
    if (auto page = d.Selectors.find(800); page != d.Selectors.end()) {
        for (std::uint16_t input = 0; input < 6; ++input) {
            std::vector<std::uint16_t> &words = page->second.Pages[static_cast<std::uint16_t>(48 + input)];
            if (words.size() >= 14)
                continue; // the map gives this input's counts
            words.resize(14, 0);
            words[11] = static_cast<std::uint16_t>(2000 + input);
            words[12] = static_cast<std::uint16_t>(1000 + input);
            words[13] = static_cast<std::uint16_t>(500 + input);
        }
    }
}

void offerCountries(SimDevice &d, std::initializer_list<int> codes) {
    for (int j = 0; j < CountryAvailabilityWords; ++j)
        d.Input[static_cast<std::uint16_t>(CountryAvailabilityRegister + j)] = 0;
    for (int code : codes) {
        if (code < 0 || code >= 16 * CountryAvailabilityWords)
            continue;
        d.Input[static_cast<std::uint16_t>(CountryAvailabilityRegister + code / 16)] |=
            static_cast<std::uint16_t>(1u << (code % 16));
    }
}

} // namespace hvn::sim
