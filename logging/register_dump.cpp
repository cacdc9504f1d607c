#include "logging/register_dump.h"

#include "link/convert.h"
#include "link/files.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "logging/text_fields.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFile>

namespace hvn {

namespace {

QByteArray dumpLine(const ConfigArch &entry, const QString &third) {
    return (DumpField(entry.Name) + u',' + DumpField(entry.Register) + u',' + DumpField(third)).toUtf8() +
           "\r\n";
}

} // namespace

int RegisterOf(const QString &text) {
    const std::int32_t reg = SafeStrToInt(text);
    return reg >= LowestRegister && reg <= HighestRegister ? reg : 0;
}

QString RegisterListPath(const QString &programDir) {
    return programDir + QStringLiteral("/profile/ConfigModel.csv");
}

bool ReadRegisterList(const QString &path, std::vector<ConfigArch> &list) {
    QStringList lines;
    if (!ReadTextLines(path, lines))
        return false;
    list.clear();
    for (const QString &line : lines) {
        const QStringList f = SplitCsvFields(line);
        if (f.isEmpty())
            continue;
        list.push_back({f[0], f.size() > 1 ? f[1] : QString(), f.size() > 2 ? f[2] : QString()});
    }
    return true;
}

QString ConfigLogFileName(const QString &programDir, int slaveId) {
    const QString folder = programDir + QStringLiteral("/ConfigLog");
    EnsureFolder(folder);
    return folder + QStringLiteral("/Config_ID") + QString::number(slaveId) + QStringLiteral(".csv");
}

int SaveDeviceConfig(const QString &dumpPath, const QString &listPath, Modbus &bus) {
    std::vector<ConfigArch> list;
    if (!ReadRegisterList(listPath, list)) {
        dialogs().message(QStringLiteral("Error-No Config Model"));
        return 1;
    }
    QFile dump(dumpPath);
    if (!dump.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    for (const ConfigArch &entry : list) {
        const int reg = RegisterOf(entry.Register);
        if (reg == 0) {
            dump.write(dumpLine(entry, entry.Note));
            continue;
        }
        if (bus.Request(static_cast<std::uint16_t>(reg), 1, ReadHoldingFn) != 0)
            return 1;
        if (bus.ReplyOk(ReadHoldingFn) && bus.ResponseBuffer[2] >= 2) {
            dump.write(dumpLine(entry, QString::number(bus.Word(0))));
            continue;
        }
        dump.write(dumpLine(entry, QStringLiteral("Error")));
        dialogs().message(QStringLiteral("Error-Read Address(") + entry.Register + u')');
    }
    return dump.flush() && dump.error() == QFileDevice::NoError ? 0 : 1;
}

} // namespace hvn
