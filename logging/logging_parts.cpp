/*
 * Wires the window's logging buttons to commands and runs those commands: the grid-settings dump
 * and apply, the on-site repair record and the quarter-hour export. Clicks do not do the work
 * themselves. They post a command code to the bus, and the constructor registers one handler per
 * code through the host, so the command runner later calls the matching public method. The tools
 * also create the DataLog and give the window hooks that stop it. Each handler reports through
 * message dialogs and returns 0.
 */
#include "logging/logging_parts.h"

#include "layout/page_window.h"
#include "link/command_codes.h"
#include "link/modbus.h"
#include "logging/data_log.h"
#include "logging/onsite_record.h"
#include "logging/quarter_log.h"
#include "logging/register_dump.h"
#include "logging/setting_file.h"
#include "panels/panel_writers.h"
#include "panels/picture_button.h"
#include "panels/value_label.h"
#include "panels/without_connection.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_io.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>

namespace hvn {

namespace {

constexpr std::uint32_t HoverTint = 0x500; // the green component raised by 5

// Converts to 32-bit RGB first, so the tint is added to each packed pixel value. The source pixmap
// is not changed; a new one is returned.
QPixmap tinted(const QPixmap &picture) {
    QImage img = picture.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, img.pixel(x, y) + HoverTint);
    return QPixmap::fromImage(img);
}

} // namespace

// H must be filled before the DataLog is made, because the log's host is built from H's fields.
// The window hooks capture this, so they depend on the tools living as long as the window;
// InstallLogging makes the window's widget their parent.
LoggingTools::LoggingTools(LoggingHost host, QObject *parent) : QObject(parent), H(std::move(host)) {
    setObjectName(QStringLiteral("LoggingTools"));
    DataLog::Host logHost{H.Window,         H.ShownDevice, H.ProgramDir, H.StopFlag, H.DataLoggingActive,
                          H.Env.StatusText, H.StatusNote};
    Log = new DataLog(std::move(logHost), this);
    // The close hook calls StopSaying every time, while the mode-choice hook below calls it only
    // while logging is active.
    H.Window->Hooks.StopDataLogOnClose = [this](const QString &why) { Log->StopSaying(why); };
    H.Window->Hooks.StopDataLogOnModeChoice = [this] {
        if (*H.DataLoggingActive)
            Log->StopSaying(QStringLiteral("monitor mode chosen"));
    };

    QWidget *root = H.Window->widget();
    namespace C = PendingCommandCode;
    // Each button is looked up by name, and a page without that button simply gets no connection.
    if (auto *b = root->findChild<PictureButton *>(QStringLiteral("Image_SaveGridSet")))
        connect(b, &PictureButton::clicked, this, [this] { queueWithAccess(C::SaveGridSettings); });
    if (auto *b = root->findChild<PictureButton *>(QStringLiteral("Image_OpenGridSet")))
        connect(b, &PictureButton::clicked, this, [this] {
            // A file run queued now would be emptied by the next Connect: nothing would be written.
            if (ConnectionOpenFor(*H.Env.Bus, nullptr))
                queueWithAccess(C::ApplyGridSettings);
        });
    if (auto *b = root->findChild<PictureButton *>(QStringLiteral("Image_QuarterLog")))
        connect(b, &PictureButton::clicked, this, [this, b] {
            // Posted directly with the button's caption; it does not go through queueWithAccess's
            // write-access check.
            H.Env.Bus->PostCommand(PendingCommandCode::ExportQuarterLog, CommandCaption(b));
        });
    hookQuarterLogHover();

    H.RegisterCommand(C::SaveGridSettings, [this] { return SaveGridSettings(); });
    H.RegisterCommand(C::ApplyGridSettings, [this] { return ApplyGridSettings(); });
    H.RegisterCommand(C::WriteOnSiteRepair, [this] { return WriteOnSiteRepair(); });
    H.RegisterCommand(C::ExportQuarterLog, [this] { return ExportQuarterLog(); });
}

// With no WriteAccess function, or when it answers no, the click is dropped without any message.
void LoggingTools::queueWithAccess(int code) {
    if (H.Env.WriteAccess && H.Env.WriteAccess())
        H.Env.Bus->PostCommand(code);
}

QString LoggingTools::labelText(const QString &name) const {
    const auto *label = H.Window->widget()->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("??");
}

void LoggingTools::hookQuarterLogHover() {
    auto *button = H.Window->widget()->findChild<PictureButton *>(QStringLiteral("Image_QuarterLog"));
    if (!button)
        return;
    // Keeps the button's picture as it is when hooked. Both hover handlers work from this copy, so
    // the tint never stacks on a picture that is already tinted.
    QuarterLogPicture = button->pixmap();
    // The button paints its own hover picture first; these replace it.
    connect(button, &PictureButton::entered, this,
            [this, button] { button->setPixmap(tinted(QuarterLogPicture)); });
    connect(button, &PictureButton::left, this, [this, button] { button->setPixmap(QuarterLogPicture); });
}

bool LoggingTools::noDevice(const QString &consequence) const {
    // Only the device count decides. The dialog names what was skipped, for example "No device in
    // the list: nothing saved".
    if (H.Devices->Count > 0)
        return false;
    dialogs().message(QStringLiteral("No device in the list: ") + consequence);
    return true;
}

