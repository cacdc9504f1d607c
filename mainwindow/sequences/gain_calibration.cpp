#include "mainwindow/sequences/gain_calibration.h"

#include "link/command_codes.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/sequence_steps.h"
#include "platform/dialogs.h"

#include <QLabel>

namespace hvn {

namespace {

constexpr std::uint16_t PageSelectRegister = 800;
constexpr std::uint16_t GainTableSelectRegister = 33536;
constexpr int DcInputPageBase = 48;
constexpr int GainChannels = 6;
constexpr int GainOne = 4096;

struct GainQuantity {
    int LowCode;
    int HighCode;
    std::uint16_t CountRegister;
    std::uint16_t BoundaryRegister;
    std::uint16_t LowGainRegister;
    std::uint16_t HighGainRegister;
    std::int32_t Modbus::GainCalibrationRecord::*Typed;
    std::int32_t Modbus::GainCalibrationRecord::*Adc;
};

const GainQuantity GainQuantities[] = {
    {PendingCommandCode::GainCaliVdcLow, PendingCommandCode::GainCaliVdcHigh, 1068, 33538, 33539, 33537,
     &Modbus::GainCalibrationRecord::TypedLowVdc, &Modbus::GainCalibrationRecord::AdcLowVdc},
    {PendingCommandCode::GainCaliIdcLow, PendingCommandCode::GainCaliIdcHigh, 1069, 33541, 33542, 33540,
     &Modbus::GainCalibrationRecord::TypedLowIdc, &Modbus::GainCalibrationRecord::AdcLowIdc},
    {PendingCommandCode::GainCaliPdcLow, PendingCommandCode::GainCaliPdcHigh, 1070, 33544, 33545, 33543,
     &Modbus::GainCalibrationRecord::TypedLowPdc, &Modbus::GainCalibrationRecord::AdcLowPdc},
};

bool gainFits(std::int64_t gain) {
    return gain >= 0 && gain <= 0xFFFF;
}

// The device's low point may have moved without the pair that describes it: the high step then computes
// as at start.
int dropLowPoint(Modbus &bus, const GainQuantity &q, Modbus::GainCalibrationRecord &record, std::uint16_t reg,
                 int linkLost) {
    record.*q.Adc = 0;
    record.*q.Typed = 0;
    if (linkLost == 0)
        dialogs().message(QStringLiteral("Error - Write %1: ID %2 input %3 low point dropped")
                              .arg(reg)
                              .arg(bus.CurrentSlaveId)
                              .arg(bus.GainChannel + 1));
    return linkLost;
}

// The boundary and gain of the low point. The high step computes from this point: only a pair the device
// echoed is kept, and a write without an echo may have been applied, so the old pair goes with it.
int writeLowPoint(Modbus &bus, const GainQuantity &q, Modbus::GainCalibrationRecord &record,
                  std::uint16_t count, std::int32_t value, std::uint16_t gain) {
    if (bus.Request(q.BoundaryRegister, count, WriteRegisterFn) == 1)
        return dropLowPoint(bus, q, record, q.BoundaryRegister, 1);
    if (!Echoed(bus)) {
        if (!bus.ExceptionReplied(WriteRegisterFn))
            return dropLowPoint(bus, q, record, q.BoundaryRegister, 0);
        // Refused: the device kept its low point, and the pair still describes it.
        dialogs().message(QStringLiteral("Error - Write %1").arg(q.BoundaryRegister));
        return 0;
    }
    const int linkLost = bus.Request(q.LowGainRegister, gain, WriteRegisterFn);
    if (linkLost == 1 || !Echoed(bus))
        return dropLowPoint(bus, q, record, q.LowGainRegister, linkLost);
    record.*q.Adc = count;
    record.*q.Typed = value;
    return 0;
}

} // namespace

int GainSelect(TForm_Main &form) {
    Modbus &bus = form.Bus;
    const int v = form.RunningCommand.Value;
    if (v < 0 || v >= GainChannels)
        return 0;
    bus.GainChannel = v;
    const auto page = static_cast<std::uint16_t>(v + DcInputPageBase);
    // A selector write the device did not echo leaves another page or channel chosen: nothing follows it.
    bool selected = false;
    if (WriteChecked(bus, GainTableSelectRegister, page, selected) == 1)
        return 1;
    if (selected && WriteChecked(bus, PageSelectRegister, page, selected) == 1)
        return 1;
    if (!selected)
        return 0;
    if (auto *label = form.findChild<QLabel *>(QStringLiteral("Label_GainSelect")))
        label->setText(QString::number(v));
    return 0;
}

int GainCalibrationStep(TForm_Main &form, int code) {
    Modbus &bus = form.Bus;
    const GainQuantity *q = nullptr;
    for (const GainQuantity &candidate : GainQuantities)
        if (candidate.LowCode == code || candidate.HighCode == code)
            q = &candidate;
    if (!q || bus.GainChannel < 0 || bus.GainChannel >= GainChannels)
        return 0;
    const bool low = code == q->LowCode;
    const std::int32_t value = form.RunningCommand.Value;
    Modbus::GainCalibrationRecord &record =
        bus.GainCalibrationTable[bus.CurrentSlaveId][static_cast<std::size_t>(bus.GainChannel)];

    // The page may have been changed by a poll item since the channel was chosen.
    const auto page = static_cast<std::uint16_t>(bus.GainChannel + DcInputPageBase);
    bool selected = false;
    if (WriteChecked(bus, PageSelectRegister, page, selected) == 1)
        return 1;
    if (!selected)
        return 0;
    if (bus.Request(q->CountRegister, 1, ReadInputFn) == 1)
        return 1;
    const std::int32_t count = bus.ReplyOk(ReadInputFn) ? bus.Word(0) : 0;
    if (count == 0) {
        dialogs().message(QStringLiteral("Error - No ADC"));
        return 0;
    }

    std::int64_t gain = 0;
    if (low) {
        gain = static_cast<std::int64_t>(value) * GainOne / count;
    } else {
        const std::int64_t span = count - record.*q->Adc;
        if (span == 0) {
            dialogs().message(QStringLiteral("Error - Same ADC"));
            return 0;
        }
        gain = (static_cast<std::int64_t>(value) - record.*q->Typed) * GainOne / span;
    }
    if (!gainFits(gain)) {
        dialogs().message(QStringLiteral("Error - Gain %1 Out Of Range").arg(gain));
        return 0;
    }
    if (code == PendingCommandCode::GainCaliVdcLow)
        dialogs().message(QString::number(count));
    // The gain table may show another channel since the channel step (Combo_GainIndex writes it too).
    if (WriteChecked(bus, GainTableSelectRegister, page, selected) == 1)
        return 1;
    if (!selected)
        return 0;
    if (!low)
        return bus.Request(q->HighGainRegister, static_cast<std::uint16_t>(gain), WriteRegisterFn) == 1 ? 1
                                                                                                        : 0;
    return writeLowPoint(bus, *q, record, static_cast<std::uint16_t>(count), value,
                         static_cast<std::uint16_t>(gain));
}

} // namespace hvn
