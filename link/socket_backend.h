#pragma once
// The OS side of the TCP client. HvnClient keeps the slots and the exchange rules; the socket calls sit
// behind SocketBackend, so a scripted socket can stand in and TCP runs on a test's virtual clock.
#include <QString>
#include <cstdint>
#include <memory>

namespace hvn {

class SocketBackend {
public:
    virtual ~SocketBackend() = default;
    // Builds a non-blocking stream socket and starts connecting to a numeric IPv4 address and port
    // without waiting for it; the handle, or -1 when no socket could be built.
    virtual int connect(const QString &host, const QString &port) = 0;
    // Bytes sent (0 when nothing fits now), -1 on a socket error.
    virtual int send(int handle, const std::uint8_t *bytes, int length) = 0;
    // Waits up to ms: 0 once readable (data or the end of the stream), 1 on time-out, -1 when it fails.
    virtual int waitReadable(int handle, int ms) = 0;
    // As waitReadable, for room to send; a connect still in progress has none.
    virtual int waitWritable(int handle, int ms) = 0;
    // Takes up to length waiting bytes: the count, 0 at the end of the stream, -1 when none wait or on error.
    virtual int receive(int handle, std::uint8_t *bytes, int length) = 0;
    virtual void close(int handle) = 0;
    // The system's words for why the last failed call failed.
    virtual QString lastError() const = 0;
};

// BSD sockets: TCP_NODELAY on, sends with MSG_NOSIGNAL; the handle is the descriptor.
std::shared_ptr<SocketBackend> makePosixSocketBackend();

} // namespace hvn
