#include "platform/file_io.h"

#include <QFile>
#include <cerrno>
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
    QString refusal;
    if (::fstat(fd, &st) != 0)
        refusal = SystemReason(errno);
    else if (S_ISDIR(st.st_mode))
        refusal = SystemReason(EISDIR);
    else if (!S_ISREG(st.st_mode))
        refusal = QStringLiteral("not a regular file");
    else if (st.st_size > limit)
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

bool AppendWhole(const QString &path, const QByteArray &bytes, const AppendOptions &options,
                 QString &reason) {
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (options.Create ? O_CREAT : 0);
    const int fd = ::open(nativePath(path).constData(), flags, 0666);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = S_ISREG(st.st_mode) ? SystemReason(errno) : QStringLiteral("not a regular file");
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
