#include "platform/file_io.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hvn {

namespace {

WriteFunction CurrentWrite = &::write;

QByteArray nativePath(const QString &path) {
    return QFile::encodeName(path);
}

const QString NotRegular = QStringLiteral("not a regular file");

// Why a file of this kind is no regular file; empty when it is one.
QString kindRefusal(const struct stat &st) {
    if (S_ISDIR(st.st_mode))
        return SystemReason(EISDIR);
    return S_ISREG(st.st_mode) ? QString() : NotRegular;
}

// WriteRefusal() for a name as the bytes it has on disk.
QString refusalAt(const QByteArray &path) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return QString();
    return kindRefusal(st);
}

// The file at the end of the links at path (each relative target read from its own link's folder); path
// itself when it is no link or cannot be looked at, so that the open after says why. Names stay the bytes
// the links hold: a name that is no UTF-8 would not survive a round trip through a string.
bool followLinks(const QByteArray &path, QByteArray &file, QString &reason) {
    constexpr int MaxLinks = 40; // as the system's own limit
    file = path;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(file.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        QByteArray named(PATH_MAX, '\0');
        const ssize_t n = ::readlink(file.constData(), named.data(), named.size());
        if (n < 0 || n >= named.size()) {
            reason = SystemReason(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        named.truncate(static_cast<int>(n));
        const int slash = file.lastIndexOf('/');
        file = named.startsWith('/') || slash < 0 ? named : file.left(slash + 1) + named;
    }
    reason = SystemReason(ELOOP);
    return false;
}

QString limitText(qint64 limit) {
    return limit % MiB == 0 ? QString::number(limit / MiB) + QStringLiteral(" MiB")
                            : QString::number(limit) + QStringLiteral(" bytes");
}

} // namespace

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString UnableToRead(const QString &path, const QString &reason) {
    return QStringLiteral("Unable to read ") + path + QStringLiteral(": ") + reason;
}

bool OpenRegularFile(QFile &file, const QString &path, qint64 limit, QString &reason, bool *missing) {
    if (missing)
        *missing = false;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        reason = SystemReason(errno);
        return false;
    }
    struct stat st {};
    QString refusal = ::fstat(fd, &st) != 0 ? SystemReason(errno) : kindRefusal(st);
    if (refusal.isEmpty() && st.st_size > limit)
        refusal = QStringLiteral("larger than its limit of ") + limitText(limit);
    if (!refusal.isEmpty()) {
        ::close(fd);
        reason = refusal;
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        reason = file.errorString();
        return false;
    }
    return true;
}

bool ReadRegularFile(const QString &path, qint64 limit, QByteArray &bytes, QString &reason, bool *missing) {
    QFile file;
    if (!OpenRegularFile(file, path, limit, reason, missing))
        return false;
    QByteArray read = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    if (read.size() > limit) {
        reason = QStringLiteral("larger than its limit of ") + limitText(limit);
        return false;
    }
    bytes = std::move(read);
    return true;
}

QString UnableToWrite(const QString &path, const QString &reason) {
    return QStringLiteral("Unable to write to ") + path + QStringLiteral(": ") + reason;
}

QString WriteRefusal(const QString &path) {
    return refusalAt(nativePath(path));
}

int OpenRegularForWrite(const QString &path, int flags, QString &reason) {
    reason = WriteRefusal(path);
    if (!reason.isEmpty())
        return -1;
    // O_NONBLOCK: a FIFO put there after the look fails the open instead of waiting for a reader.
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | flags, 0666);
    if (fd < 0) {
        reason = errno == ENXIO ? NotRegular : SystemReason(errno);
        return -1;
    }
    struct stat st {};
    reason = ::fstat(fd, &st) != 0 ? SystemReason(errno) : kindRefusal(st);
    if (reason.isEmpty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        reason = SystemReason(errno);
    if (!reason.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const QByteArray &bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            CurrentWrite(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

WholeFileWriter::WholeFileWriter(const QString &path, AtALink link) : Path(path), Target(nativePath(path)) {
    if (QString reason; link == AtALink::Follow && !followLinks(nativePath(path), Target, reason)) {
        fail(Path, reason);
        return;
    }
    Part = Target + ".part";
    if (const QString refusal = refusalAt(Target); !refusal.isEmpty()) {
        fail(Path, refusal);
        return;
    }
    // rename() would replace a file its user may not write; a user's own file is refused instead.
    if (link == AtALink::Follow && ::faccessat(AT_FDCWD, Target.constData(), W_OK, AT_EACCESS) != 0 &&
        errno != ENOENT) {
        fail(Path, SystemReason(errno));
        return;
    }
    // Whatever stands at the temporary name (a link, a FIFO, a file left by a crash) is not ours to write.
    if (::unlink(Part.constData()) != 0 && errno != ENOENT) {
        fail(QFile::decodeName(Part), SystemReason(errno));
        return;
    }
    Fd = ::open(Part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (Fd < 0) {
        fail(QFile::decodeName(Part), SystemReason(errno));
        return;
    }
    Created = true;
    // The new file keeps the old one's permissions (a profile holds access codes).
    struct stat st {};
    if (::stat(Target.constData(), &st) == 0 && ::fchmod(Fd, st.st_mode & 07777) != 0)
        fail(Path, SystemReason(errno));
}

WholeFileWriter::~WholeFileWriter() {
    if (Fd >= 0)
        ::close(Fd);
    if (Created && !Committed)
        ::unlink(Part.constData());
}

bool WholeFileWriter::fail(const QString &path, const QString &reason) {
    if (Reason.isEmpty()) {
        FailedPath = path;
        Reason = reason;
    }
    return false;
}

bool WholeFileWriter::write(const QByteArray &bytes) {
    if (!ok())
        return false;
    return WriteAll(Fd, bytes) || fail(Path, SystemReason(errno));
}

bool WholeFileWriter::commit() {
    if (!ok())
        return false;
    const int fd = Fd;
    Fd = -1;
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(Path, SystemReason(error));
    }
    if (::close(fd) != 0)
        return fail(Path, SystemReason(errno));
    // Something other than a file put there meanwhile is not replaced; rename() replaces a file in one step.
    if (const QString refusal = refusalAt(Target); !refusal.isEmpty())
        return fail(Path, refusal);
    if (::rename(Part.constData(), Target.constData()) != 0)
        return fail(Path, SystemReason(errno));
    Committed = true;
    return true;
}

bool ReplaceWholeFile(const QString &path, AtALink link, const QByteArray &bytes, QString &failure) {
    WholeFileWriter file(path, link);
    const bool replaced = file.write(bytes) && file.commit();
    failure = file.failure();
    return replaced;
}

bool AppendWhole(const QString &path, const QByteArray &bytes, const AppendOptions &options,
                 QString &reason) {
    const int fd = OpenRegularForWrite(path, O_APPEND | (options.Create ? O_CREAT : 0), reason);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = SystemReason(errno);
        ::close(fd);
        return false;
    }
    const QByteArray all = st.st_size == 0 ? options.WhenEmpty + bytes : bytes;
    if (WriteAll(fd, all)) {
        ::close(fd);
        return true;
    }
    reason = SystemReason(errno);
    // Whatever part reached the file goes again, so the next append starts on a line of its own.
    if (::ftruncate(fd, st.st_size) != 0)
        reason += QStringLiteral(" (and the file could not be cut back: ") + SystemReason(errno) + u')';
    ::close(fd);
    return false;
}

void SetWriteFunction(WriteFunction write) {
    CurrentWrite = write ? write : &::write;
}

WriteFunction DefaultWriteFunction() {
    return &::write;
}

} // namespace hvn
