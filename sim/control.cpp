/*
 * Parses text commands and applies them to a SimChain, and serves them from a named FIFO on a
 * thread of its own. runControlCommand dispatches on the first word to the fault, clear and set
 * handlers, which read numbers through number(). ControlFifo::start makes or reuses the FIFO,
 * opens it with a wake-up pipe and starts run(), which reports each command's outcome through the
 * Report callback on that thread; stop() wakes and joins the thread before closing descriptors and
 * removing the FIFO.
 */
#include "sim/control.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hvn::sim {

namespace {

// Decimal or 0x hexadecimal, optionally negative.
bool number(const std::string &text, int &out) {
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    // Base 0 also reads a leading 0 as octal ("010" is 8). errno is cleared first because strtol
    // only sets it on failure. The range admits both the signed and the unsigned 16-bit form.
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || v < -32768 || v > 65535) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

bool faultCommand(SimChain &chain, std::istringstream &in, std::string &error) {
    std::string kindName;
    Fault f;
    if (!(in >> kindName) || !faultKindFromName(kindName, f.Kind)) {
        error = "unknown fault kind '" + kindName + "'";
        return false;
    }
    std::string option;
    while (in >> option) {
        const std::size_t eq = option.find('=');
        const std::string key = option.substr(0, eq);
        // Options may repeat and the last one wins: "fault BadCrc id=3 count=2" sets SlaveId 3 and
        // Count 2 and leaves the rest at their defaults.
        int *field = key == "id"         ? &f.SlaveId
                     : key == "count"    ? &f.Count
                     : key == "value"    ? &f.Value
                     : key == "pause"    ? &f.PauseMs
                     : key == "register" ? &f.Register
                     : key == "function" ? &f.Function
                                         : nullptr;
        // A token without '=' becomes its own key, so "id" alone finds a field but fails here on
        // eq.
        if (!field || eq == std::string::npos || !number(option.substr(eq + 1), *field)) {
            error = "bad option '" + option + "'";
            return false;
        }
    }
    chain.addFault(f);
    return true;
}

bool setCommand(SimChain &chain, std::istringstream &in, std::string &error) {
    std::string id;
    std::string table;
    std::string reg;
    std::string value;
    int slave = 0;
    int r = 0;
    int v = 0;
    if (!(in >> id >> table >> reg >> value) || !number(id, slave) || !number(reg, r) || !number(value, v) ||
        r < 1) {
        error = "set takes ID hr|ir|coil REGISTER VALUE";
        return false;
    }
    if (table != "hr" && table != "ir" && table != "coil") {
        error = "set takes hr, ir or coil";
        return false;
    }
    // A negative value wraps to its 16-bit form, so -1 stores 0xFFFF; a coil takes any nonzero
    // value as on.
    const auto word = static_cast<std::uint16_t>(v & 0xFFFF);
    const bool found = table == "hr"   ? chain.setHolding(slave, r, word)
                       : table == "ir" ? chain.setInput(slave, r, word)
                                       : chain.setCoil(slave, r, v != 0);
    if (!found) {
        error = "no device with ID " + id;
    }
    return found;
}

} // namespace

bool runControlCommand(SimChain &chain, const std::string &command, std::string &error) {
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    // Cleared first so that a command that succeeds leaves error empty.
    error.clear();
    if (verb == "fault") {
        return faultCommand(chain, in, error);
    }
    if (verb == "clear") {
        chain.clearFaults();
        return true;
    }
    if (verb == "set") {
        return setCommand(chain, in, error);
    }
    error = "unknown command '" + verb + "'";
    return false;
}

ControlFifo::ControlFifo(SimChain &chain, Report report) : Chain(chain), Tell(std::move(report)) {}

ControlFifo::~ControlFifo() {
    stop();
}

bool ControlFifo::start(const std::string &path, std::string &error) {
    struct stat st {};
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (exists && !S_ISFIFO(st.st_mode)) {
        error = path + " exists and is no FIFO";
        return false;
    }
    if (!exists && ::mkfifo(path.c_str(), 0600) != 0) {
        error = "cannot make the FIFO " + path;
        return false;
    }
    // Opened for writing too, so the FIFO never reads end-of-file between two writers.
    Fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    int wake[2];
    if (Fd < 0 || ::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = "cannot open the FIFO " + path;
        stop();
        return false;
    }
    Path = path;
    WakeRead = wake[0];
    WakeWrite = wake[1];
    // The thread starts only after every descriptor and Path are set, since run() reads them
    // without a lock.
    Thread = std::thread([this] { run(); });
    return true;
}

void ControlFifo::stop() {
    if (Thread.joinable()) {
        const char b = 1;
        // The byte wakes poll() in run(), which returns on any event on the wake pipe. Joining
        // before closing keeps the thread from polling closed descriptors.
        [[maybe_unused]] const ssize_t n = ::write(WakeWrite, &b, 1);
        Thread.join();
    }
    // Descriptors go back to -1 and Path is cleared, so a second stop(), as the destructor makes
    // after an explicit one, does nothing.
    for (int *fd : {&Fd, &WakeRead, &WakeWrite}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    if (!Path.empty()) {
        ::unlink(Path.c_str());
        Path.clear();
    }
}

void ControlFifo::run() {
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{WakeRead, POLLIN, 0}, {Fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents) {
            return;
        }
        char buf[1024];
        ssize_t n = 0;
        // The non-blocking read drains whatever is there and ends with -1 once it is empty; the
        // FIFO's own write end keeps it from returning 0.
        while ((n = ::read(Fd, buf, sizeof buf)) > 0) {
            pending.append(buf, static_cast<std::size_t>(n));
        }
        std::size_t end = 0;
        // A line split across reads waits in pending for its newline. Blank or whitespace-only
        // lines are dropped without a report.
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command.find_first_not_of(" \t\r") == std::string::npos) {
                continue;
            }
            std::string error;
            Tell(command, runControlCommand(Chain, command, error) ? "ok" : error);
        }
    }
}

} // namespace hvn::sim