int LoggingTools::SaveGridSettings() {
    if (noDevice(QStringLiteral("nothing saved")))
        return 0;
    auto *label = H.Window->widget()->findChild<QLabel *>(QStringLiteral("Label_GridSetLog"));
    // The label turns red while the dump runs and back to green when it ends, whatever the
    // outcome; every path after noDevice reaches the green.
    SetValueColour(label, ValueColour::Red);
    H.ShowWait();
    Modbus &bus = *H.Env.Bus;
    const QString listPath = RegisterListPath(H.ProgramDir());
    QList<int> failed;
    int tried = 0;
    bool linkLost = false;
    // EachDevice sets each device's ID before calling back, so CurrentSlaveId is the device being
    // dumped; returning 1 ends the walk.
    H.EachDevice([&] {
        // Counted before the dump, so tried includes the device whose line failed. Example: with 5
        // devices and the line lost on the 2nd, failed gets device 2 from the result check, and
        // the loop below, starting at tried, adds devices 3 to 5.
        ++tried;
        const int id = bus.CurrentSlaveId;
        const QString path = ConfigLogFileName(H.ProgramDir(), id);
        const DumpResult result = SaveDeviceConfig(path, listPath, bus);
        if (result.Result != DumpResult::Written)
            failed << id;
        // The line is gone: the devices after this one are not tried.
        if (result.Result == DumpResult::TransportFailure) {
            linkLost = true;
            return 1;
        }
        // An empty text means there is nothing to tell about this device, and no dialog is shown.
        if (const QString text = DumpMessage(id, result, QFileInfo(path).isFile()); !text.isEmpty())
            dialogs().message(text);
        return 0;
    });
    H.CloseWait();
    if (linkLost) {
        for (int k = tried; k < H.Devices->Count; ++k)
            failed << H.Devices->Ids[static_cast<std::size_t>(k)];
        dialogs().message(QStringLiteral("COMM Error - ") + bus.LinkFailureText() + QStringLiteral(". ") +
                          NotSavedMessage(H.ProgramDir(), failed));
    } else if (failed.isEmpty()) {
        dialogs().message(QStringLiteral("Done - dumps in ") + H.ProgramDir() + QStringLiteral("/ConfigLog"));
    } else {
        dialogs().message(NotSavedMessage(H.ProgramDir(), failed));
    }
    SetValueColour(label, ValueColour::Green);
    return 0;
}

int LoggingTools::ApplyGridSettings() {
    if (noDevice(QStringLiteral("nothing written")))
        return 0;
    H.ShowWait();
    const QString path = dialogs().openFile(QStringLiteral("OpenDialog_OpenSetting"), H.ProgramDir(),
                                            QStringLiteral("Setting files (*.csv *.CSV)"));
    // A cancelled dialog gives an empty path, so nothing is written, but the wait window is still
    // closed below.
    if (!path.isEmpty())
        ApplySettingFile(*H.Env.Bus, H.EachDevice, path);
    H.CloseWait();
    return 0;
}

int LoggingTools::WriteOnSiteRepair() {
    const QString path = OnSiteRepairFileName(H.ProgramDir());
    QString reason;
    // labelText is passed as a lambda, so the record reads the page's labels at the moment it is
    // written.
    const RecordOutcome outcome = WriteOnSiteRepairRecord(
        path, *H.Env.Bus, [this](const QString &name) { return labelText(name); }, H.Env.Device->PhaseCount,
        reason);
    if (outcome == RecordOutcome::TransportFailure)
        dialogs().message(QStringLiteral("COMM Error"));
    else if (outcome == RecordOutcome::FileFailure)
        dialogs().message(UnableToWrite(path, reason));
    else
        dialogs().message(QStringLiteral("Done"));
    return 0;
}

int LoggingTools::ExportQuarterLog() {
    // The export needs a chosen monitor mode; without one, nothing is read or written.
    if (H.Window->chosenModeName().isEmpty()) {
        dialogs().message(QStringLiteral("Please Select Mode of Monitor"));
        return 0;
    }
    H.ShowWait();
    // Progress goes to the wait window only when the host gives a WaitText function.
    const auto onDay = [this](int day) {
        if (H.WaitText)
            H.WaitText(QStringLiteral("day %1 of %2").arg(day).arg(QuarterLogDays));
    };
    const QuarterExport result =
        hvn::ExportQuarterLog(H.ProgramDir(), *H.Env.Bus, appClock().wallTime(), onDay);
    H.CloseWait();
    // The message depends on the outcome. Example: NothingRead while an earlier file exists at
    // Path gives "Nothing exported - no day of 32 was read: <causes> (the earlier export is kept:
    // <path>)".
    if (result.Result == QuarterExport::TransportFailure)
        dialogs().message(QStringLiteral("COMM Error"));
    else if (result.Result == QuarterExport::FileFailure)
        dialogs().message(result.Failure);
    else if (result.Result == QuarterExport::NothingRead || result.Result == QuarterExport::NotAgreed)
        dialogs().message(
            (result.Result == QuarterExport::NothingRead
                 ? QStringLiteral("Nothing exported - no day of %1 was read: ").arg(QuarterLogDays)
                 : QStringLiteral("Export stopped - ")) +
            result.Cause +
            (QFileInfo(result.Path).isFile()
                 ? QStringLiteral(" (the earlier export is kept: ") + result.Path + u')'
                 : QString()));
    else if (result.ErrorDays > 0)
        dialogs().message(
            QStringLiteral("Done, days with Error: %1 of %2 - ").arg(result.ErrorDays).arg(QuarterLogDays) +
            result.Path);
    else
        dialogs().message(QStringLiteral("Done - ") + result.Path);
    return 0;
}

// The window's widget becomes the QObject parent, so the tools are deleted with the window.
LoggingTools *InstallLogging(LoggingHost host) {
    QWidget *window = host.Window->widget();
    return new LoggingTools(std::move(host), window);
}

} // namespace hvn
