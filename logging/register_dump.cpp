#include "logging/register_dump.h"

#include "link/convert.h"
#include "link/files.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "logging/text_fields.h"
#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString ConfigLogFileName(const QString &programDir, int slaveId) {
    const QString folder = programDir + QStringLiteral("/ConfigLog");
    EnsureFolder(folder);
    return folder + QStringLiteral("/Config_ID") + QString::number(slaveId) + QStringLiteral(".csv");
}

namespace {

// Ten reads in a row without any reply: the line is gone (a pulled cable gives no transport failure).
constexpr int SilentReadsToAbandon = 10;

// A lock another program holds on the dump it has open.
bool heldByAnotherProgram(const QByteArray &path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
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
    const QByteArray native = QFile::encodeName(dumpPath);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("Unable to write to ") + dumpPath + QStringLiteral(": ") + SystemReason(EISDIR);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("Unable to write to ") + dumpPath + QStringLiteral(": not a regular file");
    if (heldByAnotherProgram(native))
        return QStringLiteral("Please Close Config File");
    return QString();
}

class PartFile {
public:
    explicit PartFile(const QString &dumpPath)
        : Target(QFile::encodeName(dumpPath)), Part(Target + ".part"),
          Fd(::open(Part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
    ~PartFile() {
        if (Fd >= 0)
            ::close(Fd);
        if (!Kept)
            ::unlink(Part.constData());
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    bool opened() const { return Fd >= 0; }
    bool write(const QByteArray &bytes) { return WriteAll(Fd, bytes); }
    // Puts the whole dump in place of the earlier one.
    bool keep() {
        const bool synced = ::fsync(Fd) == 0;
        const int fd = Fd;
        Fd = -1;
        if (::close(fd) != 0 || !synced || ::rename(Part.constData(), Target.constData()) != 0)
            return false;
        Kept = true;
        return true;
    }
    QString failure() const {
        return QStringLiteral("Unable to write to ") + QFile::decodeName(Part) + QStringLiteral(": ") +
               SystemReason(errno);
    }

private:
    QByteArray Target;
    QByteArray Part;
    int Fd;
    bool Kept = false;
};

} // namespace

DumpResult SaveDeviceConfig(const QString &dumpPath, const QString &listPath, Modbus &bus) {
    DumpResult result;
    std::vector<ConfigArch> list;
    QString reason;
    if (!ReadRegisterList(listPath, list, reason)) {
        result.Cause = QStringLiteral("Error-No Config Model - ") + UnableToRead(listPath, reason);
        return result;
    }
    result.Cause = targetRefusal(dumpPath);
    if (!result.Cause.isEmpty())
        return result;
    PartFile part(dumpPath);
    if (!part.opened()) {
        result.Cause = part.failure();
        return result;
    }
    int silentReads = 0;
    for (const ConfigArch &entry : list) {
        QString third = entry.Note;
        if (const int reg = RegisterOf(entry.Register); reg != 0) {
            if (bus.Request(static_cast<std::uint16_t>(reg), 1, ReadHoldingFn) != 0) {
                result.Cause = QStringLiteral("COMM Error");
                return result;
            }
            silentReads = bus.ResponseLength == 0 ? silentReads + 1 : 0;
            if (silentReads == SilentReadsToAbandon) {
                result.Cause = QStringLiteral("No reply to %1 reads in a row").arg(SilentReadsToAbandon);
                return result;
            }
            const bool usable = bus.ReplyOk(ReadHoldingFn) && bus.ResponseBuffer[2] >= 2;
            third = usable ? QString::number(bus.Word(0)) : QStringLiteral("Error");
            if (!usable)
                result.ErrorRegisters << entry.Register;
        }
        if (!part.write(dumpLine(entry, third))) {
            result.Cause = part.failure();
            return result;
        }
    }
    if (!part.keep()) {
        result.Cause =
            QStringLiteral("Unable to write to ") + dumpPath + QStringLiteral(": ") + SystemReason(errno);
        return result;
    }
    result.Written = true;
    return result;
}

QString DumpMessage(int slaveId, const DumpResult &result) {
    const QString errors =
        result.ErrorRegisters.isEmpty()
            ? QString()
            : QStringLiteral("Error-Read Address(") + result.ErrorRegisters.join(QStringLiteral(", ")) + u')';
    if (result.Written)
        return errors.isEmpty()
                   ? QString()
                   : QStringLiteral("ID ") + QString::number(slaveId) + QStringLiteral(": ") + errors;
    QString text = QStringLiteral("Error - ID ") + QString::number(slaveId) + QStringLiteral(": ") +
                   result.Cause + QStringLiteral(" (the earlier dump is kept)");
    if (!errors.isEmpty())
        text += QStringLiteral("; ") + errors;
    return text;
}

} // namespace hvn
