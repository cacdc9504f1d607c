// The profile of the last run: the ID range, the language, the devices found and the Wi-Fi address.
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLineEdit>

namespace hvn {

namespace {
constexpr int LastStoredId = 254;

QString idKey(int n) {
    return QStringLiteral("ID%1").arg(n);
}

// Only a numeric IPv4 address is taken; anything else leaves no address, so no socket is built.
QString wifiAddress(const QString &text) {
    QHostAddress address;
    if (!address.setAddress(text.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QString();
    return address.toString();
}
} // namespace

int TForm_Main::LoadPreviousSet(const QString &path) {
    if (!QFileInfo(path).isFile())
        return 1;
    IniFile ini;
    if (!ini.load(path)) {
        // Going on with empty settings is fine; saving them over the user's file at close is not.
        dialogs().message(QStringLiteral("Unable to read ") + QDir::toNativeSeparators(path) +
                          QStringLiteral("; it is left as it is."));
        return 0;
    }
    Edit_StartID->setText(ini.readString(QStringLiteral("Search"), QStringLiteral("StartID")));
    Edit_EndID->setText(ini.readString(QStringLiteral("Search"), QStringLiteral("EndID")));
    LanguageIndex = SafeStrToInt(ini.readString(QStringLiteral("Language"), QStringLiteral("Set")));
    HideTab = SafeStrToInt(ini.readString(QStringLiteral("Search"), QStringLiteral("HideTab")));
    for (int n = 1; n <= LastStoredId; ++n) {
        const int v = SafeStrToInt(ini.readString(QStringLiteral("InvExist"), idKey(n)));
        const auto i = static_cast<std::size_t>(n);
        Bus.BaudCodeById[i] = v;
        Bus.FoundIds[i] = v >= 1 ? n : 0;
    }
    BuildDeviceList(DeviceList, Bus.FoundIds, Bus.BaudCodeById);
    Bus.TcpHost = wifiAddress(ini.readString(QStringLiteral("WiFi"), QStringLiteral("Address")));
    return 0;
}

int TForm_Main::SavePreviousSet(const QString &path) {
    if (!QFileInfo(path).isFile())
        return 1;
    // A file that cannot be read now would be replaced by what this run knows of it.
    IniFile ini;
    if (!ini.load(path))
        return 1;
    ini.writeInt(QStringLiteral("Language"), QStringLiteral("Set"), LanguageIndex);
    ini.writeString(QStringLiteral("Search"), QStringLiteral("StartID"), Edit_StartID->text());
    ini.writeString(QStringLiteral("Search"), QStringLiteral("EndID"), Edit_EndID->text());
    for (int n = 1; n <= LastStoredId; ++n) {
        const auto i = static_cast<std::size_t>(n);
        ini.writeString(QStringLiteral("InvExist"), idKey(n),
                        Bus.FoundIds[i] == n ? QString::number(Bus.BaudCodeById[i]) : QStringLiteral("0"));
    }
    QString failure;
    if (!ini.save(&failure)) {
        dialogs().message(failure);
        return 1;
    }
    return 0;
}

} // namespace hvn
