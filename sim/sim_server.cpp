/*
 * Serves the simulated chain over up to three channels: the RS-485 line and the radio modem on
 * pseudo-terminals, and the Wi-Fi module on a loopback TCP socket. One background thread runs a
 * poll loop. Serial bytes go to a SerialLine, radio bytes to a RadioModem, and TCP bytes are cut
 * into frames for SimChain::handleFrame. Replies wait in per-port Schedules until due and are
 * logged before they are written. start builds a State that the thread uses. stop wakes the thread
 * through a pipe, joins it and destroys the State, which removes the links and closes every
 * descriptor.
 */
#include "sim/sim_server.h"

#include "sim/radio_modem.h"
#include "sim/serial_line.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace hvn::sim {

namespace {

constexpr int IdleWakeMs = 5; // the longest the loop sleeps: line speed changes show within this
// Pieces waiting to go out in order; each piece's delay counts from the moment the one before it left,
// so a pause between pieces holds even when the loop ran late.
struct Schedule {
    std::deque<Chunk> Pieces;
    std::int64_t NextDue = 0;

    // Only a reply that finds the queue empty sets NextDue. A reply queued behind others keeps its
    // first delay relative to the piece ahead of it. For example, with an empty queue at now 100,
    // chunks with delays 5 and 3 give NextDue 105. If the first leaves at 107, the second is due
    // at 110.
    void add(const Reply &r, std::int64_t now) {
        for (const Chunk &c : r.Chunks) {
            if (Pieces.empty()) {
                NextDue = now + c.DelayMs;
            }
            Pieces.push_back(c);
        }
    }
    // -1 means nothing is queued, which consider() skips.
    std::int64_t due() const { return Pieces.empty() ? -1 : NextDue; }
};

// Master is the side this process reads and writes. Slave is the device path the program under
// test opens, and Link is an optional fixed symlink to it. Watch is its inotify watch.
struct PtyPort {
    Channel Chan = Channel::Serial;
    int Master = -1;
    std::string Slave;
    std::string Link;
    int Watch = -1;
    std::int64_t SkipUntil = 0; // no reader on the far side: poll again after this
    Schedule Out;
};

struct TcpClient {
    int Fd = -1;
    int Number = 0;
    std::vector<std::uint8_t> In;
    // Used to drop a partial frame that has sat longer than FrameGapMs.
    std::int64_t LastInMs = 0;
    Schedule Out;
    // Set on peer close, read error or a Drop reply; the descriptor is closed and the client
    // removed at the end of the same loop pass.
    bool Closed = false;
};

// Only 4800..38400 map to codes 0..3; any other speed gives -1.
int baudCodeOf(speed_t s) {
    switch (s) {
    case B4800:
        return 0;
    case B9600:
        return 1;
    case B19200:
        return 2;
    case B38400:
        return 3;
    default:
        return -1;
    }
}

// Wider than baudCodeOf: 57600 and 115200 still get a bit rate for line timing, although they have
// no baud code.
int bitsPerSecondOf(speed_t s) {
    switch (s) {
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

const char *rateText(speed_t s) {
    switch (s) {
    case B4800:
        return "4800";
    case B9600:
        return "9600";
    case B19200:
        return "19200";
    case B38400:
        return "38400";
    case B57600:
        return "57600";
    case B115200:
        return "115200";
    default:
        return "other";
    }
}

// Resets to -1 so a second call, as in the State destructor, does nothing.
void closeFd(int &fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// An existing symlink is replaced, but any other file at that path is left alone and reported.
bool makeLink(const std::string &target, const std::string &link, std::string &error) {
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is no symlink";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot make the link " + link;
        return false;
    }
    return true;
}

// Unlinks only while the link still points at this run's slave, so a link that a later run has
// taken over is kept.
void removeLink(const std::string &target, const std::string &link) {
    if (link.empty()) {
        return;
    }
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == target) {
        ::unlink(link.c_str());
    }
}

// On failure Master may already be open; it is closed by the State destructor.
bool openPty(PtyPort &p, int inotifyFd, std::string &error) {
    p.Master = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (p.Master < 0 || grantpt(p.Master) != 0 || unlockpt(p.Master) != 0 ||
        ptsname_r(p.Master, name, sizeof name) != 0 || !setNonBlocking(p.Master)) {
        error = "cannot make a pseudo-terminal";
        return false;
    }
    p.Slave = name;
    // Raw from the start: no echo, no line editing, no CR/LF rewriting until the program sets its own mode.
    termios t{};
    tcgetattr(p.Master, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    tcsetattr(p.Master, TCSANOW, &t);
    // Open and close of the slave path show up on the inotify descriptor and become the "port
    // opened" and "port closed" log events.
    p.Watch = inotify_add_watch(inotifyFd, name, IN_OPEN | IN_CLOSE);
    return p.Link.empty() || makeLink(p.Slave, p.Link, error);
}

// The Wi-Fi module's listening socket on 127.0.0.1:port (0: a free one); bound is the port it got.
bool listenOnLoopback(int port, int &fd, int &bound, std::string &error) {
    // Port 0 lets the kernel pick a free port, and getsockname then reports it in bound.
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        // errno is saved before closeFd, whose close call could overwrite it.
        const int why = errno;
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(why);
        closeFd(fd);
        return false;
    }
    bound = ntohs(a.sin_port);
    return true;
}

// Sends every piece that is due, in order. A piece is logged first, then written in a loop that
// stops when the descriptor takes nothing more. Any part it did not take is not queued again.
void writeDue(int fd, Schedule &out, std::int64_t now, bool socket,
              const std::function<void(const std::vector<std::uint8_t> &)> &logged) {
    while (!out.Pieces.empty() && out.NextDue <= now) {
        std::vector<std::uint8_t> bytes = std::move(out.Pieces.front().Bytes);
        out.Pieces.pop_front();
        // Logged before it goes out: whoever reads the reply finds it in the log already.
        logged(bytes);
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE.
            const ssize_t n = socket ? ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL)
                                     : ::write(fd, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        // The next piece's delay counts from this pass's now, so a late loop shifts all later
        // pieces by the same amount.
        if (!out.Pieces.empty()) {
            out.NextDue = now + out.Pieces.front().DelayMs;
        }
    }
}

// Keeps the earliest non-negative deadline in next; -1 means no deadline.
void consider(std::int64_t &next, std::int64_t t) {
    if (t >= 0 && (next < 0 || t < next)) {
        next = t;
    }
}

} // namespace

// Everything the thread uses, built by start and owned through S. Stop is atomic because stop()
// sets it from another thread.
struct SimServer::State {
    ServerOptions Options;
    PtyPort Serial;
    std::unique_ptr<SerialLine> Line;
    PtyPort Radio;
    std::unique_ptr<RadioModem> Modem;
    int Inotify = -1;
    int Listen = -1;
    int WakeRead = -1;
    int WakeWrite = -1;
    int NextClient = 1;
    std::vector<TcpClient> Clients;
    speed_t SerialSpeed = 0;
    std::atomic<bool> Stop{false};

