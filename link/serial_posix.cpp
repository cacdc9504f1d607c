// The serial port on termios: raw 8N1, no flow control, exclusive use.
#include "link/tcomm.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace hvn {

namespace {

constexpr int NoHandle = -1;
// A write gets 10 ms per byte, as the port's write time-out allows.
constexpr int WriteMsPerByte = 10;

// Maps the four supported rates to termios constants; any other rate leaves code untouched and
// returns false, so configure refuses it.
bool speedCode(int bitsPerSecond, speed_t &code) {
    switch (bitsPerSecond) {
    case 4800:
        code = B4800;
        return true;
    case 9600:
        code = B9600;
        return true;
    case 19200:
        code = B19200;
        return true;
    case 38400:
        code = B38400;
        return true;
    default:
        return false;
    }
}

// What keeps a path from being used as a serial port, in the words the message shows.
QString reasonOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("no such file");
    case EISDIR:
        return QStringLiteral("a directory");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EBUSY: // TIOCEXCL held by another program
    case EWOULDBLOCK:
        return QStringLiteral("in use by another program");
    case ENOTTY:
        return QStringLiteral("not a terminal");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Empty for a character device; a directory and every other file type get their own reason, so the
// path and the opened descriptor are judged alike.
QString fileTypeFailure(const struct stat &st) {
    if (S_ISDIR(st.st_mode))
        return reasonOf(EISDIR);
    return S_ISCHR(st.st_mode) ? QString() : reasonOf(ENOTTY);
}

class PosixSerialBackend : public SerialBackend {
public:
    ~PosixSerialBackend() override { close(); }

    bool open(const QString &name) override {
        // Any earlier descriptor is released first, so reopening never holds two ports; Reason is
        // replaced on every call and is empty on success.
        close();
        Reason = openFailure(QFile::encodeName(name));
        return Reason.isEmpty();
    }

    QString lastError() const override { return Reason; }

    void close() override {
        if (Fd == NoHandle)
            return;
        ::ioctl(Fd, TIOCNXCL);
        ::flock(Fd, LOCK_UN);
        ::close(Fd);
        Fd = NoHandle;
    }

    bool isOpen() const override { return Fd != NoHandle; }

    bool configure(int bitsPerSecond) override {
        // Fails without touching the port when none is open, the rate is not one of speedCode's
        // four, or the current settings cannot be read.
        speed_t speed = B0;
        termios tio{};
        if (Fd == NoHandle || !speedCode(bitsPerSecond, speed) || ::tcgetattr(Fd, &tio) != 0)
            return false;
        ::cfmakeraw(&tio);
        // After cfmakeraw, these flags force 8 data bits, one stop bit, no parity and no hardware
        // or software flow control; CLOCAL makes the port ignore modem lines.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        // With VMIN and VTIME at zero, read returns at once with whatever is waiting; any waiting
        // is left to waitReadable.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
            return false;
        return ::tcsetattr(Fd, TCSANOW, &tio) == 0;
    }

    bool write(const std::uint8_t *data, int n) override {
        if (Fd == NoHandle)
            return false;
        // A partial write carries on from done; a full output queue makes it wait for room rather
        // than fail.
        int done = 0;
        while (done < n) {
            const ssize_t w = ::write(Fd, data + done, static_cast<size_t>(n - done));
            if (w > 0) {
                done += static_cast<int>(w);
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            // Only EAGAIN, EWOULDBLOCK or a zero-byte write reach the poll; any other error ends
            // the write with its reason.
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return failed(reasonOf(errno));
            pollfd p{Fd, POLLOUT, 0};
            // The wait scales with what is left: 7 unsent bytes get 70 ms. A time-out or a poll
            // error fails the write.
            if (::poll(&p, 1, WriteMsPerByte * (n - done)) <= 0)
                return failed(QStringLiteral("the port takes no more bytes"));
        }
        return true;
    }

    int bytesWaiting() override {
        int n = 0;
        if (Fd == NoHandle)
            return -1;
        if (::ioctl(Fd, FIONREAD, &n) != 0) {
            failed(reasonOf(errno));
            return -1;
        }
        return n;
    }

    int read(std::uint8_t *data, int n) override {
        if (Fd == NoHandle)
            return -1;
        for (;;) {
            // On the non-blocking port an empty queue reads as 0 bytes, whether read gives 0 or
            // EAGAIN; only other errors give -1.
            const ssize_t r = ::read(Fd, data, static_cast<size_t>(n));
            if (r >= 0)
                return static_cast<int>(r);
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            failed(reasonOf(errno));
            return -1;
        }
    }

    void purgeInput() override {
        if (Fd != NoHandle)
            ::tcflush(Fd, TCIFLUSH);
    }

    void purgeOutput() override {
        if (Fd != NoHandle)
            ::tcflush(Fd, TCOFLUSH);
    }

    // Sleeps in poll for up to ms. A time-out or a signal still returns true, so only a hang-up or
    // a port error stops the caller.
    bool waitReadable(int ms) override {
        if (Fd == NoHandle)
            return false;
        pollfd p{Fd, POLLIN, 0};
        const int r = ::poll(&p, 1, ms);
        if (r < 0)
            return errno == EINTR || failed(reasonOf(errno));
        // A hang-up (adapter unplugged, far side of a pseudo-terminal gone) is no quiet line.
        if (r > 0 && (p.revents & POLLHUP) != 0)
            return failed(QStringLiteral("the device hung up"));
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0)
            return failed(QStringLiteral("the port reports an error"));
        return true;
    }

private:
    bool failed(const QString &reason) {
        Reason = reason;
        return false;
    }

    // Opens path into Fd; the reason it cannot be used, empty on success.
    QString openFailure(const QByteArray &path) {
        // The checks run in order: a name, a path that exists, a character device, then the opened
        // descriptor itself. The first one that fails gives the reason.
        if (path.isEmpty())
            return QStringLiteral("no port named");
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return reasonOf(errno);
        if (QString type = fileTypeFailure(st); !type.isEmpty())
            return type;
        // O_NOCTTY keeps the port from becoming the controlling terminal; O_NONBLOCK keeps open
        // from waiting on modem lines.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return reasonOf(errno);
        const QString reason = usable(fd);
        if (!reason.isEmpty()) {
            ::close(fd);
            return reason;
        }
        ::ioctl(fd, TIOCEXCL); // refused by some drivers; the lock still holds
        int lines = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd, TIOCMBIC, &lines); // pseudo-terminals refuse it
        // Fd is set only after every check has passed, so a failed open leaves the backend closed.
        Fd = fd;
        return QString();
    }

    // The name may have been swapped between the two looks: judge what was really opened. A character
    // device that is no terminal (/dev/null, a disk) is no serial port either.
    static QString usable(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return reasonOf(errno);
        if (QString type = fileTypeFailure(st); !type.isEmpty())
            return type;
        if (::isatty(fd) != 1)
            return reasonOf(ENOTTY);
        // The lock is exclusive and non-blocking: a port already locked elsewhere fails at once
        // with EWOULDBLOCK, which the message shows as in use.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return reasonOf(errno);
        return QString();
    }

    int Fd = NoHandle;
    QString Reason;
};

} // namespace

std::shared_ptr<SerialBackend> makePosixSerialBackend() {
    return std::make_shared<PosixSerialBackend>();
}

} // namespace hvn
