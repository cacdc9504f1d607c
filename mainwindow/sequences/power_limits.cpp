#include "mainwindow/sequences/power_limits.h"

#include "link/convert.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/sequence_steps.h"
#include "platform/dialogs.h"

#include <QLineEdit>
#include <vector>

namespace hvn {

namespace {

// The identity block whose last word is the scale word.
constexpr std::uint16_t IdentityRegister = 40988;
constexpr std::uint16_t IdentityCount = 8;

} // namespace

int BroadcastMaxPower(TForm_Main &form) {
    Modbus &bus = form.Bus;
    const auto address = static_cast<std::uint16_t>(bus.PendingCommand.Address);
    const ::hvn::ScaleFactors selected = form.ScaleFactors;
    const auto *edit = form.findChild<QLineEdit *>(QStringLiteral("Edit_MaxPower"));
    const auto typed = static_cast<std::uint16_t>(SafeStrToInt(edit ? edit->text() : QString()));
    QStringList skipped;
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
            return bus.Request(address, static_cast<std::uint16_t>(typed / multiplier), WriteRegisterFn);
        },
        false);
    form.ScaleFactors = selected;
    if (!skipped.isEmpty())
        dialogs().message(QStringLiteral("Error - Read %1: ID %2")
                              .arg(IdentityRegister)
                              .arg(skipped.join(QStringLiteral(", "))));
    return 0;
}

int SetMaxApparentPower(TForm_Main &form) {
    const int v = form.Bus.PendingCommand.Value;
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
