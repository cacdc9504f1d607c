#pragma once
// The register list (profile/ConfigModel.csv beside the program) and the per-device dump of the
// registers it names into ConfigLog/Config_ID<n>.csv.
#include <QString>
#include <QStringList>
#include <vector>

namespace hvn {

class Modbus;

// One line of the register list, as split.
struct ConfigArch {
    QString Name;
    QString Register; // empty when the line has one field
    QString Note;     // empty when the line has fewer than three fields
};

constexpr int LowestRegister = 1;
// 65536 goes out as address 0xFFFF.
constexpr int HighestRegister = 65536;

// The register number of a list or setting line, or 0 when the text names none.
int RegisterOf(const QString &text);

QString RegisterListPath(const QString &programDir);
// The lines of the register list that give a field, in file order; false with the reason when it cannot
// be read.
bool ReadRegisterList(const QString &path, std::vector<ConfigArch> &list, QString &reason);

// ConfigLog/Config_ID<slaveId>.csv in the program's folder; the folder is made when missing.
QString ConfigLogFileName(const QString &programDir, int slaveId);

struct DumpResult {
    bool Written = false;
    QString Cause;              // why the dump was abandoned
    QStringList ErrorRegisters; // registers whose line says "Error"
};

// Writes the dump of the selected device under a temporary name and puts it in place only when every line
// was written; an unreadable list, a file error, a transport failure or ten reads in a row without a reply
// abandon it and the earlier dump stays. A register without a usable reply gives an "Error" line.
DumpResult SaveDeviceConfig(const QString &dumpPath, const QString &listPath, Modbus &bus);

// The message for one device's dump, empty when it was written without an "Error" line.
QString DumpMessage(int slaveId, const DumpResult &result);

} // namespace hvn
