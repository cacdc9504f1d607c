#pragma once
// The writes of the Japanese single-phase settings panel. Its clear and repair controls also stand on the
// shipment-test and factory panels: those build their writers with the functions below under their own
// control names.
#include "panels/panel_description.h"

#include <vector>

namespace hvn {

// Coils the settings panel switches.
constexpr std::int32_t RepairCoil = 24609;
constexpr std::int32_t EventResetCoil = 24624;

// The energy and run-time reset: the runner's command 40, on the selected device only.
ControlWriter EnergyResetWriter(const QString &button);
// The event-log reset: coil 24624 := 0xFF00.
ControlWriter EventResetWriter(const QString &button);
// The repair coil 24609 := 0xFF00 / 0 on a click of the on and off radios.
std::vector<ControlWriter> RepairWriters(const QString &onRadio, const QString &offRadio);

// Every writer of the settings panel "Japan Set", with its clear buttons, LED test and speed-up, and the
// ground-fault radios that write the insulation coil.
std::vector<ControlWriter> JapanSetWriters();

} // namespace hvn
