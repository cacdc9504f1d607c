#pragma once
// The dry-contact test: relay 1 put into test mode and back, with the relay's own mode kept per line and
// device until it is written back, across reconnects.
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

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
    // The line of a connection: the port as named and the device file that name resolves to (none when
    // it names no file); over TCP the module's address. Another line may have another device with the
    // same slave ID.
    struct Line {
        bool Tcp = false;
        QString Name;
        QString File;
        // The same line under either of its names.
        bool sameAs(const Line &other) const;
    };
    struct SavedMode {
        Line On;
        std::uint8_t SlaveId = 0;
        std::uint16_t Mode = 0;
    };
    struct RunningTest {
        Line On;
        std::uint8_t SlaveId = 0;
    };
    // The saved mode of the current device on the current line, or end().
    std::vector<SavedMode>::iterator savedMode();
    // The test running on the current line, or end().
    std::vector<RunningTest>::iterator runningTest();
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
    // The line of the current connection.
    Line Current;
    // Relay-1 modes read before the test, until they are written back.
    std::vector<SavedMode> SavedRelayModes;
    // Per line, the device whose test started (52742 := 1 echoed).
    std::vector<RunningTest> RunningTests;
};

} // namespace hvn
