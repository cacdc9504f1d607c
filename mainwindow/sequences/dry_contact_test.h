#pragma once
// The dry-contact test: relay 1 put into test mode and back, with the relay's own mode kept per device
// until it is written back.
#include <QObject>
#include <cstdint>
#include <map>

namespace hvn {

class Modbus;
class TForm_Main;

class DryContactTest : public QObject {
    Q_OBJECT
public:
    // Owned by the window.
    explicit DryContactTest(TForm_Main &form);

    int On();
    int Off();

    // A new connection: saved relay modes may belong to another device with the same ID.
    void ConnectionOpened();

    // Relay-1 modes read before the test, per slave ID, until they are written back.
    std::map<std::uint8_t, std::uint16_t> SavedRelayModes;
    // The device whose test started (52742 := 1 echoed), -1 for none.
    int TestRunningOn = -1;

private:
    // Writes the saved relay mode of the current device back: 1 on a transport failure; restored false
    // (the mode kept, and named in a message) when the device did not echo it.
    int restoreRelayMode(bool &restored);
    // The test's two buttons follow what went through: running ("ON" off, "OFF" on) or idle.
    void showRunning(bool running);

    TForm_Main &Form;
    Modbus &Bus;
};

} // namespace hvn
