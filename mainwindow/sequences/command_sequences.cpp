/*
 * Maps each pending command code to a function that runs its sequence against the main window, so
 * the window's command runner can dispatch by code. Most codes go through the bind helper to a
 * free function that takes the form. The two dry-contact codes go to one test object created here
 * and returned to the caller. The six gain calibration codes share one step function, and each
 * closure passes its own code.
 */
#include "mainwindow/sequences/command_sequences.h"

#include "link/command_codes.h"
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/dry_contact_test.h"
#include "mainwindow/sequences/factory_sequences.h"
#include "mainwindow/sequences/gain_calibration.h"
#include "mainwindow/sequences/mode_bits.h"
#include "mainwindow/sequences/power_limits.h"
#include "mainwindow/sequences/protocol_switch.h"
#include "mainwindow/sequences/string_channels.h"

namespace hvn {

DryContactTest *InstallCommandSequences(TForm_Main &form) {
    namespace C = PendingCommandCode;
    // Each closure holds the form by reference, so the form must outlive every registered command;
    // fn is a plain function pointer copied into the closure.
    const auto bind = [&form](int code, int (*fn)(TForm_Main &)) {
        form.RegisterCommand(code, [&form, fn] { return fn(form); });
    };
    // The constructor makes the form its QObject parent, so the form deletes it.
    auto *dryContact = new DryContactTest(form);
    bind(C::EnergyReset, EnergyReset);
    bind(C::ClearCloudRegister, ClearCloudRegister);
    bind(C::PowerLimit2500, PowerLimit2500);
    bind(C::ReturnToDefault, ReturnToDefault);
    bind(C::GridUnlock, GridUnlock);
    bind(C::WriteLifeEnergy, WriteLifeEnergy);
    bind(C::WriteSerialNumber, WriteSerialNumber);
    // The raw pointer stays valid for as long as the form that owns the object.
    form.RegisterCommand(C::DryContactTestOn, [dryContact] { return dryContact->On(); });
    form.RegisterCommand(C::DryContactTestOff, [dryContact] { return dryContact->Off(); });
    bind(C::BroadcastMaxPower, BroadcastMaxPower);
    bind(C::SwitchToSunSpec, SwitchToSunSpec);
    bind(C::SwitchToNativeProtocol, SwitchToNativeProtocol);
    bind(C::SetJapan3PRunStMode, SetJapan3PRunStMode);
    bind(C::SetC87152TestMode, SetC87152TestMode);
    bind(C::ToggleStringSwitch, ToggleStringSwitch);
    bind(C::SetMaxApparentPower, SetMaxApparentPower);
    bind(C::StrCurrentEnableDC12, StrCurrentEnableDC12);
    bind(C::StringGainTest, StringGainTest);
    bind(C::GainSelect, GainSelect);
    // The code is captured by value, so each of the six closures keeps its own code.
    for (int code : {C::GainCaliVdcLow, C::GainCaliVdcHigh, C::GainCaliIdcLow, C::GainCaliIdcHigh,
                     C::GainCaliPdcLow, C::GainCaliPdcHigh})
        form.RegisterCommand(code, [&form, code] { return GainCalibrationStep(form, code); });
    return dryContact;
}

} // namespace hvn
