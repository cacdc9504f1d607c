#include "mainwindow/sequences/dry_contact_test.h"

#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/sequence_steps.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QRadioButton>

namespace hvn {

namespace {

constexpr std::uint16_t RelayModeRegister = 52738;
constexpr std::uint16_t RelayTestRegister = 52742;
constexpr std::uint16_t CountryCodeRegister = 797;
constexpr std::uint16_t TestMode = 2;

} // namespace

DryContactTest::DryContactTest(TForm_Main &form) : QObject(&form), Form(form), Bus(form.Bus) {
    setObjectName(QStringLiteral("DryContactTest"));
}

DryContactTest::DeviceKey DryContactTest::current() const {
    return {Port, Bus.CurrentSlaveId};
}

bool DryContactTest::refused() const {
    return Bus.ExceptionReplied(WriteRegisterFn);
}

void DryContactTest::showRunning(bool running) {
    if (auto *on = Form.findChild<QWidget *>(QStringLiteral("Btn_DryContactTest3PON")))
        on->setEnabled(!running);
    if (auto *off = Form.findChild<QWidget *>(QStringLiteral("Btn_DryContactTest3POFF")))
        off->setEnabled(running);
}

void DryContactTest::ConnectionOpened() {
    Port = Form.Radio_ComWifi->isChecked() ? QStringLiteral("TCP") : Form.Combo_COM->currentText().trimmed();
    showRunning(RunningTests.count(Port) != 0);
}

int DryContactTest::restoreRelayMode(bool &restored) {
    restored = true;
    const auto saved = SavedRelayModes.find(current());
    if (saved == SavedRelayModes.end())
        return 0;
    if (Bus.Request(RelayModeRegister, saved->second, WriteRegisterFn) == 1)
        return 1;
    restored = Echoed(Bus);
    if (!restored) {
        dialogs().message(QStringLiteral("Error - Write %1: ID %2 relay 1 mode was %3")
                              .arg(RelayModeRegister)
                              .arg(Bus.CurrentSlaveId)
                              .arg(saved->second));
        return 0;
    }
    SavedRelayModes.erase(saved);
    return 0;
}

int DryContactTest::On() {
    const DeviceKey device = current();
    if (Bus.Request(RelayModeRegister, 1, ReadHoldingFn) == 1)
        return 1;
    // Without the relay's own mode the test could not put it back afterwards.
    if (!Bus.ReplyOk(ReadHoldingFn)) {
        dialogs().message(QStringLiteral("Error - Read %1").arg(RelayModeRegister));
        return 0;
    }
    // A mode still waiting to be written back is the relay's own only while the relay shows the test's 2.
    const bool readNow = Bus.Word(0) != TestMode || SavedRelayModes.count(device) == 0;
    if (readNow)
        SavedRelayModes[device] = Bus.Word(0);
    bool ok = false;
    if (WriteChecked(Bus, RelayModeRegister, TestMode, ok) == 1)
        return 1;
    if (!ok && readNow && refused()) {
        SavedRelayModes.erase(device); // the mode is as it was
        return 0;
    }
    bool restored = false;
    if (!ok)
        return restoreRelayMode(restored);
    if (WriteChecked(Bus, RelayTestRegister, 1, ok) == 1)
        return 1;
    if (ok) {
        RunningTests[Port] = device.second;
        showRunning(true);
        return 0;
    }
    // Unanswered, the start may have gone through: the device leaves test mode before the relay's mode
    // goes back.
    if (!refused() && WriteChecked(Bus, RelayTestRegister, 0, ok) == 1)
        return 1;
    return restoreRelayMode(restored);
}

int DryContactTest::Off() {
    const auto running = RunningTests.find(Port);
    if (running == RunningTests.end())
        return 0;
    if (running->second != Bus.CurrentSlaveId) {
        dialogs().message(QStringLiteral("Dry Contact Test: select ID %1").arg(running->second));
        return 0;
    }
    bool ok = false;
    if (restoreRelayMode(ok) == 1)
        return 1;
    if (!ok)
        return 0;
    if (WriteChecked(Bus, RelayTestRegister, 0, ok) == 1)
        return 1;
    if (!ok)
        return 0;
    RunningTests.erase(running);
    showRunning(false);
    return Bus.Request(CountryCodeRegister, 0, WriteRegisterFn) == 1 ? 1 : 0;
}

} // namespace hvn
