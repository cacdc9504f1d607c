// helvarion-sim: the simulated inverter chain as a program. Runs until SIGINT or SIGTERM.
#include "sim/autoid_frames.h"
#include "sim/bootloader.h"
#include "sim/chain_file.h"
#include "sim/control.h"
#include "sim/sequence_registers.h"
#include "sim/sim_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace hvn::sim;

namespace {

// Printed on stderr for any argument the loop below refuses and when no channel was asked for.
void usage() {
    std::fprintf(stderr,
                 "usage: helvarion-sim [--pty PATH] [--radio-pty PATH] [--tcp PORT] [--chain FILE] "
                 "[--log FILE] [--control PATH] [--ready FD]\n"
                 "  --pty PATH        serve the RS-485 line on a pseudo-terminal linked at PATH\n"
                 "  --radio-pty PATH  serve the radio modem on a pseudo-terminal linked at PATH\n"
                 "  --tcp PORT        serve the Wi-Fi module on 127.0.0.1:PORT (0: a free port)\n"
                 "  --chain FILE      the devices (see sim/README.md); default: one device, ID 1, 38400\n"
                 "  --log FILE        write every frame and line event to FILE\n"
                 "  --control PATH    take commands (faults, values) from a FIFO made at PATH\n"
                 "  --ready FD        once everything is served, write \"ready\" to FD and close it\n");
}

// Takes only a whole decimal string within 0..65535. "12x", "" and "-1" are refused, and value is
// left untouched on refusal.
bool shortNumber(const char *text, int &value) {
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 65535) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

} // namespace

// Parses the options, builds the chain, starts the server and the optional control FIFO, then
// reports what it serves and blocks until a stop signal. Exit code 2 means bad arguments and 1
// means a setup failure.
int main(int argc, char **argv) {
    ServerOptions options;
    std::string chainPath;
    std::string logPath;
    std::string controlPath;
    int readyFd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last with no value falls through to usage rather than being ignored.
        const bool hasValue = i + 1 < argc;
        if (arg == "--pty" && hasValue) {
            options.Serial = true;
            options.SerialLink = argv[++i];
        } else if (arg == "--radio-pty" && hasValue) {
            options.Radio = true;
            options.RadioLink = argv[++i];
        } else if (arg == "--tcp" && hasValue && shortNumber(argv[i + 1], options.TcpPort)) {
            options.Tcp = true;
            ++i;
        } else if (arg == "--chain" && hasValue) {
            chainPath = argv[++i];
        } else if (arg == "--log" && hasValue) {
            logPath = argv[++i];
        } else if (arg == "--control" && hasValue) {
            controlPath = argv[++i];
        } else if (arg == "--ready" && hasValue && shortNumber(argv[i + 1], readyFd) &&
                   fcntl(readyFd, F_GETFD) >= 0) {
            // fcntl(F_GETFD) fails on a descriptor that is not open, so --ready refuses a number
            // this process did not inherit.
            ++i;
        } else {
            usage();
            return 2;
        }
    }
    // Without at least one of the serial line, the radio or TCP, there is nothing to serve.
    if (!options.Serial && !options.Radio && !options.Tcp) {
        usage();
        return 2;
    }

    std::vector<SimDevice> devices;
    std::string error;
    LineSettings line;
    if (chainPath.empty()) {
        // ID 1, baud code 3 (38400).
        devices.emplace_back(1, 3);
    } else if (!loadChainFile(chainPath, devices, error, &line)) {
        std::fprintf(stderr, "helvarion-sim: %s\n", error.c_str());
        return 1;
    }
    SimChain chain;
    chain.setLine(line);
    for (SimDevice &d : devices) {
        // What the command sequences and the Auto ID page's country step touch, unless the map gives it.
        addSequenceRegisters(d);
        offerCountries(d, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        chain.addDevice(std::move(d));
    }
    // Registered after all devices are added; the chain tries these frame kinds before the
    // built-in ones.
    addAutoIdFrames(chain);
    addBootloaders(chain);
    // Opened before the server starts, so the first frames and port events already reach the file.
    if (!logPath.empty() && !chain.log().writeTo(logPath)) {
        std::fprintf(stderr, "helvarion-sim: cannot write %s\n", logPath.c_str());
        return 1;
    }

    // The signals are taken by sigwait below; the server thread must not get them.
    sigset_t stopSignals;
    // Blocked before the server thread is created so that the thread inherits the mask. Otherwise
    // a signal could land on the thread and bypass the sigwait below.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SimServer server(chain);
    if (!server.start(options, error)) {
        std::fprintf(stderr, "helvarion-sim: %s\n", error.c_str());
        return 1;
    }
    // Each control command is echoed on stdout with its outcome, flushed at once so a reader of
    // the pipe sees it without delay.
    ControlFifo control(chain, [](const std::string &command, const std::string &outcome) {
        std::printf("control %s: %s\n", command.c_str(), outcome.c_str());
        std::fflush(stdout);
    });
    if (!controlPath.empty() && !control.start(controlPath, error)) {
        std::fprintf(stderr, "helvarion-sim: %s\n", error.c_str());
        return 1;
    }
    if (options.Serial) {
        std::printf("serial %s -> %s\n", options.SerialLink.c_str(), server.serialPath().c_str());
    }
    if (options.Radio) {
        std::printf("radio %s -> %s\n", options.RadioLink.c_str(), server.radioPath().c_str());
    }
    // A TCP listen failure is not fatal when another channel is served; its reason is printed and
    // the run goes on.
    if (!server.tcpOff().empty()) {
        std::fprintf(stderr, "helvarion-sim: the Wi-Fi module is off: %s\n", server.tcpOff().c_str());
    } else if (options.Tcp) {
        std::printf("tcp 127.0.0.1:%d\n", server.tcpPort());
    }
    if (!controlPath.empty()) {
        std::printf("control %s\n", controlPath.c_str());
    }
    std::printf("devices %d\n", chain.deviceCount());
    std::fflush(stdout);
    // A start script takes this, not the links, as the sign that everything is served: a link can be an
    // earlier run's, and a start refused later removes its own again. A reader that went away must not
    // end us with the links left behind.
    if (readyFd >= 0) {
        // SIGPIPE is ignored just for this write, so a reader that closed its end makes write fail
        // instead of killing the process. The previous disposition is restored afterwards.
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        [[maybe_unused]] const ssize_t n = ::write(readyFd, "ready\n", 6);
        sigaction(SIGPIPE, &previous, nullptr);
        ::close(readyFd);
    }

    // Returns on SIGINT or SIGTERM, which stay blocked and pending until taken here.
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // The control FIFO stops first, so no command can change the chain while the server shuts
    // down.
    control.stop();
    server.stop();
    return 0;
}
