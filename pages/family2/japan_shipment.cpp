// The shipment-test panel: LED test, the 30-second return time and the clear buttons of the settings
// panel.
#include "pages/family2/japan_fields.h"
#include "pages/family2/japan_page.h"
#include "pages/family2/japan_writers.h"

namespace hvn {

namespace {

// The three LED buttons write 1, 2 or 0 to this register.
constexpr std::int32_t LedRegister = 811;

ControlWriter click(const char *button, std::int32_t reg, std::uint16_t value) {
    return fixedWriter(QLatin1String(button), Trigger::Click, reg, value);
}

} // namespace

// The test radios read coil 24627 as a Coil value and write it with 0xFF00 or 0. Button1 and
// Button2 reuse the settings panel's energy and event-log resets under this panel's names. The
// 30-second button writes 3000 to 48154.
PanelDescription JapanPage::shipmentDescription() {
    PanelDescription d = panel({QStringLiteral("Group_ShipmentTest")}, QStringLiteral("Ship..."));
    FieldDecode led =
        radioField(0, {{1, QStringLiteral("Radio_LEDTestON")}, {0, QStringLiteral("Radio_LEDTestOFF")}});
    led.Raw = RawKind::Coil;
    d.Blocks.push_back(block(1, 24627, 1, {led}));
    d.Writers = {click("Btn_ReclosureTime30Sec", 48154, 3000),
                 click("Btn_LEDTest1", LedRegister, 1),
                 click("Btn_LEDTest2", LedRegister, 2),
                 click("Btn_LEDAllOFF", LedRegister, 0),
                 coilWriter(QStringLiteral("Radio_LEDTestON"), 24627, 0xFF00),
                 coilWriter(QStringLiteral("Radio_LEDTestOFF"), 24627, 0),
                 EnergyResetWriter(QStringLiteral("Button1")),
                 EventResetWriter(QStringLiteral("Button2"))};
    return d;
}

} // namespace hvn
