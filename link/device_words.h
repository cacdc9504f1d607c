#pragma once
// Fixed words that the inverter defines and no file carries. The program and the simulated inverter
// both take them from here, so the two sides always agree; the values are this project's choice.
#include <array>
#include <cstdint>

namespace hvn {

// Written to 60515 at the start of every TCP poll pass; two command sequences also write it to 60567
// and 24665. Above 2359, so it can never be mistaken for a time-of-day word.
constexpr std::uint16_t KeepAliveWord = 0xA55A;

// Marks a battery time window that is not in use; the device takes the keep-alive word for it.
constexpr std::uint16_t EmptyTimeSlot = KeepAliveWord;

// Written to 24665 after the serial-number registers (the second command word of that register).
constexpr std::uint16_t SerialNumberCommandWord = 0x5A53;

// Written to 60566 by the cloud-register clear, before the keep-alive word goes to 60567.
constexpr std::uint16_t CloudClearWord = 0x5AC1;

// The two words the cloud-register clear writes to 60416, in this order.
constexpr std::uint16_t CloudClearFirstWord = 512;
constexpr std::uint16_t CloudClearSecondWord = 1024;

// Written to 832 before input 1131 is read: the device then shows the single-phase leakage resistance.
constexpr std::uint16_t LeakageSelectorWord = 0x0101;

// Written to 832 before input 1128 is read: the device then shows its arc-fault count there.
constexpr std::uint16_t AfciCountSelectorWord = 31920;

// Written to 24665 to make the device keep its settings; also the energy clone's closing word.
constexpr std::uint16_t SaveWord = 0x5AA0;

// Energy-clone brackets written to 24665 around the day and month history writes.
constexpr std::uint16_t DayHistoryBeginWord = 0x5AD1;
constexpr std::uint16_t DayHistoryEndWord = 0x5AD2;
constexpr std::uint16_t MonthHistoryBeginWord = 0x5AE1;
constexpr std::uint16_t MonthHistoryEndWord = 0x5AE2;

// Written to 25411 by the communication-protection panel's manual unlock.
constexpr std::uint16_t ManualUnlockWord = 0xA5C3;

// The model name that the 2500 W power-limit sequence writes into 44032..44035.
constexpr std::array<char, 8> PowerLimitModelName = {'H', 'V', '2', '5', '0', '0', 'T', 'L'};

// Guard payload of the first enter-bootloader command; also the start marker of an image's meta block.
constexpr std::array<std::uint8_t, 7> EnterBoot1Guard = {0xA5, 0x5A, 0x48, 0x56, 0x4E, 0x4D, 0x3C};
// Guard payload of the second enter-bootloader command; also the end marker of the meta block.
constexpr std::array<std::uint8_t, 7> EnterBoot2Guard = {0x3E, 0x4D, 0x4E, 0x56, 0x48, 0x5A, 0xA5};

// Product IDs an image may go onto besides its own: an entry with AnyDevice takes every device, the
// others the device product IDs listed (0 ends a list). Every other image fits only its own product ID.
struct ProductIdCompatibility {
    std::uint32_t ImageProductId;
    bool AnyDevice;
    std::array<std::uint32_t, 2> DeviceProductIds;
};
constexpr std::array<ProductIdCompatibility, 7> ProductIdCompatibilityTable = {{
    {0x00010000, true, {0, 0}},
    {0x00020000, true, {0, 0}},
    {0x00010101, false, {0x00010102, 0}},
    {0x00010201, false, {0x00010202, 0x00010203}},
    {0x00020101, false, {0x00020102, 0}},
    {0x00020201, false, {0x00020202, 0x00020203}},
    {0x00030101, false, {0x00030102, 0x00030103}},
}};

// The words each string-current channel holds on a device that passes the string-gain test: H and L,
// and B between them.
constexpr std::uint16_t StringGainExpectedHL = 5010;
constexpr std::uint16_t StringGainExpectedB = 135;

// The device type whose devices take the second built-in country list.
constexpr std::uint32_t SecondCountryListDeviceType = 0x00010203;

} // namespace hvn
