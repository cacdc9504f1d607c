/*
 * Builds the settings panel's writers from a few shapes: coil writes of 0xFF00 for on and 0 for
 * off, click-triggered coil writes for buttons, and the energy reset as a pending command.
 * JapanSetWriters pairs the radios of eight coils and adds the repair pair through RepairWriters.
 * It then adds the clear, speed-up and LED-test buttons. The shipment panel reuses the two reset
 * functions.
 */
#include "pages/family2/japan_writers.h"

#include "panels/panel_builders.h"

namespace hvn {

namespace {

constexpr std::int32_t LedTestCoil = 24713;
constexpr std::int32_t InsulationCoil = 24641;

// A coil writer with the trigger set to Click, for buttons rather than radios.
ControlWriter clicked(const QString &button, std::int32_t coil, std::uint16_t value) {
    ControlWriter w = coilWriter(button, coil, value);
    w.On = Trigger::Click;
    return w;
}

} // namespace

ControlWriter EnergyResetWriter(const QString &button) {
    return commandWriter(button, Trigger::Click, PendingCommandCode::EnergyReset);
}

ControlWriter EventResetWriter(const QString &button) {
    return clicked(button, EventResetCoil, 0xFF00);
}

std::vector<ControlWriter> RepairWriters(const QString &onRadio, const QString &offRadio) {
    return {coilWriter(onRadio, RepairCoil, 0xFF00), coilWriter(offRadio, RepairCoil, 0)};
}

std::vector<ControlWriter> JapanSetWriters() {
    const struct {
        const char *On, *Off;
        std::int32_t Coil;
    } pairs[] = {{"Radio_StartON", "Radio_StartOFF", 24576},
                 {"Radio_24577SA", "Radio_24577GT", 24577},
                 {"Radio_RCMU1ON", "Radio_RCMU1OFF", 24595},
                 {"Radio_RCMU2ON", "Radio_RCMU2OFF", 24642},
                 {"Radio_ParllModeON", "Radio_ParllModeOFF", 24649},
                 {"Radio_ThermalDisON", "Radio_ThermalDisOFF", 24617},
                 {"Radio_DefaultON", "Radio_DefaultOFF", 24626},
                 {"Radio_GfONJapan", "Radio_GfOFFJapan", InsulationCoil}};
    std::vector<ControlWriter> writers;
    for (const auto &p : pairs) {
        writers.push_back(coilWriter(QLatin1String(p.On), p.Coil, 0xFF00));
        writers.push_back(coilWriter(QLatin1String(p.Off), p.Coil, 0));
    }
    for (ControlWriter &w :
         RepairWriters(QStringLiteral("Radio_RepairONJapan"), QStringLiteral("Radio_RepairOFFJapan")))
        writers.push_back(std::move(w));
    writers.push_back(EnergyResetWriter(QStringLiteral("Btn_EnergyReset")));
    writers.push_back(EventResetWriter(QStringLiteral("Btn_EventReset")));
    // Speed Up writes the same coil and value as the Repair ON radio.
    writers.push_back(clicked(QStringLiteral("Btn_CountSpeedup"), RepairCoil, 0xFF00));
    writers.push_back(clicked(QStringLiteral("Btn_LedTestON"), LedTestCoil, 0xFF00));
    writers.push_back(clicked(QStringLiteral("Btn_LedTestOFF"), LedTestCoil, 0));
    return writers;
}

} // namespace hvn
