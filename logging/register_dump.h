#pragma once
// The register list (profile/ConfigModel.csv beside the program) and the per-device dump of the
// registers it names into ConfigLog/Config_ID<n>.csv.
#include <QString>
#include <QStringList>
#include <cstdint>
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

// What reading one holding register came to: a value two reads in a row agreed on, the device's refusal
// (two exception replies in a row), usable replies that never agreed, no usable reply of its own, or a
// transport failure.
enum class ReadOutcome { Value, Refused, Disagreed, Unusable, TransportFailure };
// One holding register, read until two reads in a row agree, within the tries; with Value, the reply is
// the bus's.
ReadOutcome ReadRegisterAgreed(Modbus &bus, int reg);

struct DumpResult {
    enum Outcome { Written, Abandoned, TransportFailure } Result = Abandoned;
    QString Cause;              // why the dump was abandoned (a transport failure is told by the caller)
    QStringList ErrorRegisters; // registers the device refused: their lines say "Error"
};

// Writes the dump of the selected device under a temporary name and puts it in place only when every line
// was written. A register's value is saved only when two reads of it in a row agree; a register without
// such a pair, an unreadable list, a file error or a transport failure abandon the dump and the earlier one
// stays. A register the device refuses (an exception reply) gives an "Error" line.
DumpResult SaveDeviceConfig(const QString &dumpPath, const QString &listPath, Modbus &bus);

// The message for one device's dump, empty when it was written without an "Error" line. earlierKept: an
// earlier dump of the device is in place.
QString DumpMessage(int slaveId, const DumpResult &result, bool earlierKept);

// "Not saved: ID .." for the devices whose dumps were not written, with the earlier dumps that stay.
QString NotSavedMessage(const QString &programDir, const QList<int> &ids);

} // namespace hvn
