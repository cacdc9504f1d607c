/*
 * Builds the fixed write lists of the factory functions and runs them through RunChecked, which
 * stops with a message at the first write that is not echoed. The other commands write their
 * registers directly: grid unlock to one device or fanned out, lifetime energy as two words, and
 * the serial number packed two characters per register. Only ReturnToDefault can return 1, because
 * only it passes endsLoop to RunChecked.
 */
#include "mainwindow/sequences/factory_sequences.h"

#include "link/device_words.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"

#include <QLineEdit>

namespace hvn {

// The first coil is followed by a 500 ms pause before the second.
std::vector<SequenceStep> EnergyResetSteps() {
    return {CoilOnStep(24628, 500), CoilOnStep(24629)};
}

// Five coils, each followed by 500 ms, then register writes in this order.
std::vector<SequenceStep> ClearCloudRegisterSteps() {
    std::vector<SequenceStep> steps;
    for (std::uint16_t coil : {24628, 24629, 24624, 24597, 24643})
        steps.push_back(CoilOnStep(coil, 500));
    steps.push_back(RegisterStep(60416, CloudClearFirstWord));
    steps.push_back(RegisterStep(60416, CloudClearSecondWord));
    steps.push_back(RegisterStep(60566, CloudClearWord));
    steps.push_back(RegisterStep(60567, KeepAliveWord));
    // Twenty pairs follow: index i to 60566, then 0 to 60567. That makes 40 steps and 49 steps in
    // all.
    for (std::uint16_t i = 0; i < 20; ++i) {
        steps.push_back(RegisterStep(60566, i));
        steps.push_back(RegisterStep(60567, 0));
    }
    return steps;
}

std::vector<SequenceStep> PowerLimit2500Steps() {
    std::vector<SequenceStep> steps{RegisterStep(33595, 2500, 200)};
    for (int k = 0; k < 4; ++k) {
        // Word k packs characters 2k and 2k+1, high byte first, so the first eight characters fill
        // 44032..44035. Example: 'A' (0x41) and 'B' (0x42) give 0x4142.
        const auto high = static_cast<std::uint8_t>(PowerLimitModelName[static_cast<std::size_t>(2 * k)]);
        const auto low = static_cast<std::uint8_t>(PowerLimitModelName[static_cast<std::size_t>(2 * k + 1)]);
        steps.push_back(RegisterStep(static_cast<std::uint16_t>(44032 + k),
                                     static_cast<std::uint16_t>(high << 8 | low), 200));
    }
    // The following four registers, 44036..44039, are zeroed.
    for (int k = 0; k < 4; ++k)
        steps.push_back(RegisterStep(static_cast<std::uint16_t>(44036 + k), 0));
    return steps;
}

std::vector<SequenceStep> ReturnToDefaultSteps() {
    return {CoilOnStep(24597), CoilOnStep(24645)};
}

// With endsLoop false, a transport failure ends in a message and a return of 0.
int EnergyReset(TForm_Main &form) {
    return RunChecked(form.Bus, EnergyResetSteps(), false);
}

int ClearCloudRegister(TForm_Main &form) {
    return RunChecked(form.Bus, ClearCloudRegisterSteps(), false);
}

int PowerLimit2500(TForm_Main &form) {
    return RunChecked(form.Bus, PowerLimit2500Steps(), false);
}

int ReturnToDefault(TForm_Main &form) {
    return RunChecked(form.Bus, ReturnToDefaultSteps(), true);
}

int GridUnlock(TForm_Main &form) {
    constexpr std::uint16_t UnlockRegister = 25411;
    constexpr std::uint16_t LockRegister = 48384;
    Modbus &bus = form.Bus;
    // One device gets unlock, a 200 ms pause, then lock. Broadcast fans out the unlock write
    // first, then the lock write.
    if (!form.broadcastChosen()) {
        bus.Request(UnlockRegister, 1, WriteRegisterFn);
        PauseAfterStep(200);
        bus.Request(LockRegister, 1, WriteRegisterFn);
        return 0;
    }
    form.FanOut([&bus] { return bus.Request(UnlockRegister, 1, WriteRegisterFn); }, false);
    form.FanOut([&bus] { return bus.Request(LockRegister, 1, WriteRegisterFn); }, false);
    return 0;
}

int WriteLifeEnergy(TForm_Main &form) {
    Modbus &bus = form.Bus;
    // Only the low 16 bits of Value reach 44224; 44225 is written 0.
    bus.Request(44224, static_cast<std::uint16_t>(form.RunningCommand.Value), WriteRegisterFn);
    bus.Request(44225, 0, WriteRegisterFn);
    return 0;
}

int WriteSerialNumber(TForm_Main &form) {
    // Characters past the thirteenth are not sent.
    constexpr int SerialLength = 13;
    const auto *edit = form.findChild<QLineEdit *>(QStringLiteral("Edit_KeySN"));
    const QString text = edit ? edit->text() : QString();
    // The edit may have been shortened since the command was posted: half a serial number is never sent.
    if (text.size() < SerialLength)
        return 0;
    // Each register carries two 8-bit characters; anything else would be cut into another serial number.
    for (int i = 0; i < SerialLength; ++i) {
        // Only printable ASCII from space to tilde passes, so each character fits one byte.
        if (text.at(i).unicode() < 0x20 || text.at(i).unicode() > 0x7E) {
            dialogs().message(QStringLiteral("Serial number: letters, digits and signs only"));
            return 0;
        }
    }
    Modbus &bus = form.Bus;
    for (int k = 0; k < 7; ++k) {
        const unsigned high = text.at(2 * k).unicode();
        // Thirteen characters need seven registers: the last one carries character 12 high and 0
        // low.
        const unsigned low = 2 * k + 1 < SerialLength ? text.at(2 * k + 1).unicode() : 0;
        bus.Request(static_cast<std::uint16_t>(24832 + k), static_cast<std::uint16_t>(high * 256 + low),
                    WriteRegisterFn);
    }
    // The command word goes only after all seven serial registers.
    bus.Request(24665, SerialNumberCommandWord, WriteRegisterFn);
    return 0;
}

} // namespace hvn
