/*
 * Runs the relay-1 dry-contact test. On reads the relay's mode, keeps it, writes test mode 2, then
 * starts the test by writing 1 to the test register. Off writes the kept mode back, writes 0 to
 * the test register and writes 0 to the country code register. Saved modes are keyed by line and
 * slave ID, and running tests by line alone; both vectors outlive reconnects. ConnectionOpened
 * sets the current line that every lookup compares against. 1 is returned only on a transport
 * failure.
 */
#include "mainwindow/sequences/dry_contact_test.h"

#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/sequence_steps.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QFileInfo>
#include <QRadioButton>
#include <algorithm>

namespace hvn {

namespace {

constexpr std::uint16_t RelayModeRegister = 52738;
constexpr std::uint16_t RelayTestRegister = 52742;
constexpr std::uint16_t CountryCodeRegister = 797;
// A read-back of this value is taken as the test's own write, not as the relay's mode.
constexpr std::uint16_t TestMode = 2;

} // namespace

DryContactTest::DryContactTest(TForm_Main &form) : QObject(&form), Form(form), Bus(form.Bus) {
    setObjectName(QStringLiteral("DryContactTest"));
}

// Lines of different kinds never match. An empty File never matches another empty File, so TCP
// lines match only by an identical "host:port".
bool DryContactTest::Line::sameAs(const Line &other) const {
    if (Tcp != other.Tcp)
        return false;
    return Name == other.Name || (!File.isEmpty() && File == other.File);
}

// A saved mode needs the same slave ID as well as the same line; a running test is found by line
// alone, so one line holds at most one.
std::vector<DryContactTest::SavedMode>::iterator DryContactTest::savedMode() {
    return std::find_if(SavedRelayModes.begin(), SavedRelayModes.end(), [this](const SavedMode &saved) {
        return saved.SlaveId == Bus.CurrentSlaveId && saved.On.sameAs(Current);
    });
}

std::vector<DryContactTest::RunningTest>::iterator DryContactTest::runningTest() {
    return std::find_if(RunningTests.begin(), RunningTests.end(),
                        [this](const RunningTest &test) { return test.On.sameAs(Current); });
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
    // Resetting first keeps no File from the previous line when the new one is TCP.
    Current = Line();
    Current.Tcp = Form.Radio_ComWifi->isChecked();
    if (Current.Tcp) {
        Current.Name = Bus.TcpHost + QLatin1Char(':') + Bus.TcpPort;
    } else {
        // A link or another spelling of the path names the same line as the name the test started on.
        Current.Name = Form.Combo_COM->currentText().trimmed();
        // An empty File results when the name resolves to no existing file; then the line matches
        // only by name.
        Current.File = QFileInfo(Current.Name).canonicalFilePath();
    }
    showRunning(runningTest() != RunningTests.end());
}

int DryContactTest::restoreRelayMode(bool &restored) {
    // With nothing saved there is nothing to put back, which counts as restored.
    restored = true;
    const auto saved = savedMode();
    if (saved == SavedRelayModes.end())
        return 0;
    if (Bus.Request(RelayModeRegister, saved->Mode, WriteRegisterFn) == 1)
        return 1;
    restored = Echoed(Bus);
    if (!restored) {
        dialogs().message(QStringLiteral("Error - Write %1: ID %2 relay 1 mode was %3")
                              .arg(RelayModeRegister)
                              .arg(Bus.CurrentSlaveId)
                              .arg(saved->Mode));
        return 0;
    }
    // The entry is removed only after the device echoed the old mode.
    SavedRelayModes.erase(saved);
    return 0;
}

int DryContactTest::On() {
    if (Bus.Request(RelayModeRegister, 1, ReadHoldingFn) == 1)
        return 1;
    // Without the relay's own mode the test could not put it back afterwards.
    if (!Bus.ReplyOk(ReadHoldingFn)) {
        dialogs().message(QStringLiteral("Error - Read %1").arg(RelayModeRegister));
        return 0;
    }
    // A mode still waiting to be written back is the relay's own only while the relay shows the test's 2.
    auto saved = savedMode();
    // Example: a saved 1 from an earlier try and a relay now reading 2 keep the saved 1. A relay
    // now reading 3 replaces it with 3, since the relay holds its own mode again.
    const bool readNow = Bus.Word(0) != TestMode || saved == SavedRelayModes.end();
    if (saved == SavedRelayModes.end())
        saved = SavedRelayModes.insert(SavedRelayModes.end(), {Current, Bus.CurrentSlaveId, Bus.Word(0)});
    else if (readNow)
        saved->Mode = Bus.Word(0);
    bool ok = false;
    if (WriteChecked(Bus, RelayModeRegister, TestMode, ok) == 1)
        return 1;
    // A refused write left the relay as just read, so the entry is dropped. That entry was either
    // new or was just refreshed from the device.
    if (!ok && readNow && refused()) {
        SavedRelayModes.erase(saved); // the mode is as it was
        return 0;
    }
    bool restored = false;
    // Unanswered, the mode write may have gone through, so the saved mode is written back.
    if (!ok)
        return restoreRelayMode(restored);
    if (WriteChecked(Bus, RelayTestRegister, 1, ok) == 1)
        return 1;
    // Only an echoed start counts as running; a second start on the same line replaces the slave
    // ID.
    if (ok) {
        const auto running = runningTest();
        if (running == RunningTests.end())
            RunningTests.push_back({Current, Bus.CurrentSlaveId});
        else
            running->SlaveId = Bus.CurrentSlaveId;
        showRunning(true);
        return 0;
    }
    // Unanswered, the start may have gone through: the device leaves test mode before the relay's mode
    // goes back.
    if (!refused() && WriteChecked(Bus, RelayTestRegister, 0, ok) == 1)
        return 1;
    return restoreRelayMode(restored);
}

// Off acts only on the slave ID the test was started on, which must be the one selected.
int DryContactTest::Off() {
    const auto running = runningTest();
    if (running == RunningTests.end())
        return 0;
    if (running->SlaveId != Bus.CurrentSlaveId) {
        dialogs().message(QStringLiteral("Dry Contact Test: select ID %1").arg(running->SlaveId));
        return 0;
    }
    bool ok = false;
    if (restoreRelayMode(ok) == 1)
        return 1;
    // An unrestored mode stays saved and the test stays running, so Off can be retried.
    if (!ok)
        return 0;
    if (WriteChecked(Bus, RelayTestRegister, 0, ok) == 1)
        return 1;
    if (!ok)
        return 0;
    RunningTests.erase(running);
    showRunning(false);
    // The test stays recorded as stopped even if this write fails; only a transport failure
    // becomes 1, and its echo is not checked.
    return Bus.Request(CountryCodeRegister, 0, WriteRegisterFn) == 1 ? 1 : 0;
}

} // namespace hvn
