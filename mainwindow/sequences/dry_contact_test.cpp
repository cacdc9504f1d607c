#include "mainwindow/sequences/dry_contact_test.h"

#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/sequence_steps.h"
#include "platform/dialogs.h"

namespace hvn {

namespace {

constexpr std::uint16_t RelayModeRegister = 52738;
constexpr std::uint16_t RelayTestRegister = 52742;
constexpr std::uint16_t CountryCodeRegister = 797;

} // namespace

DryContactTest::DryContactTest(TForm_Main &form) : QObject(&form), Form(form), Bus(form.Bus) {
    setObjectName(QStringLiteral("DryContactTest"));
}

void DryContactTest::showRunning(bool running) {
    if (auto *on = Form.findChild<QWidget *>(QStringLiteral("Btn_DryContactTest3PON")))
        on->setEnabled(!running);
    if (auto *off = Form.findChild<QWidget *>(QStringLiteral("Btn_DryContactTest3POFF")))
        off->setEnabled(running);
}

void DryContactTest::ConnectionOpened() {
    SavedRelayModes.clear();
    TestRunningOn = -1;
    showRunning(false);
}

int DryContactTest::restoreRelayMode(bool &restored) {
    const std::uint8_t id = Bus.CurrentSlaveId;
    restored = true;
    const auto saved = SavedRelayModes.find(id);
    if (saved == SavedRelayModes.end())
        return 0;
    if (Bus.Request(RelayModeRegister, saved->second, WriteRegisterFn) == 1)
        return 1;
    restored = Echoed(Bus);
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

int DryContactTest::On() {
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
    if (WriteChecked(Bus, RelayModeRegister, 2, ok) == 1)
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
    if (WriteChecked(Bus, RelayTestRegister, 1, ok) == 1)
        return 1;
    if (ok) {
        TestRunningOn = id;
        showRunning(true);
        return 0;
    }
    // The relay's mode goes back before the failure is left standing.
    bool restored = false;
    return restoreRelayMode(restored);
}

int DryContactTest::Off() {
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
    if (WriteChecked(Bus, RelayTestRegister, 0, ok) == 1)
        return 1;
    if (!ok)
        return 0;
    TestRunningOn = -1;
    showRunning(false);
    return Bus.Request(CountryCodeRegister, 0, WriteRegisterFn) == 1 ? 1 : 0;
}

} // namespace hvn
