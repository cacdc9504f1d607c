#pragma once
// The register list (profile/ConfigModel.csv beside the program) and the per-device dump of the
// registers it names into ConfigLog/Config_ID<n>.csv.
#include <QString>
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
// The lines of the register list that give a field, in file order; false when it cannot be read.
bool ReadRegisterList(const QString &path, std::vector<ConfigArch> &list);

// ConfigLog/Config_ID<slaveId>.csv in the program's folder; the folder is made when missing.
QString ConfigLogFileName(const QString &programDir, int slaveId);

// Writes the dump of the selected device. 1 when the list or the dump cannot be opened or a transaction
// fails on the transport (the lines written so far stay); an unanswered register gives "Error" and a
// message, and the dump goes on.
int SaveDeviceConfig(const QString &dumpPath, const QString &listPath, Modbus &bus);

} // namespace hvn
