// The program entry: one instance per user, the main window, the message loop.
#include "mainwindow/form_main.h"
#include "mainwindow/single_instance.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QProcess>
#include <clocale>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Qt takes the user's locale; numbers in files and on screen always use a point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Helvarion"));

    hvn::SingleInstance instance(QStringLiteral("helvarion"));
    if (!instance.acquire()) {
        instance.askRunningToFront();
        return 0;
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
