#pragma once
// Reading and writing files so that a hostile or endless input and a full disk can do no harm: readers
// take only a regular file (links followed) not above a limit; an append either lands whole or is cut
// back to the size before it.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

class QFile;

namespace hvn {

constexpr qint64 MiB = 1024 * 1024;
// Profile, option files, layouts, caption table, lists, register list, simulator chain file.
constexpr qint64 ConfigFileLimit = 4 * MiB;
constexpr qint64 SettingFileLimit = 16 * MiB;
constexpr qint64 HexFileLimit = 64 * MiB;
constexpr qint64 BinFileLimit = 16 * MiB;

// The system's words for an error number.
QString SystemReason(int error);

// Opens path for reading when it names a regular file not above limit bytes. Otherwise false, and reason
// says why in words for a message: the system's reason, "not a regular file" or the limit exceeded.
// missing is set when the file does not exist at all.
bool OpenRegularFile(QFile &file, const QString &path, qint64 limit, QString &reason,
                     bool *missing = nullptr);
// The whole of such a file; a file that grows past the limit while it is read is refused too.
bool ReadRegularFile(const QString &path, qint64 limit, QByteArray &bytes, QString &reason,
                     bool *missing = nullptr);
// "Unable to read <path>: <reason>"
QString UnableToRead(const QString &path, const QString &reason);

// "Unable to write to <path>: <reason>"
QString UnableToWrite(const QString &path, const QString &reason);
// Why path cannot be written as a regular file: something other than a regular file stands there (links
// followed). Empty when a regular file or nothing is there.
QString WriteRefusal(const QString &path);
// Opens path for writing (O_WRONLY plus flags, such as O_CREAT, O_TRUNC or O_APPEND) when it is a regular
// file or is created as one; anything else is refused without waiting, a FIFO included. The descriptor,
// or -1 with the reason.
int OpenRegularForWrite(const QString &path, int flags, QString &reason);

// Every byte to the descriptor through the write seam; false with errno set when a write failed.
bool WriteAll(int fd, const QByteArray &bytes);

// What a whole-file save does with a symbolic link at its path.
enum class AtALink {
    // Files the program puts out (dumps, exports): the new file takes the link's place.
    Replace,
    // Files the user keeps (profile, options, layouts), which may live elsewhere through a link: the file
    // at the end of the links is replaced (made when missing) and the links stay. An existing file the
    // user may not write is refused and kept.
    Follow,
};

// Replaces a whole file so that it never holds less than a whole file: the bytes go to a temporary file
// beside it (file + ".part"), created fresh after removing whatever stood at that name and never reached
// through a link; every write is checked, the data synced, and only then is it renamed over the old file.
// On any failure the old file stays as it was and the temporary file goes.
class WholeFileWriter {
public:
    WholeFileWriter(const QString &path, AtALink link);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    // False once anything failed; later writes are not tried.
    bool ok() const { return Reason.isEmpty(); }
    bool write(const QByteArray &bytes);
    // Syncs the data and puts the file in place of the old one.
    bool commit();
    // "Unable to write to <file>: <reason>" for the first failure.
    QString failure() const { return Reason.isEmpty() ? QString() : UnableToWrite(FailedPath, Reason); }
    // The system's reason alone.
    const QString &reason() const { return Reason; }

private:
    bool fail(const QString &path, const QString &reason);

    QString Path;      // as the caller names it, in messages
    QByteArray Target; // the file renamed over, as the bytes of its name: Path, or the file its links name
    QByteArray Part;
    QString FailedPath;
    QString Reason;
    int Fd = -1;
    bool Created = false; // the temporary file is this writer's, to remove unless committed
    bool Committed = false;
};
// The whole of bytes in place of the file at path; false with the message of WholeFileWriter::failure().
bool ReplaceWholeFile(const QString &path, AtALink link, const QByteArray &bytes, QString &failure);

struct AppendOptions {
    bool Create = false;  // make the file when it is missing (otherwise a missing file is a failure)
    QByteArray WhenEmpty; // written before the bytes when the file is empty (a header)
};
// Appends bytes to the file in one piece: on a failed or short write the file is cut back to its size
// before the append, so it never holds part of them. False with the system's reason on any failure.
bool AppendWhole(const QString &path, const QByteArray &bytes, const AppendOptions &options, QString &reason);

// The write every file writer here goes through; tests replace it to stand for a filling disk.
using WriteFunction = ssize_t (*)(int fd, const void *data, size_t size);
void SetWriteFunction(WriteFunction write);
WriteFunction DefaultWriteFunction();

} // namespace hvn
