#pragma once
// The live-value data log: the "Datalog" picture starts and stops it; the row timer appends the texts
// the value labels of the "Main" page show; the animation timer makes the picture blink.
#include "logging/data_log_columns.h"

#include <QObject>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <functional>

namespace hvn {

class PageWindow;

class DataLog : public QObject {
    Q_OBJECT
public:
    struct Host {
        PageWindow *Window = nullptr;
        // The device whose values the page shows (255 over TCP): the ID of every row.
        std::function<int()> ShownDevice;
        std::function<QString()> ProgramDir;
        std::uint8_t *StopFlag = nullptr;
        std::uint8_t *Active = nullptr; // DataLoggingActive
        std::function<void(int, const QString &)> StatusText;
        // A line panel n's tooltip keeps while the texts change; empty takes it away.
        std::function<void(int, const QString &)> StatusNote;
    };

    DataLog(Host host, QObject *parent);

    void Image_DataLogClick();
    void Timer_RecordTimer();
    void Timer_DatalogTimer();
    // The connection closed or a monitor mode was chosen: logging stops as the picture's click stops it,
    // and status panel 9 says why.
    void StopSaying(const QString &why);

    // Rows that reached the file since logging started.
    int RowCount = 0;
    // Rows that could not be written whole (none of their bytes stay in the file).
    int LostCount = 0;
    QString Path;
    std::int32_t AnimationTag = 0;

private:
    bool startConditionsMet() const;
    void stop();
    // The tabs of the pages a log keeps out of reach come back; no page change runs.
    void restoreTabs();
    void start();
    void showLoggingTabs();
    QString widgetText(const QString &name) const;
    // A label's text as the device shown gave it: "??" for what a read of the device shown before brought.
    QString deviceText(const QString &name) const;
    QStringList headerFields() const;
    // Creates the new log file with its header; nothing stays behind when that fails.
    bool writeHeader(const QString &path, QString &reason) const;
    QStringList rowFields() const;
    bool appendRow(QString &reason);

    Host H;
    std::vector<const LogGroup *> Groups; // the columns, fixed at the start
    std::array<QPixmap, 3> Frames;
};

} // namespace hvn
