#include "mainwindow/sequences/command_sequences.h"

#include "link/convert.h"
#include "link/device_words.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/logbox.h"
#include "panels/value_label.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <optional>

namespace hvn {

namespace {

constexpr std::uint16_t CoilOn = 0xFF00;
// The identity block whose last word is the scale word.
constexpr std::uint16_t IdentityRegister = 40988;
constexpr std::uint16_t IdentityCount = 8;

constexpr std::uint16_t ProtocolRegister = 802;
constexpr std::uint16_t SunSpecProtocol = 5;
constexpr std::uint16_t NativeProtocol = 0;

constexpr std::uint16_t PageSelectRegister = 800;
constexpr std::uint16_t GainTableSelectRegister = 33536;
constexpr int DcInputPageBase = 48;
constexpr int GainChannels = 6;
constexpr int GainOne = 4096;

constexpr std::uint16_t StringChannelRegister = 48928;
constexpr std::uint16_t StringWordsRegister = 53760;
constexpr int StringChannels = 12;

constexpr std::uint16_t RelayModeRegister = 52738;
constexpr std::uint16_t RelayTestRegister = 52742;
constexpr std::uint16_t CountryCodeRegister = 797;

SequenceStep coilOn(std::uint16_t coil, int pauseMs = 0) {
    return {coil, CoilOn, WriteCoilFn, pauseMs};
}
SequenceStep coilOff(std::uint16_t coil, int pauseMs = 0) {
    return {coil, 0, WriteCoilFn, pauseMs};
}
SequenceStep reg(std::uint16_t address, std::uint16_t value, int pauseMs = 0) {
    return {address, value, WriteRegisterFn, pauseMs};
}

// A write counts only when the device echoed the request.
bool echoed(const Modbus &bus) {
    if (bus.ResponseValid != 1 || bus.ResponseLength < 8)
        return false;
    for (int i = 1; i < 6; ++i)
        if (bus.ResponseBuffer[static_cast<std::size_t>(i)] != bus.Port.TxFrame[static_cast<std::size_t>(i)])
            return false;
    return true;
}

void pause(int ms) {
    if (ms > 0)
        appClock().sleepMs(ms);
}

void showRed(QLabel *label, const QString &text) {
    if (!label)
        return;
    label->setText(text);
    SetValueColour(label, ValueColour::Red);
}

void showBlue(QLabel *label, const QString &text) {
    if (label)
        ShowValue(label, text);
}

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

// A selector write (page, gain-table channel) that the device did not echo leaves another page or channel
// chosen: it is shown and the step goes no further. 1 on a transport failure, else 0 with selected set.
int selectEchoed(Modbus &bus, std::uint16_t reg, std::uint16_t value, bool &selected) {
    selected = false;
    if (bus.Request(reg, value, WriteRegisterFn) == 1)
        return 1;
    selected = echoed(bus);
    if (!selected)
        dialogs().message(QStringLiteral("Error - Write %1").arg(reg));
    return 0;
}

} // namespace

std::vector<SequenceStep> EnergyResetSteps() {
    return {coilOn(24628, 500), coilOn(24629)};
}

std::vector<SequenceStep> ClearCloudRegisterSteps() {
    std::vector<SequenceStep> steps;
    for (std::uint16_t coil : {24628, 24629, 24624, 24597, 24643})
        steps.push_back(coilOn(coil, 500));
    steps.push_back(reg(60416, CloudClearFirstWord));
    steps.push_back(reg(60416, CloudClearSecondWord));
    steps.push_back(reg(60566, CloudClearWord));
    steps.push_back(reg(60567, KeepAliveWord));
    for (std::uint16_t i = 0; i < 20; ++i) {
        steps.push_back(reg(60566, i));
        steps.push_back(reg(60567, 0));
    }
    return steps;
}

std::vector<SequenceStep> PowerLimit2500Steps() {
    std::vector<SequenceStep> steps{reg(33595, 2500, 200)};
    for (int k = 0; k < 4; ++k) {
        const auto high = static_cast<std::uint8_t>(PowerLimitModelName[static_cast<std::size_t>(2 * k)]);
        const auto low = static_cast<std::uint8_t>(PowerLimitModelName[static_cast<std::size_t>(2 * k + 1)]);
        steps.push_back(
            reg(static_cast<std::uint16_t>(44032 + k), static_cast<std::uint16_t>(high << 8 | low), 200));
    }
    for (int k = 0; k < 4; ++k)
        steps.push_back(reg(static_cast<std::uint16_t>(44036 + k), 0));
    return steps;
}

std::vector<SequenceStep> ReturnToDefaultSteps() {
    return {coilOn(24597), coilOn(24645)};
}

CommandSequences::CommandSequences(TForm_Main &form) : QObject(&form), Form(form), Bus(form.Bus) {
    setObjectName(QStringLiteral("CommandSequences"));
    namespace C = PendingCommandCode;
    const auto bind = [this](int code, int (CommandSequences::*fn)()) {
        Form.RegisterCommand(code, [this, fn] { return (this->*fn)(); });
    };
    bind(C::EnergyReset, &CommandSequences::EnergyReset);
    bind(C::ClearCloudRegister, &CommandSequences::ClearCloudRegister);
    bind(C::PowerLimit2500, &CommandSequences::PowerLimit2500);
    bind(C::ReturnToDefault, &CommandSequences::ReturnToDefault);
    bind(C::GridUnlock, &CommandSequences::GridUnlock);
    bind(C::WriteLifeEnergy, &CommandSequences::WriteLifeEnergy);
    bind(C::WriteSerialNumber, &CommandSequences::WriteSerialNumber);
    bind(C::DryContactTestOn, &CommandSequences::DryContactTestOn);
    bind(C::DryContactTestOff, &CommandSequences::DryContactTestOff);
    bind(C::BroadcastMaxPower, &CommandSequences::BroadcastMaxPower);
    bind(C::SwitchToSunSpec, &CommandSequences::SwitchToSunSpec);
    bind(C::SwitchToNativeProtocol, &CommandSequences::SwitchToNativeProtocol);
    bind(C::SetJapan3PRunStMode, &CommandSequences::SetJapan3PRunStMode);
    bind(C::SetC87152TestMode, &CommandSequences::SetC87152TestMode);
    bind(C::ToggleStringSwitch, &CommandSequences::ToggleStringSwitch);
    bind(C::SetMaxApparentPower, &CommandSequences::SetMaxApparentPower);
    bind(C::StrCurrentEnableDC12, &CommandSequences::StrCurrentEnableDC12);
    bind(C::StringGainTest, &CommandSequences::StringGainTest);
    bind(C::GainSelect, &CommandSequences::GainSelect);
    for (const GainQuantity &q : GainQuantities) {
        for (int code : {q.LowCode, q.HighCode})
            Form.RegisterCommand(code, [this, code] { return GainCalibrationStep(code); });
    }
}

CommandSequences *InstallCommandSequences(TForm_Main &form) {
    return new CommandSequences(form);
}

int CommandSequences::runChecked(const std::vector<SequenceStep> &steps, bool endsLoop) {
    for (const SequenceStep &s : steps) {
        const int result = Bus.Request(s.Address, s.Value, s.Function);
        if (result == 1 && endsLoop)
            return 1;
        if (result == 1 || !echoed(Bus)) {
            dialogs().message(QStringLiteral("Error - Write %1").arg(s.Address));
            return 0;
        }
        pause(s.PauseMs);
    }
    return 0;
}

int CommandSequences::EnergyReset() {
    return runChecked(EnergyResetSteps(), false);
}

int CommandSequences::ClearCloudRegister() {
    return runChecked(ClearCloudRegisterSteps(), false);
}

int CommandSequences::PowerLimit2500() {
    return runChecked(PowerLimit2500Steps(), false);
}

int CommandSequences::ReturnToDefault() {
    return runChecked(ReturnToDefaultSteps(), true);
}

int CommandSequences::GridUnlock() {
    constexpr std::uint16_t UnlockRegister = 25411;
    constexpr std::uint16_t LockRegister = 48384;
    if (!Form.broadcastChosen()) {
        Bus.Request(UnlockRegister, 1, WriteRegisterFn);
        pause(200);
        Bus.Request(LockRegister, 1, WriteRegisterFn);
        return 0;
    }
    Form.FanOut([this] { return Bus.Request(UnlockRegister, 1, WriteRegisterFn); }, false);
    Form.FanOut([this] { return Bus.Request(LockRegister, 1, WriteRegisterFn); }, false);
    return 0;
}

int CommandSequences::WriteLifeEnergy() {
    Bus.Request(44224, static_cast<std::uint16_t>(Bus.PendingCommand.Value), WriteRegisterFn);
    Bus.Request(44225, 0, WriteRegisterFn);
    return 0;
}

int CommandSequences::WriteSerialNumber() {
    constexpr int SerialLength = 13;
    const auto *edit = Form.findChild<QLineEdit *>(QStringLiteral("Edit_KeySN"));
    const QString text = edit ? edit->text() : QString();
    // The edit may have been shortened since the command was posted: half a serial number is never sent.
    if (text.size() < SerialLength)
        return 0;
    // Each register carries two 8-bit characters; anything else would be cut into another serial number.
    for (int i = 0; i < SerialLength; ++i) {
        if (text.at(i).unicode() < 0x20 || text.at(i).unicode() > 0x7E) {
            dialogs().message(QStringLiteral("Serial number: letters, digits and signs only"));
            return 0;
        }
    }
    for (int k = 0; k < 7; ++k) {
        const unsigned high = text.at(2 * k).unicode();
        const unsigned low = 2 * k + 1 < SerialLength ? text.at(2 * k + 1).unicode() : 0;
        Bus.Request(static_cast<std::uint16_t>(24832 + k), static_cast<std::uint16_t>(high * 256 + low),
                    WriteRegisterFn);
    }
    Bus.Request(24665, SerialNumberCommandWord, WriteRegisterFn);
    return 0;
}

namespace {

// The test's two buttons follow what went through: running ("ON" off, "OFF" on) or idle.
void showDryContactTest(TForm_Main &form, bool running) {
    if (auto *on = form.findChild<QWidget *>(QStringLiteral("Btn_DryContactTest3PON")))
        on->setEnabled(!running);
    if (auto *off = form.findChild<QWidget *>(QStringLiteral("Btn_DryContactTest3POFF")))
        off->setEnabled(running);
}

} // namespace

// One write of the dry-contact test: 1 on a transport failure; echoedOut false (with a message naming the
// register) when the device did not echo it.
int CommandSequences::dryContactWrite(std::uint16_t reg, std::uint16_t value, bool &echoedOut) {
    echoedOut = false;
    if (Bus.Request(reg, value, WriteRegisterFn) == 1)
        return 1;
    echoedOut = echoed(Bus);
    if (!echoedOut)
        dialogs().message(QStringLiteral("Error - Write %1").arg(reg));
    return 0;
}

void CommandSequences::ConnectionOpened() {
    SavedRelayModes.clear();
    TestRunningOn = -1;
    showDryContactTest(Form, false);
}

int CommandSequences::restoreRelayMode(bool &restored) {
    const std::uint8_t id = Bus.CurrentSlaveId;
    restored = true;
    const auto saved = SavedRelayModes.find(id);
    if (saved == SavedRelayModes.end())
        return 0;
    if (Bus.Request(RelayModeRegister, saved->second, WriteRegisterFn) == 1)
        return 1;
    restored = echoed(Bus);
    if (!restored) {
        dialogs().message(QStringLiteral("Error - Write %1: ID %2 relay 1 mode was %3")
                              .arg(RelayModeRegister)
                              .arg(id)
                              .arg(saved->second));
        return 0;
    }
    SavedRelayModes.erase(saved);
    return 0;
}

int CommandSequences::DryContactTestOn() {
    const std::uint8_t id = Bus.CurrentSlaveId;
    // A mode still waiting to be written back is the relay's own; what the device reads now may be the
    // test's 2.
    const bool readNow = SavedRelayModes.count(id) == 0;
    if (readNow) {
        if (Bus.Request(RelayModeRegister, 1, ReadHoldingFn) == 1)
            return 1;
        // Without the relay's own mode the test could not put it back afterwards.
        if (!Bus.ReplyOk(ReadHoldingFn)) {
            dialogs().message(QStringLiteral("Error - Read %1").arg(RelayModeRegister));
            return 0;
        }
        SavedRelayModes[id] = Bus.Word(0);
    }
    bool ok = false;
    if (dryContactWrite(RelayModeRegister, 2, ok) == 1)
        return 1;
    if (!ok) {
        // Refused: the mode is as it was, unless an earlier start left it changed.
        if (readNow) {
            SavedRelayModes.erase(id);
            return 0;
        }
        bool restored = false;
        return restoreRelayMode(restored);
    }
    if (dryContactWrite(RelayTestRegister, 1, ok) == 1)
        return 1;
    if (ok) {
        TestRunningOn = id;
        showDryContactTest(Form, true);
        return 0;
    }
    // The relay's mode goes back before the failure is left standing.
    bool restored = false;
    return restoreRelayMode(restored);
}

int CommandSequences::DryContactTestOff() {
    if (TestRunningOn < 0)
        return 0;
    if (TestRunningOn != Bus.CurrentSlaveId) {
        dialogs().message(QStringLiteral("Dry Contact Test: select ID %1").arg(TestRunningOn));
        return 0;
    }
    bool ok = false;
    if (restoreRelayMode(ok) == 1)
        return 1;
    if (!ok)
        return 0;
    if (dryContactWrite(RelayTestRegister, 0, ok) == 1)
        return 1;
    if (!ok)
        return 0;
    TestRunningOn = -1;
    showDryContactTest(Form, false);
    return Bus.Request(CountryCodeRegister, 0, WriteRegisterFn) == 1 ? 1 : 0;
}

int CommandSequences::BroadcastMaxPower() {
    const auto address = static_cast<std::uint16_t>(Bus.PendingCommand.Address);
    const ::hvn::ScaleFactors selected = Form.ScaleFactors;
    const auto *edit = Form.findChild<QLineEdit *>(QStringLiteral("Edit_MaxPower"));
    const auto typed = static_cast<std::uint16_t>(SafeStrToInt(edit ? edit->text() : QString()));
    QStringList skipped;
    Form.FanOut(
        [&] {
            // Another device's multiplier would write a limit wrong by 10 to 1000 times.
            if (Bus.Request(IdentityRegister, IdentityCount, ReadInputFn) != 0 || !Bus.ReplyOk(ReadInputFn) ||
                Bus.ResponseBuffer[2] != 2 * IdentityCount) {
                skipped << QString::number(Bus.CurrentSlaveId);
                return 0;
            }
            ScaleFactors sf;
            DecodeScaleWord(Bus.Word(7), Bus.Word(0), sf);
            const int multiplier = sf.PowerMultiplier > 0 ? sf.PowerMultiplier : 1;
            return Bus.Request(address, static_cast<std::uint16_t>(typed / multiplier), WriteRegisterFn);
        },
        false);
    Form.ScaleFactors = selected;
    if (!skipped.isEmpty())
        dialogs().message(QStringLiteral("Error - Read %1: ID %2")
                              .arg(IdentityRegister)
                              .arg(skipped.join(QStringLiteral(", "))));
    return 0;
}

int CommandSequences::switchProtocol(std::uint16_t protocol) {
    if (Form.broadcastChosen()) {
        if (Form.FanOut([this, protocol] { return Bus.Request(ProtocolRegister, protocol, WriteRegisterFn); },
                        true) == 1)
            return 1;
    } else if (Bus.Request(ProtocolRegister, protocol, WriteRegisterFn) == 1) {
        return 1;
    }
    dialogs().message(QStringLiteral("Check Protocol Please"));
    return 0;
}

int CommandSequences::SwitchToSunSpec() {
    if (dialogs().question(QStringLiteral("Are you sure to change protocol?"), QStringLiteral("Warning")) !=
        Dialogs::Answer::Yes)
        return 0;
    return switchProtocol(SunSpecProtocol);
}

int CommandSequences::SwitchToNativeProtocol() {
    return switchProtocol(NativeProtocol);
}

int CommandSequences::readModifyWrite(std::uint16_t address,
                                      const std::function<std::uint16_t(std::uint16_t)> &change) {
    if (Bus.Request(address, 1, ReadHoldingFn) == 1)
        return 1;
    // The other bits of the register are the device's: without them nothing is written.
    if (!Bus.ReplyOk(ReadHoldingFn)) {
        dialogs().message(QStringLiteral("Error - Read %1").arg(address));
        return 0;
    }
    return Bus.Request(address, change(Bus.Word(0)), WriteRegisterFn) == 1 ? 1 : 0;
}

int CommandSequences::SetJapan3PRunStMode() {
    static const std::uint16_t LowBits[] = {0, 13, 2, 15};
    constexpr std::uint16_t MaskRegister = 33648;
    const int v = Bus.PendingCommand.Value;
    const std::uint16_t low = v >= 0 && v < 4 ? LowBits[v] : 0;
    const std::uint8_t id = Bus.CurrentSlaveId;
    std::optional<std::uint16_t> written;
    if (readModifyWrite(MaskRegister, [low, &written](std::uint16_t w) {
            written = static_cast<std::uint16_t>((w & 0xFFF0) | low);
            return *written;
        }) == 1)
        return 1;
    // The mask panel's radios compose from this word: it holds what the device took, or nothing.
    if (written && Bus.WriteEchoed())
        Form.SharedWords.store(MaskRegister, id, *written);
    else if (written)
        Form.SharedWords.drop(MaskRegister, id);
    return 0;
}

int CommandSequences::SetC87152TestMode() {
    const int v = Bus.PendingCommand.Value;
    return readModifyWrite(25675, [v](std::uint16_t w) {
        if (v == 0)
            return static_cast<std::uint16_t>(w & ~0x0800);
        if (v == 1)
            return static_cast<std::uint16_t>(w | 0x0800);
        return w;
    });
}

int CommandSequences::ToggleStringSwitch() {
    const int v = Bus.PendingCommand.Value;
    if (v < 0 || v > 63)
        return 0;
    const auto address = static_cast<std::uint16_t>(48944 + v / 16);
    Bus.PendingCommand.Address = address;
    const auto bit = static_cast<std::uint16_t>(1u << (v % 16));
    return readModifyWrite(address, [bit](std::uint16_t w) { return static_cast<std::uint16_t>(w ^ bit); });
}

int CommandSequences::SetMaxApparentPower() {
    const int v = Bus.PendingCommand.Value;
    std::vector<SequenceStep> steps{coilOff(24593, 200), coilOff(24594, 500)};
    if (v >= 0 && v <= 2)
        steps.push_back(reg(24858, static_cast<std::uint16_t>(1241 + v), 500));
    else
        steps.back().PauseMs += 500;
    steps.push_back(coilOn(24593, 200));
    steps.push_back(coilOn(24594));
    for (const SequenceStep &s : steps) {
        if (Bus.Request(s.Address, s.Value, s.Function) == 1)
            return 1;
        pause(s.PauseMs);
    }
    return 0;
}

int CommandSequences::StrCurrentEnableDC12() {
    const SequenceStep steps[] = {reg(48931, 0x0909), reg(48932, 0), reg(48933, 0, 2000),
                                  reg(24665, KeepAliveWord)};
    for (const SequenceStep &s : steps) {
        if (Bus.Request(s.Address, s.Value, s.Function) == 1)
            return 1;
        pause(s.PauseMs);
    }
    return 0;
}

int CommandSequences::StringGainTest() {
    auto *list = Form.findChild<QTextEdit *>(QStringLiteral("List_ScGain"));
    auto *result = Form.findChild<QLabel *>(QStringLiteral("Label_ResultScGain"));
    if (list)
        list->clear();
    showBlue(result, QStringLiteral("Test"));
    bool passed = true;
    int tested = 0;
    const auto testDevice = [&]() -> int {
        AppendLogLine(list, QStringLiteral("Inverter ID: %1").arg(Bus.CurrentSlaveId));
        for (int i = 0; i < StringChannels; ++i) {
            const QString name =
                QStringLiteral("PV%1_%2").arg(i + 1).arg(QLatin1Char(i % 2 == 0 ? 'A' : 'B'));
            if (Bus.Request(StringChannelRegister, static_cast<std::uint16_t>(i), WriteRegisterFn) == 1)
                return 1;
            // Another channel's words would pass for this one's.
            if (!echoed(Bus)) {
                AppendLogLine(list, name + QStringLiteral(": No reply"));
                passed = false;
                continue;
            }
            pause(500);
            if (Bus.Request(StringWordsRegister, 3, ReadInputFn) == 1)
                return 1;
            // A channel the device does not answer for is a failed channel, never a silent pass.
            if (!Bus.ReplyOk(ReadInputFn)) {
                AppendLogLine(list, name + QStringLiteral(": No reply"));
                passed = false;
                continue;
            }
            const struct {
                const char *Suffix;
                std::uint16_t Expected;
            } words[] = {
                {"_H", StringGainExpectedHL}, {"_B", StringGainExpectedB}, {"_L", StringGainExpectedHL}};
            for (int w = 0; w < 3; ++w) {
                const bool ok = Bus.Word(w) == words[w].Expected;
                passed = passed && ok;
                AppendLogLine(list, name + QLatin1String(words[w].Suffix) +
                                        (ok ? QStringLiteral(": Pass") : QStringLiteral(": Fail")));
            }
        }
        ++tested;
        return 0;
    };
    if (Form.FanOut(testDevice, true) == 1)
        return 1;
    if (passed && tested > 0)
        showBlue(result, QStringLiteral("Pass"));
    else
        showRed(result, QStringLiteral("Fail"));
    dialogs().message(QStringLiteral("Done"));
    return 0;
}

int CommandSequences::GainSelect() {
    const int v = Bus.PendingCommand.Value;
    if (v < 0 || v >= GainChannels)
        return 0;
    Bus.GainChannel = v;
    const auto page = static_cast<std::uint16_t>(v + DcInputPageBase);
    bool selected = false;
    if (selectEchoed(Bus, GainTableSelectRegister, page, selected) == 1)
        return 1;
    if (selected && selectEchoed(Bus, PageSelectRegister, page, selected) == 1)
        return 1;
    if (!selected)
        return 0;
    if (auto *label = Form.findChild<QLabel *>(QStringLiteral("Label_GainSelect")))
        label->setText(QString::number(v));
    return 0;
}

int CommandSequences::GainCalibrationStep(int code) {
    const GainQuantity *q = nullptr;
    for (const GainQuantity &candidate : GainQuantities)
        if (candidate.LowCode == code || candidate.HighCode == code)
            q = &candidate;
    if (!q || Bus.GainChannel < 0 || Bus.GainChannel >= GainChannels)
        return 0;
    const bool low = code == q->LowCode;
    const std::int32_t value = Bus.PendingCommand.Value;
    Modbus::GainCalibrationRecord &record =
        Bus.GainCalibrationTable[static_cast<std::size_t>(Bus.GainChannel)];

    // The page may have been changed by a poll item since the channel was chosen.
    const auto page = static_cast<std::uint16_t>(Bus.GainChannel + DcInputPageBase);
    bool selected = false;
    if (selectEchoed(Bus, PageSelectRegister, page, selected) == 1)
        return 1;
    if (!selected)
        return 0;
    if (Bus.Request(q->CountRegister, 1, ReadInputFn) == 1)
        return 1;
    const std::int32_t count = Bus.ReplyOk(ReadInputFn) ? Bus.Word(0) : 0;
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
    if (selectEchoed(Bus, GainTableSelectRegister, page, selected) == 1)
        return 1;
    if (!selected)
        return 0;
    if (!low)
        return Bus.Request(q->HighGainRegister, static_cast<std::uint16_t>(gain), WriteRegisterFn) == 1 ? 1
                                                                                                        : 0;
    if (Bus.Request(q->BoundaryRegister, static_cast<std::uint16_t>(count), WriteRegisterFn) == 1)
        return 1;
    if (Bus.Request(q->LowGainRegister, static_cast<std::uint16_t>(gain), WriteRegisterFn) == 1)
        return 1;
    // The high step computes from this point: only one the device was sent counts.
    record.*q->Adc = count;
    record.*q->Typed = value;
    return 0;
}

} // namespace hvn
