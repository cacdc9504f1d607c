#pragma once
// A folder on a disk that the test fills and frees. Where the test may mount one, the folder is a small
// tmpfs and a filler file takes its space; otherwise writes go through the file writers' seam, which
// takes only the bytes left and then fails with "No space left on device", as a full disk does.
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

namespace hvn::test {

class FillingDisk {
public:
    enum class Kind { Tmpfs, WriteSeam };

    FillingDisk(Kind kind, const QString &folder) : DiskKind(kind), Folder(folder) {
        QDir().mkpath(folder);
        if (kind == Kind::Tmpfs)
            Mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
        else
            SetWriteFunction(&seamWrite);
        Left() = -1;
    }
    ~FillingDisk() {
        if (Mounted)
            ::umount(QFile::encodeName(Folder).constData());
        SetWriteFunction(nullptr);
        Left() = -1;
    }
    FillingDisk(const FillingDisk &) = delete;
    FillingDisk &operator=(const FillingDisk &) = delete;

    // False when a tmpfs was asked for and could not be mounted (not root, no privilege).
    bool usable() const { return DiskKind == Kind::WriteSeam || Mounted; }
    const char *name() const { return DiskKind == Kind::Tmpfs ? "tmpfs" : "write seam"; }

    // Leaves about bytesLeft free: the seam exactly; a tmpfs no whole page beyond the files' last pages.
    void fill(qint64 bytesLeft) {
        if (DiskKind == Kind::WriteSeam) {
            Left() = bytesLeft;
            return;
        }
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    void free() {
        Left() = -1;
        QFile::remove(fillerPath());
    }

private:
    QString fillerPath() const { return Folder + QStringLiteral("/filler"); }

    static qint64 &Left() {
        static qint64 left = -1;
        return left;
    }
    static ssize_t seamWrite(int fd, const void *data, size_t size) {
        if (Left() < 0)
            return ::write(fd, data, size);
        if (Left() == 0) {
            errno = ENOSPC;
            return -1;
        }
        const auto n = static_cast<size_t>(std::min<qint64>(Left(), static_cast<qint64>(size)));
        const ssize_t written = ::write(fd, data, n);
        if (written > 0)
            Left() -= written;
        return written;
    }

    Kind DiskKind;
    QString Folder;
    bool Mounted = false;
};

} // namespace hvn::test
