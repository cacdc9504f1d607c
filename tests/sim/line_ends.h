/*
 * Gives tests the program's side of a simulated line. Endpoint owns one file descriptor, closes it
 * on close() or destruction, and sends and receives through it. PtyEnd opens a pseudo-terminal
 * device in raw 8N1 mode at a chosen speed, and TcpEnd connects a stream socket to a loopback
 * port. Both leave Fd at -1 when opening or connecting fails, so callers check ok() first. receive
 * stops at the byte count, the deadline or end of input, and peerClosed tells whether end of input
 * ended the last read.
 */
#pragma once
// The program's end of a simulated line, kept minimal: a raw pseudo-terminal and a loopback TCP client.
#include "frames.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

class Endpoint {
public:
    Endpoint() = default;
    // Copies are deleted because two objects would close the same descriptor.
    Endpoint(const Endpoint &) = delete;
    Endpoint &operator=(const Endpoint &) = delete;
    ~Endpoint() { close(); }

    bool ok() const { return Fd >= 0; }
    void close() {
        if (Fd >= 0) {
            ::close(Fd);
            // Setting Fd to -1 makes a second close, and the destructor after it, do nothing.
            Fd = -1;
        }
    }
    bool send(const Bytes &b) {
        // A single write must take every byte; a partial write counts as failure and is not
        // retried.
        return ok() && ::write(Fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
    }
    bool send(const std::string &s) { return send(Bytes(s.begin(), s.end())); }
    // Reads until n bytes have come or timeoutMs have passed; a closed peer ends the read too.
    Bytes receive(std::size_t n, int timeoutMs) {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (ok() && got.size() < n) {
            // The time left is recomputed each pass, so all polls together stay within timeoutMs.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count();
            pollfd p{Fd, POLLIN, 0};
            // A spent deadline, a poll timeout or a poll error ends the read with what has come so
            // far.
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                break;
            }
            std::uint8_t buf[512];
            // Reads at most what is still missing, so no byte past n is taken from the descriptor.
            const ssize_t r = ::read(Fd, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) {
                // A zero return is end of input from the peer; an error sets PeerClosed to false.
                // Either way the bytes so far are returned.
                PeerClosed = r == 0;
                break;
            }
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
    std::string receiveText(std::size_t n, int timeoutMs) {
        const Bytes b = receive(n, timeoutMs);
        return std::string(b.begin(), b.end());
    }
    bool peerClosed() const { return PeerClosed; }

protected:
    int Fd = -1;
    bool PeerClosed = false;
};

// Opens a pseudo-terminal's device the way the program opens a port: raw 8N1 at a given speed.
class PtyEnd : public Endpoint {
public:
    explicit PtyEnd(const std::string &path, speed_t speed = B38400) {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        Fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (Fd >= 0) {
            setSpeed(speed);
        }
    }
    void setSpeed(speed_t speed) {
        termios t{};
        tcgetattr(Fd, &t);
        // cfmakeraw turns off line editing and byte translation and sets 8 data bits without
        // parity; CLOCAL ignores modem lines and CREAD enables the receiver.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        // TCSANOW applies the settings at once.
        tcsetattr(Fd, TCSANOW, &t);
    }
};

class TcpEnd : public Endpoint {
public:
    explicit TcpEnd(int port) {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        // A failed connect closes the socket so ok() reports false; a failed socket call has left
        // Fd at -1 already.
        if (Fd >= 0 && ::connect(Fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close();
        }
    }
};

} // namespace simtest
