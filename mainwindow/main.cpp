// The program entry: one instance per user, the main window, the message loop.
#include "mainwindow/form_main.h"
#include "mainwindow/single_instance.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QProcess>
#include <clocale>
#include <cstdio>

namespace {
// The start script tells an end at once for this reason from a closed window.
constexpr int AlreadyRunsStatus = 3;
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Qt takes the user's locale; numbers in files and on screen always use a point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Helvarion"));

    hvn::SingleInstance instance(QStringLiteral("helvarion"));
    if (!instance.acquire()) {
        // Started from another folder (or the start script's terminal), the user learns which one runs.
        const QString running = instance.runningProgram();
        const bool front = instance.askRunningToFront();
        std::fprintf(stderr, "Helvarion already runs%s (one per user)%s; this start ends.\n",
                     running.isEmpty() ? "" : qPrintable(QStringLiteral(" from ") + running),
                     front ? ": it was brought to the front" : "");
        return AlreadyRunsStatus;
    }

    hvn::TForm_Main form;
    hvn::WidgetDialogs dialogs(&form);
    const hvn::ScopedDialogs useDialogs(dialogs);
    QObject::connect(&instance, &hvn::SingleInstance::frontRequested, &form, [&form] {
        if (form.isMinimized())
            form.showMaximized();
        form.raise();
        form.activateWindow();
    });
    QApplication::setApplicationDisplayName(form.windowTitle());
    form.showMaximized();
    const int result = QApplication::exec();

    // A language change starts the program again, once this run no longer holds the lock.
    const bool restart = form.RestartRequested;
    instance.release();
    if (restart)
        QProcess::startDetached(QApplication::applicationFilePath(), QStringList());
    return result;
}
