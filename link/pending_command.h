#pragma once
#include <QString>
#include <array>
#include <cstdint>

namespace hvn {

// The words a command carries into the slot; the post makes the rest of the record.
struct CommandWords {
    std::int32_t Address = 0;
    std::int16_t Value = 0;
    std::int16_t Value2 = 0;
};

// The one queued user write; Command 0 means the slot is empty.
struct PendingCommandRecord {
    static constexpr int StringSwitchRegisters = 4;

    std::int32_t Address = 0; // register or coil number, from 1
    std::int16_t Value = 0;
    std::int16_t Value2 = 0; // second register of a pair
    std::int32_t Command = 0;
    // The device the command was made for: the runner sends it to that device only (-1: whichever device
    // is selected at send time).
    int ForId = -1;
    // Caption of the button that queued a command other than a plain write, for the message when it is
    // not sent; empty: "Write".
    QString Caption{};
    // String switches clicked since the runner last took the slot: bit b of entry w is string 16w + b.
    std::array<std::uint16_t, StringSwitchRegisters> StringToggles{};

    void clear() { *this = PendingCommandRecord(); }

    // A string-switch click for the device forId: its bit joins the collection, or leaves it when clicked
    // before; another command in the slot, or a collection for another device, is replaced.
    void collectStringToggle(int index, int forId);
    // No collected switch is left to write.
    bool noStringToggles() const;
};

} // namespace hvn
