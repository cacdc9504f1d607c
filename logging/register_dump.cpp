/*
 * Reads a CSV list of named registers, reads each listed holding register from the selected device
 * over Modbus, and writes one CSV line per list entry into a per-device dump, then builds the
 * messages about how that went. SaveDeviceConfig drives the flow in a fixed order:
 * ReadRegisterList loads the list, targetRefusal checks the dump path before any bus traffic, and
 * each entry with a usable register goes through ReadRegisterAgreed and dumpLine into a
 * WholeFileWriter that is committed only after the last line. DumpResult carries the outcome to
 * DumpMessage, while NotSavedMessage looks on disk at ConfigLogFileName paths to tell which
 * earlier dumps remain.
 */
#include "logging/register_dump.h"

#include "link/agreed_read.h"
#include "link/convert.h"
#include "link/files.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "logging/text_fields.h"
#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace hvn {

namespace {

// Passes each of the three fields through DumpField so that SplitCsvFields reads the line back as
// exactly these three fields, and ends it with CRLF; e.g. name "Volt", register "100", third "230"
// gives "Volt,100,230\r\n".
QByteArray dumpLine(const ConfigArch &entry, const QString &third) {
    return (DumpField(entry.Name) + u',' + DumpField(entry.Register) + u',' + DumpField(third)).toUtf8() +
           "\r\n";
}

} // namespace

// 0 doubles as the "no register" marker, which is why anything outside
// LowestRegister..HighestRegister (1..65536) collapses to it; e.g. "0" and "70000" both give 0.
int RegisterOf(const QString &text) {
    const std::int32_t reg = SafeStrToInt(text);
    return reg >= LowestRegister && reg <= HighestRegister ? reg : 0;
}

QString RegisterListPath(const QString &programDir) {
    return programDir + QStringLiteral("/profile/ConfigModel.csv");
}

