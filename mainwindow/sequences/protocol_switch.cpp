/*
 * Writes the protocol register, with 5 for SunSpec or 0 for the native protocol, to the selected
 * device or fanned out to every listed one. Only the SunSpec switch asks for confirmation first.
 */
#include "mainwindow/sequences/protocol_switch.h"

#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"

namespace hvn {

namespace {

constexpr std::uint16_t ProtocolRegister = 802;
constexpr std::uint16_t SunSpecProtocol = 5;
constexpr std::uint16_t NativeProtocol = 0;

// Returns 1 only on a transport failure. Otherwise the check message always follows, because the
// write's echo is not examined.
int switchProtocol(TForm_Main &form, std::uint16_t protocol) {
    Modbus &bus = form.Bus;
    if (form.broadcastChosen()) {
        if (form.FanOut([&bus, protocol] { return bus.Request(ProtocolRegister, protocol, WriteRegisterFn); },
                        true) == 1)
            return 1;
    } else if (bus.Request(ProtocolRegister, protocol, WriteRegisterFn) == 1) {
        return 1;
    }
    dialogs().message(QStringLiteral("Check Protocol Please"));
    return 0;
}

} // namespace

// Any answer but Yes leaves the protocol unwritten.
int SwitchToSunSpec(TForm_Main &form) {
    if (dialogs().question(QStringLiteral("Are you sure to change protocol?"), QStringLiteral("Warning")) !=
        Dialogs::Answer::Yes)
        return 0;
    return switchProtocol(form, SunSpecProtocol);
}

int SwitchToNativeProtocol(TForm_Main &form) {
    return switchProtocol(form, NativeProtocol);
}

} // namespace hvn