    // Links are removed before the masters close, while Slave still names this run's devices.
    ~State() {
        removeLink(Serial.Slave, Serial.Link);
        removeLink(Radio.Slave, Radio.Link);
        for (TcpClient &c : Clients) {
            closeFd(c.Fd);
        }
        closeFd(Serial.Master);
        closeFd(Radio.Master);
        closeFd(Listen);
        closeFd(Inotify);
        closeFd(WakeRead);
        closeFd(WakeWrite);
    }
};

SimServer::SimServer(SimChain &chain) : Chain(chain) {}

SimServer::~SimServer() {
    stop();
}

std::string SimServer::serialPath() const {
    return S ? S->Serial.Slave : std::string();
}
std::string SimServer::radioPath() const {
    return S ? S->Radio.Slave : std::string();
}

// Stops any earlier run first, so calling start twice replaces the server. On any failure s goes
// out of scope and its destructor undoes what was opened.
bool SimServer::start(const ServerOptions &options, std::string &error) {
    stop();
    auto s = std::make_unique<State>();
    s->Options = options;
    int wake[2];
    // The wake pipe lets stop() interrupt a poll that could otherwise sleep for up to IdleWakeMs.
    s->Inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s->Inotify < 0 || ::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = "cannot set up the event sources";
        return false;
    }
    s->WakeRead = wake[0];
    s->WakeWrite = wake[1];
    if (options.Serial) {
        s->Serial.Chan = Channel::Serial;
        s->Serial.Link = options.SerialLink;
        if (!openPty(s->Serial, s->Inotify, error)) {
            return false;
        }
        termios t{};
        tcgetattr(s->Serial.Master, &t);
        // openPty set 38400, so this starts at code 3 until the program under test changes the
        // speed.
        s->SerialSpeed = cfgetospeed(&t);
        SerialCode = baudCodeOf(s->SerialSpeed);
        s->Line = std::make_unique<SerialLine>(Chain);
        s->Line->setSpeed(bitsPerSecondOf(s->SerialSpeed), SerialCode);
    }
    if (options.Radio) {
        s->Radio.Chan = Channel::Radio;
        s->Radio.Link = options.RadioLink;
        if (!openPty(s->Radio, s->Inotify, error)) {
            return false;
        }
        s->Modem = std::make_unique<RadioModem>(Chain);
    }
    Port = 0;
    TcpOff.clear();
    // On failure listenOnLoopback leaves Listen at -1, so the loop never polls it.
    if (options.Tcp && !listenOnLoopback(options.TcpPort, s->Listen, Port, error)) {
        // A taken port stops only the module: the line and the radio are served without it.
        if (!options.Serial && !options.Radio) {
            return false;
        }
        TcpOff = error;
        error.clear();
    }
    // S is filled before the thread starts, so run() always finds its State.
    S = std::move(s);
    Thread = std::thread([this] { run(); });
    return true;
}

