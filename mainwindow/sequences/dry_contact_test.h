#pragma once
// The dry-contact test: relay 1 put into test mode and back, with the relay's own mode kept per port and
// device until it is written back, across reconnects.
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <utility>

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

    // A new connection: the buttons show the test running on this port, if one is.
    void ConnectionOpened();

private:
    // A port (or "TCP") and a slave ID: another port may have another device with the same ID.
    using DeviceKey = std::pair<QString, std::uint8_t>;
    DeviceKey current() const;
    // A write the device answered with an exception was refused; one without any answer may have been
    // applied.
    bool refused() const;
    // Writes the saved relay mode of the current device back: 1 on a transport failure; restored false
    // (the mode kept, and named in a message) when the device did not echo it.
    int restoreRelayMode(bool &restored);
    // The test's two buttons follow what went through: running ("ON" off, "OFF" on) or idle.
    void showRunning(bool running);

    TForm_Main &Form;
    Modbus &Bus;
    // The port of the current connection.
    QString Port;
    // Relay-1 modes read before the test, until they are written back.
    std::map<DeviceKey, std::uint16_t> SavedRelayModes;
    // Per port, the device whose test started (52742 := 1 echoed).
    std::map<QString, std::uint8_t> RunningTests;
};

} // namespace hvn
