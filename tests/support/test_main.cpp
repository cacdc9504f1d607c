#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

// Every test program gets an application object, so window and event code runs as in the program.
int main(int argc, char **argv) {
    // The window system's screen holds the largest window a test opens, as a technician's does: a list
    // that opens near a window edge then opens where it would in the field, not pushed onto a smaller one.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" HVN_SOURCE_DIR "/tests/support/screen.json");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
