#pragma once
// Energy clone: copies the day history (366 days), the month history (120 months), the lifetime totals
// and the serial number of one inverter into another. A read fills the image; a write sends it to the
// selected device. Each step's reply is checked; the first failure stops the command and is shown.
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace hvn {

class Modbus;

struct EnergyCloneImage {
    std::array<std::uint16_t, 732> DayWords{};
    std::array<std::uint16_t, 240> MonthWords{};
    std::array<std::uint16_t, 4> TotalWords{};
    std::array<std::uint16_t, 7> SerialWords{};
};

class EnergyClone : public QObject {
    Q_OBJECT
public:
    // root holds Group_EnergyClone's controls.
    EnergyClone(QWidget *root, Modbus &bus, QObject *parent = nullptr);

    // The runner entries: 1 when a request failed at the transport (the poll loop ends), else 0.
    int Read();
    int Write();

    const EnergyCloneImage &image() const { return Image; }
    bool imageValid() const { return Valid; }
    // "Read" while no clone command is queued or running; "Write" besides only with a valid image.
    void refreshButtons();

    // Register sequence constants of the device's history windows.
    static constexpr std::uint16_t DayPageRegister = 809;
    static constexpr std::uint16_t MonthPageRegister = 810;
    static constexpr std::uint16_t DayWindow = 2048;
    static constexpr std::uint16_t MonthWindow = 2112;
    static constexpr std::uint16_t TotalsInput = 1076;
    static constexpr std::uint16_t TotalsHolding = 44224;
    static constexpr std::uint16_t SerialRegister = 24832;
    static constexpr std::uint16_t CommandRegister = 24665;

private:
    enum class Step { Done, Failed, Transport };
    Step readDays();
    Step readMonths();
    Step readTotalsAndSerial();
    Step writeDays();
    Step writeMonths();
    Step writeTotalsAndSerial();
    Step write(std::uint16_t reg, std::uint16_t value);
    Step read(std::uint16_t reg, std::uint16_t count, std::uint8_t function);
    Step resetPages();
    // Ends a run: while the link works both selectors go back to page 0, after a failure too; then the
    // failure (and the message before, when the read found nothing to clone) is shown.
    int finish(Step s, bool reading, const QString &before = QString());
    QString failure(bool reading) const;
    void progress(const char *what, int index);
    void queue(int command);
    bool cloneQueued() const;
    bool imageEmpty() const;

    Modbus &Bus;
    QPointer<QLabel> Progress;
    QPointer<QPushButton> ReadButton;
    QPointer<QPushButton> WriteButton;
    QTimer *Watch;
    EnergyCloneImage Image;
    bool Valid = false;
    bool Running = false;
    QString FailedStep; // what the last failed request was, for the message
};

} // namespace hvn
