#include "mainwindow/sequences/power_limits.h"

#include "link/convert.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/sequence_steps.h"
#include "panels/panel_builders.h"
#include "panels/panel_writers.h"
#include "platform/dialogs.h"

#include <vector>

namespace hvn {

namespace {

// The identity block whose last word is the scale word.
constexpr std::uint16_t IdentityRegister = 40988;
constexpr std::uint16_t IdentityCount = 8;

// The maximum power as one device takes it, in its own units: what it refuses applies to each device here.
ControlWriter MaxPowerWriter(std::uint16_t address) {
    return intWriter(QStringLiteral("Edit_MaxPower"), address, Factor::Power, QString());
}

} // namespace

int BroadcastMaxPower(TForm_Main &form) {
    if (form.DeviceList.Count == 0) {
        dialogs().message(QStringLiteral("No device in the list: nothing written"));
        return 0;
    }
    Modbus &bus = form.Bus;
    const auto address = static_cast<std::uint16_t>(form.RunningCommand.Address);
    const ::hvn::ScaleFactors selected = form.ScaleFactors;
    // The watts checked when Enter was pressed; the edit may hold other text by now.
    const auto typed = static_cast<std::uint16_t>(form.RunningCommand.Value);
    QStringList skipped;
    QStringList tooSmall;
    form.FanOut(
        [&] {
            // Another device's multiplier would write a limit wrong by 10 to 1000 times.
            if (bus.Request(IdentityRegister, IdentityCount, ReadInputFn) != 0 || !bus.ReplyOk(ReadInputFn) ||
                bus.ResponseBuffer[2] != 2 * IdentityCount) {
                skipped << QString::number(bus.CurrentSlaveId);
                return 0;
            }
            ScaleFactors sf;
            DecodeScaleWord(bus.Word(7), bus.Word(0), sf);
            const int multiplier = sf.PowerMultiplier > 0 ? sf.PowerMultiplier : 1;
            const auto scaled = static_cast<std::uint16_t>(typed / multiplier);
            // A limit of 0 W would stop the device: it is refused as one device's write would be.
            if (typed != 0 && scaled == 0) {
                tooSmall << QStringLiteral("ID %1: %2")
                                .arg(bus.CurrentSlaveId)
                                .arg(SmallestValueMessage(MaxPowerWriter(address), multiplier));
                return 0;
            }
            return bus.Request(address, scaled, WriteRegisterFn);
        },
        false);
    form.ScaleFactors = selected;
    QStringList lines;
    if (!skipped.isEmpty())
        lines << QStringLiteral("Error - Read %1: ID %2")
                     .arg(IdentityRegister)
                     .arg(skipped.join(QStringLiteral(", ")));
    lines << tooSmall;
    if (!lines.isEmpty())
        dialogs().message(lines.join(QLatin1Char('\n')));
    return 0;
}

int SetMaxApparentPower(TForm_Main &form) {
    const int v = form.RunningCommand.Value;
    std::vector<SequenceStep> steps{CoilOffStep(24593, 200), CoilOffStep(24594, 500)};
    if (v >= 0 && v <= 2)
        steps.push_back(RegisterStep(24858, static_cast<std::uint16_t>(1241 + v), 500));
    else
        steps.back().PauseMs += 500;
    steps.push_back(CoilOnStep(24593, 200));
    steps.push_back(CoilOnStep(24594));
    return RunUnchecked(form.Bus, steps);
}

} // namespace hvn
