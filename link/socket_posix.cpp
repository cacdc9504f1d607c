// BSD sockets behind the TCP client.
#include "link/socket_backend.h"
#include "platform/fd_wait.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hvn {

namespace {

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) >= 0;
}

class PosixSocketBackend : public SocketBackend {
public:
    int connect(const QString &host, const QString &port) override {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        // The module's address is numeric text; a name is refused rather than sent to a resolver.
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo *found = nullptr;
        if (::getaddrinfo(host.toLatin1().constData(), port.toLatin1().constData(), &hints, &found) != 0 ||
            !found)
            return -1;
        const int fd = ::socket(AF_INET, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
        if (fd >= 0 && !setNonBlocking(fd)) {
            ::close(fd);
            ::freeaddrinfo(found);
            return -1;
        }
        if (fd >= 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Not awaited: a refused or pending connect shows at the first send. A refusal known at once
            // is taken from the socket by this call, so it is kept for that send to report.
            if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS)
                BrokenBy[fd] = errno;
        }
        ::freeaddrinfo(found);
        return fd < 0 ? -1 : fd;
    }

    int send(int handle, const std::uint8_t *bytes, int length) override {
        const auto broken = BrokenBy.find(handle);
        if (broken != BrokenBy.end())
            return failed(broken->second);
        const ssize_t n = ::send(handle, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        return failed(errno);
    }

    int waitReadable(int handle, int ms) override { return waited(waitForDescriptor(handle, POLLIN, ms)); }
    int waitWritable(int handle, int ms) override { return waited(waitForDescriptor(handle, POLLOUT, ms)); }

    int receive(int handle, std::uint8_t *bytes, int length) override {
        const ssize_t n = ::recv(handle, bytes, static_cast<size_t>(length), MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<int>(n);
        // The error is taken from the socket by this call (a refused connect seen by the purge before a
        // send): it is kept for the next send to report.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            BrokenBy[handle] = errno;
            failed(errno);
        }
        return -1;
    }

    void close(int handle) override {
        BrokenBy.erase(handle);
        ::close(handle);
    }

    QString lastError() const override { return LastError; }

private:
    int failed(int error) {
        LastError = QString::fromLocal8Bit(std::strerror(error));
        return -1;
    }
    int waited(int result) { return result < 0 ? failed(errno) : result; }

    std::map<int, int> BrokenBy; // handle -> the error that broke its connection
    QString LastError;
};

} // namespace

std::shared_ptr<SocketBackend> makePosixSocketBackend() {
    return std::make_shared<PosixSocketBackend>();
}

} // namespace hvn