// The caller's list is cleared only after the file was read, so on failure it keeps what it held.
// Lines that split into no field are skipped, missing second or third fields become empty strings,
// and duplicates are kept in file order.
bool ReadRegisterList(const QString &path, std::vector<ConfigArch> &list, QString &reason) {
    QStringList lines;
    if (!ReadTextLines(path, ConfigFileLimit, lines, reason))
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

// Every call goes through EnsureFolder before returning the name, so even the existence check in
// NotSavedMessage passes through it.
QString ConfigLogFileName(const QString &programDir, int slaveId) {
    const QString folder = programDir + QStringLiteral("/ConfigLog");
    EnsureFolder(folder);
    return folder + QStringLiteral("/Config_ID") + QString::number(slaveId) + QStringLiteral(".csv");
}

namespace {

// A lock another program holds on the dump it has open.
bool heldByAnotherProgram(const QByteArray &path) {
    // A file that cannot be opened, for instance one that does not exist yet, counts as not held;
    // whether it can be written is left to WriteRefusal.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A flock refused with EWOULDBLOCK means another descriptor holds a flock; failing that,
    // F_GETLK asks whether a write lock over the whole file (the zeroed probe has start 0, length
    // 0) would conflict with a record lock, and l_type stays F_UNLCK when none would.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    }
    ::close(fd); // also drops our own flock
    return held;
}

// Why the dump cannot go where it should, before anything is read.
QString targetRefusal(const QString &dumpPath) {
    // WriteRefusal is checked first so that an unwritable path reports its own reason; the lock
    // probe runs only on a path that could be written.
    if (const QString refusal = WriteRefusal(dumpPath); !refusal.isEmpty())
        return UnableToWrite(dumpPath, refusal);
    if (heldByAnotherProgram(QFile::encodeName(dumpPath)))
        return QStringLiteral("Please Close Config File");
    return QString();
}

} // namespace

// Agreement comes from a single-word read with function ReadHoldingFn; an agreed pair that were
// exception replies becomes Refused, and every Agreement not named here, including Unusable, maps
// to Unusable.
ReadOutcome ReadRegisterAgreed(Modbus &bus, int reg) {
    switch (ReadUntilAgreed(bus, {static_cast<std::uint16_t>(reg), 1, ReadHoldingFn})) {
    case Agreement::Agreed:
        return bus.ExceptionReplied(ReadHoldingFn) ? ReadOutcome::Refused : ReadOutcome::Value;
    case Agreement::Disagreed:
        return ReadOutcome::Disagreed;
    case Agreement::TransportFailure:
        return ReadOutcome::TransportFailure;
    default:
        return ReadOutcome::Unusable;
    }
}

DumpResult SaveDeviceConfig(const QString &dumpPath, const QString &listPath, Modbus &bus) {
    DumpResult result;
    std::vector<ConfigArch> list;
    QString reason;
    if (!ReadRegisterList(listPath, list, reason)) {
        result.Cause = QStringLiteral("Error-No Config Model - ") + UnableToRead(listPath, reason);
        return result;
    }
    // Checked after the list was read but before the writer opens, so a locked or unwritable
    // target is reported without one register being read.
    result.Cause = targetRefusal(dumpPath);
    if (!result.Cause.isEmpty())
        return result;
    WholeFileWriter part(dumpPath, AtALink::Replace);
    if (!part.ok()) {
        result.Cause = part.failure();
        return result;
    }
    // An entry whose register text gives 0 is written with its Note as third field; any other
    // entry replaces the Note with the value read or "Error".
    for (const ConfigArch &entry : list) {
        QString third = entry.Note;
        if (const int reg = RegisterOf(entry.Register); reg != 0) {
            const ReadOutcome read = ReadRegisterAgreed(bus, reg);
            // The three abandoning cases return without commit, so nothing is put in place; a
            // transport failure leaves Cause empty for the caller to report.
            if (read == ReadOutcome::TransportFailure) {
                result.Result = DumpResult::TransportFailure;
                return result;
            }
            if (read == ReadOutcome::Unusable) {
                result.Cause = QStringLiteral("no usable reply to register ") + entry.Register;
                return result;
            }
            if (read == ReadOutcome::Disagreed) {
                result.Cause = QStringLiteral("no two reads of register ") + entry.Register +
                               QStringLiteral(" in a row agreed");
                return result;
            }
            // A refusal does not end the dump: its line says "Error" and the register text is
            // collected in ErrorRegisters for DumpMessage.
            third = read == ReadOutcome::Value ? QString::number(bus.Word(0)) : QStringLiteral("Error");
            if (read == ReadOutcome::Refused)
                result.ErrorRegisters << entry.Register;
        }
        if (!part.write(dumpLine(entry, third))) {
            result.Cause = part.failure();
            return result;
        }
    }
    if (!part.commit()) {
        result.Cause = part.failure();
        return result;
    }
    result.Result = DumpResult::Written;
    return result;
}

// Example: device 3 written with registers "100" and "200" refused gives "ID 3: Error-Read
// Address(100, 200)"; written with none refused gives an empty string; not written gives "Error -
// ID 3: " plus Cause, the kept note and the refused registers after "; ".
QString DumpMessage(int slaveId, const DumpResult &result, bool earlierKept) {
    const QString errors =
        result.ErrorRegisters.isEmpty()
            ? QString()
            : QStringLiteral("Error-Read Address(") + result.ErrorRegisters.join(QStringLiteral(", ")) + u')';
    if (result.Result == DumpResult::Written)
        return errors.isEmpty()
                   ? QString()
                   : QStringLiteral("ID ") + QString::number(slaveId) + QStringLiteral(": ") + errors;
    QString text =
        QStringLiteral("Error - ID ") + QString::number(slaveId) + QStringLiteral(": ") + result.Cause;
    if (earlierKept)
        text += QStringLiteral(" (the earlier dump is kept)");
    if (!errors.isEmpty())
        text += QStringLiteral("; ") + errors;
    return text;
}

// Example: ids {2, 5} where only the dump of ID 5 exists gives "Not saved: ID 2, ID 5 (the earlier
// dumps of ID 5 are kept in <dir>/ConfigLog)"; when every listed ID has a dump the shorter "their
// earlier dumps are kept" form is used.
QString NotSavedMessage(const QString &programDir, const QList<int> &ids) {
    QStringList named;
    QStringList kept;
    for (int id : ids) {
        const QString name = QStringLiteral("ID ") + QString::number(id);
        named << name;
        if (QFileInfo(ConfigLogFileName(programDir, id)).isFile())
            kept << name;
    }
    const QString folder = programDir + QStringLiteral("/ConfigLog");
    QString text = QStringLiteral("Not saved: ") + named.join(QStringLiteral(", "));
    if (kept.size() == named.size())
        text += QStringLiteral(" (their earlier dumps are kept in ") + folder + u')';
    else if (!kept.isEmpty())
        text += QStringLiteral(" (the earlier dumps of ") + kept.join(QStringLiteral(", ")) +
                QStringLiteral(" are kept in ") + folder + u')';
    return text;
}

} // namespace hvn
