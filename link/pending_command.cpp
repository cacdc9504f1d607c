/*
 * Queues string-switch clicks in the command slot: each click flips one bit, so a second click on
 * the same string cancels the first. noStringToggles tells when every click has been undone.
 */
#include "link/pending_command.h"

#include "link/command_codes.h"

#include <algorithm>

namespace hvn {

void PendingCommandRecord::collectStringToggle(int index, int forId) {
    if (index < 0 || index >= 16 * StringSwitchRegisters)
        return;
    if (Command != PendingCommandCode::ToggleStringSwitch || ForId != forId)
        clear();
    // Index 21 flips bit 5 of entry 1; Value keeps the last index clicked.
    StringToggles[static_cast<std::size_t>(index / 16)] ^= static_cast<std::uint16_t>(1u << (index % 16));
    Value = static_cast<std::int16_t>(index);
    ForId = forId;
    Command = PendingCommandCode::ToggleStringSwitch;
}

bool PendingCommandRecord::noStringToggles() const {
    return std::all_of(StringToggles.begin(), StringToggles.end(),
                       [](std::uint16_t bits) { return bits == 0; });
}

} // namespace hvn