// The byte on the wake pipe ends a poll at once. S is reset only after the join, because the
// thread reads it until it exits.
void SimServer::stop() {
    if (Thread.joinable()) {
        S->Stop = true;
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(S->WakeWrite, &b, 1);
        Thread.join();
    }
    S.reset();
}

// Each pass works out the earliest deadline, polls every source up to that point, then handles, in
// order, port events, the serial line, the radio and the TCP clients. Last it publishes Pending.
void SimServer::run() {
    State &s = *S;
    FrameLog &log = Chain.log();

    // Frames from a byte stream; bytes that start no frame are logged as noise.
    auto takeFrames = [this](Channel ch, std::vector<std::uint8_t> &in, int baud, auto &&onReply) {
        // Bytes that start no frame build up here and are logged as one noise entry before the
        // next frame, so the log keeps the order in which the bytes arrived.
        std::vector<std::uint8_t> noise;
        while (!in.empty()) {
            const MatchResult m = Chain.match(in.data(), in.size());
            if (m.Length == 0) {
                break;
            }
            // -1 says no frame can start at this byte, so the byte is dropped one at a time until
            // a frame can start.
            if (m.Length < 0) {
                noise.push_back(in.front());
                in.erase(in.begin());
                continue;
            }
            const std::vector<std::uint8_t> frame(in.begin(), in.begin() + m.Length);
            in.erase(in.begin(), in.begin() + m.Length);
            if (!noise.empty()) {
                Chain.log().add(ch, Direction::Rx, std::move(noise), "dropped: noise");
                noise.clear();
            }
            onReply(Chain.handleFrame(ch, frame, baud));
        }
        if (!noise.empty()) {
            Chain.log().add(ch, Direction::Rx, std::move(noise), "dropped: noise");
        }
    };
    // After FrameGapMs of silence with an unfinished frame, those bytes are logged as incomplete
    // and discarded.
    auto expireInput = [&log](Channel ch, std::vector<std::uint8_t> &in, std::int64_t lastMs,
                              std::int64_t now) {
        if (!in.empty() && now - lastMs >= FrameGapMs) {
            log.add(ch, Direction::Rx, std::move(in), "dropped: incomplete");
            in.clear();
        }
    };
    // Reads until the master would block. EIO means no process holds the slave open; without the
    // pause the master would report it on every poll.
    auto readPty = [](PtyPort &p, std::int64_t now, std::vector<std::uint8_t> &got) {
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(p.Master, buf, sizeof buf);
            if (n > 0) {
                got.insert(got.end(), buf, buf + n);
                continue;
            }
            if (n < 0 && errno == EIO) {
                p.SkipUntil = now + IdleWakeMs; // nobody holds the far side open
            }
            break;
        }
    };

    while (!s.Stop) {
        std::int64_t now = Chain.nowMs();
        // The loop wakes at least every IdleWakeMs, or sooner when any queue, the line, the modem
        // or a client timeout is due.
        std::int64_t next = now + IdleWakeMs;
        consider(next, s.Serial.Out.due());
        consider(next, s.Line ? s.Line->due() : -1);
        consider(next, s.Modem ? s.Modem->nextWakeMs() : -1);
        for (const TcpClient &c : s.Clients) {
            consider(next, c.Out.due());
            consider(next, c.In.empty() ? -1 : c.LastInMs + FrameGapMs);
        }

        std::vector<pollfd> fds;
        fds.push_back({s.WakeRead, POLLIN, 0});
        fds.push_back({s.Inotify, POLLIN, 0});
        // A port inside its SkipUntil pause is left out of the poll set, and its index stays -1 so
        // the code after poll skips it.
        const int serialAt =
            s.Serial.Master >= 0 && now >= s.Serial.SkipUntil ? static_cast<int>(fds.size()) : -1;
        if (serialAt >= 0) {
            fds.push_back({s.Serial.Master, POLLIN, 0});
        }
        const int radioAt =
            s.Radio.Master >= 0 && now >= s.Radio.SkipUntil ? static_cast<int>(fds.size()) : -1;
        if (radioAt >= 0) {
            fds.push_back({s.Radio.Master, POLLIN, 0});
        }
        const int listenAt = s.Listen >= 0 ? static_cast<int>(fds.size()) : -1;
        if (listenAt >= 0) {
            fds.push_back({s.Listen, POLLIN, 0});
        }
        const std::size_t clientsAt = fds.size();
        for (const TcpClient &c : s.Clients) {
            fds.push_back({c.Fd, POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(0, next - now)));
        // Taken again after poll, since the sleep may have used the whole timeout.
        now = Chain.nowMs();
        if (s.Stop) {
            break;
        }

        // Drained on every wake, not only when poll saw it: a speed set after a reopen must never be
        // logged before the reopen's own events, which are queued by the time the speed can be read.
        {
            alignas(inotify_event) char buf[4096];
            ssize_t n = 0;
            while ((n = ::read(s.Inotify, buf, sizeof buf)) > 0) {
                for (char *p = buf; p < buf + n;) {
                    const auto *e = reinterpret_cast<const inotify_event *>(p);
                    const Channel ch = e->wd == s.Radio.Watch ? Channel::Radio : Channel::Serial;
                    if (e->mask & IN_OPEN) {
                        log.event(ch, "port opened");
                    }
                    if (e->mask & IN_CLOSE) {
                        log.event(ch, "port closed");
                    }
                    p += sizeof(inotify_event) + e->len;
                }
            }
        }

        if (s.Serial.Master >= 0) {
            termios t{};
            // The master shows the speed the program set on the slave. A change is passed to the
            // line and logged, and it is detected within one IdleWakeMs.
            if (tcgetattr(s.Serial.Master, &t) == 0 && cfgetospeed(&t) != s.SerialSpeed) {
                s.SerialSpeed = cfgetospeed(&t);
                SerialCode = baudCodeOf(s.SerialSpeed);
                s.Line->setSpeed(bitsPerSecondOf(s.SerialSpeed), SerialCode);
                log.event(Channel::Serial, std::string("baud ") + rateText(s.SerialSpeed));
            }
            if (serialAt >= 0 && fds[static_cast<std::size_t>(serialAt)].revents) {
                // A wake without POLLIN is a hangup with no reader, so the port is skipped for a
                // short while.
                if (!(fds[static_cast<std::size_t>(serialAt)].revents & POLLIN)) {
                    s.Serial.SkipUntil = now + IdleWakeMs;
                } else {
                    std::vector<std::uint8_t> got;
                    readPty(s.Serial, now, got);
                    if (!got.empty()) {
                        // Woken after the frame's own silence deadline, the server cannot tell whether these
                        // bytes came before it: a busy machine must not split one request into two.
                        const std::int64_t due = s.Line->due();
                        // For example, with due 200 and now 203 the burst is stamped 199, still
                        // inside the current request, instead of starting a new frame.
                        const std::int64_t at = due >= 0 && now >= due ? due - 1 : now;
                        const Reply r = s.Line->receiveBurst(got.data(), got.size(), at);
                        s.Serial.Out.add(r, Chain.nowMs());
                    }
                }
            }
            // A reply's delay counts from when its request was logged, not from before.
            const Reply r = s.Line->poll(now);
            s.Serial.Out.add(r, Chain.nowMs());
            writeDue(s.Serial.Master, s.Serial.Out, now, false, [&log](const std::vector<std::uint8_t> &b) {
                log.add(Channel::Serial, Direction::Tx, b);
            });
        }

        if (s.Modem) {
            if (radioAt >= 0 && fds[static_cast<std::size_t>(radioAt)].revents) {
                if (!(fds[static_cast<std::size_t>(radioAt)].revents & POLLIN)) {
                    s.Radio.SkipUntil = now + IdleWakeMs;
                } else {
                    std::vector<std::uint8_t> got;
                    readPty(s.Radio, now, got);
                    // The modem takes the raw bytes as text.
                    s.Modem->feed(reinterpret_cast<const char *>(got.data()), got.size(), now);
                }
            }
            // Timeouts are checked before due text is taken, so text they produce can go out in
            // the same pass.
            s.Modem->expire(now);
            RadioHz = s.Modem->frequency();
            const std::string text = s.Modem->takeDue(now);
            if (!text.empty()) {
                [[maybe_unused]] const ssize_t n = ::write(s.Radio.Master, text.data(), text.size());
            }
        }

        if (listenAt >= 0 && (fds[static_cast<std::size_t>(listenAt)].revents & POLLIN)) {
            int fd = -1;
            // Accepts until the backlog is empty; each connection gets a number from 1 that is
            // never reused.
            while ((fd = ::accept4(s.Listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                const int yes = 1;
                // TCP_NODELAY sends each reply piece at once, so the delays between pieces are
                // kept on the wire.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                TcpClient c;
                c.Fd = fd;
                c.Number = s.NextClient++;
                log.event(Channel::Tcp, "connection " + std::to_string(c.Number) + " accepted");
                s.Clients.push_back(std::move(c));
            }
        }
        for (std::size_t i = 0; i < s.Clients.size(); ++i) {
            TcpClient &c = s.Clients[i];
            const std::size_t at = clientsAt + i;
            // Clients accepted in this pass have no poll entry; at < fds.size() together with the
            // descriptor check skips them until the next pass.
            if (at < fds.size() && fds[at].fd == c.Fd && fds[at].revents) {
                std::uint8_t buf[4096];
                // One recv per wake; any further bytes make poll report the socket again on the
                // next pass.
                const ssize_t n = ::recv(c.Fd, buf, sizeof buf, 0);
                if (n > 0) {
                    c.In.insert(c.In.end(), buf, buf + n);
                    c.LastInMs = now;
                    takeFrames(Channel::Tcp, c.In, 0, [&](const Reply &r) {
                        // After a Drop, this reply and every later one from the same burst are
                        // thrown away.
                        if (r.Drop && !c.Closed) {
                            log.event(Channel::Tcp, "connection " + std::to_string(c.Number) + " dropped");
                            c.Closed = true;
                        }
                        if (!c.Closed) {
                            c.Out.add(r, Chain.nowMs());
                        }
                    });
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    log.event(Channel::Tcp, "connection " + std::to_string(c.Number) + " closed by the peer");
                    c.Closed = true;
                }
            }
            // Closed clients neither expire input nor send anything still queued.
            if (!c.Closed) {
                expireInput(Channel::Tcp, c.In, c.LastInMs, now);
                writeDue(c.Fd, c.Out, now, true, [&log](const std::vector<std::uint8_t> &b) {
                    log.add(Channel::Tcp, Direction::Tx, b);
                });
            }
        }
        // Removed only after the client loop, so the indices into fds stay aligned while it runs.
        for (auto it = s.Clients.begin(); it != s.Clients.end();) {
            if (it->Closed) {
                closeFd(it->Fd);
                it = s.Clients.erase(it);
            } else {
                ++it;
            }
        }
        // Counts queued pieces, plus one while the modem waits for a deadline; zero means nothing
        // is left to send.
        int pending =
            static_cast<int>(s.Serial.Out.Pieces.size()) + (s.Modem && s.Modem->nextWakeMs() >= 0 ? 1 : 0);
        for (const TcpClient &c : s.Clients) {
            pending += static_cast<int>(c.Out.Pieces.size());
        }
        Pending = pending;
    }
}

} // namespace hvn::sim
