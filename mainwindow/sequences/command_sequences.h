#pragma once
// The queued commands that are more than one plain write: factory functions, grid unlock, serial number
// and lifetime energy, dry-contact test, maximum power to every device, protocol switch, read-modify-write
// commands, string switches, string-gain test and the gain calibration of the DC inputs. Each is a
// command-runner entry of the window: 1 ends the poll loop (a transport failure where that ends it).
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace hvn {

class Modbus;
class TForm_Main;

// One request of a fixed sequence, with the pause that follows it.
struct SequenceStep {
    std::uint16_t Address = 0;
    std::uint16_t Value = 0;
    std::uint8_t Function = 6;
    int PauseMs = 0;
};

// The fixed factory sequences, as sent.
std::vector<SequenceStep> EnergyResetSteps();
std::vector<SequenceStep> ClearCloudRegisterSteps();
std::vector<SequenceStep> PowerLimit2500Steps();
std::vector<SequenceStep> ReturnToDefaultSteps();

class CommandSequences : public QObject {
    Q_OBJECT
public:
    // Owned by the window; registers every sequence with its command runner.
    explicit CommandSequences(TForm_Main &form);

    int EnergyReset();
    int ClearCloudRegister();
    int PowerLimit2500();
    int ReturnToDefault();
    int GridUnlock();
    int WriteLifeEnergy();
    int WriteSerialNumber();
    int DryContactTestOn();
    int DryContactTestOff();
    int BroadcastMaxPower();
    int SwitchToSunSpec();
    int SwitchToNativeProtocol();
    int SetJapan3PRunStMode();
    int SetC87152TestMode();
    int ToggleStringSwitch();
    int SetMaxApparentPower();
    int StrCurrentEnableDC12();
    int StringGainTest();
    int GainSelect();
    // code: 1001..1003 (low) or 1005..1007 (high)
    int GainCalibrationStep(int code);

    // A new connection: saved relay modes may belong to another device with the same ID.
    void ConnectionOpened();

    // Relay-1 modes read before the dry-contact test, per slave ID, until they are written back.
    std::map<std::uint8_t, std::uint16_t> SavedRelayModes;
    // The device whose test started (52742 := 1 echoed), -1 for none.
    int TestRunningOn = -1;

private:
    // Sends the steps; each must be echoed. The first failure is shown and ends the sequence;
    // a transport failure returns 1 when endsLoop.
    int runChecked(const std::vector<SequenceStep> &steps, bool endsLoop);
    int switchProtocol(std::uint16_t protocol);
    int dryContactWrite(std::uint16_t reg, std::uint16_t value, bool &echoedOut);
    // Writes the saved relay mode of the current device back: 1 on a transport failure; restored false
    // (the mode kept, and named in a message) when the device did not echo it.
    int restoreRelayMode(bool &restored);
    // Reads one holding register, changes it and writes it back; nothing is written without a usable read.
    int readModifyWrite(std::uint16_t address, const std::function<std::uint16_t(std::uint16_t)> &change);

    TForm_Main &Form;
    Modbus &Bus;
};

// Creates the sequences for the window (the window owns them) and registers them with its runner.
CommandSequences *InstallCommandSequences(TForm_Main &form);

} // namespace hvn
