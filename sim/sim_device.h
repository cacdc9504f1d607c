#pragma once
// One simulated inverter: its identity on the line and a sparse register map with the behaviours where
// the device does more than store a word. Register and coil numbers count from 1, as the program's
// register maps do (the frame carries the number minus 1).
#include "sim/boot_settings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hvn::sim {

// Modbus exception codes the devices answer with.
enum ExceptionCode : std::uint8_t {
    IllegalFunction = 1,
    IllegalAddress = 2,
    IllegalValue = 3,
};

// A holding register whose value chooses what a window of registers shows (800 -> input 1056 and so on).
struct PageSelector {
    int Window = 0;       // first register of the window
    int Size = 0;         // registers in the window
    bool Echo = false;    // word 0 of the window shows the page number, the page's words follow it
    bool Holding = false; // the window is also holding registers; function 6 writes into the chosen page
    std::uint16_t Current = 0;
    std::map<std::uint16_t, std::vector<std::uint16_t>> Pages; // page number -> its words
};

// The PC's local wall-clock time as seconds since 1970: what the program writes into the device clock.
std::int64_t localWallTime();

class SimDevice;
// Runs instead of the plain store when function 6 writes its register: 0 answers with the echo, any other
// value is the exception code to answer with. It runs with the chain locked: it may change the device it
// is given, and must not call back into the chain.
using WriteHook = std::function<std::uint8_t(SimDevice &, std::uint16_t value)>;
// Answers one bootloader command: the data bytes that follow the command byte in the reply, or nothing to
// stay silent. Locked like a WriteHook.
using BootHook = std::function<std::optional<std::vector<std::uint8_t>>(
    SimDevice &, const std::vector<std::uint8_t> &payload)>;

class SimDevice {
public:
    static constexpr int ClockHighRegister = 784; // device time in seconds since 1970, high word
    static constexpr int ClockLowRegister = 785;  // and low word

    // A device with the standard page selectors (800, 808, 809, 810) and a running clock.
    SimDevice();
    SimDevice(int id, int baudCode, std::uint32_t deviceType = 0);

    int Id = 1;
    int BaudCode = 3; // 1 = 9600, 2 = 19200, 3 = 38400 baud
    std::uint32_t DeviceType = 0;
    std::string Serial; // 16 characters
    int Rssi = -60;     // reported by the radio modem with every reply of this device
    int Snr = 8;

    std::map<std::uint16_t, std::uint16_t> Holding;
    std::map<std::uint16_t, std::uint16_t> Input;
    std::map<std::uint16_t, bool> Coils;
    // Holding registers written as bit commands: 0x8000 | mask sets the mask's bits, mask alone clears them.
    std::set<std::uint16_t> BitCommands;
    std::map<std::uint16_t, PageSelector> Selectors; // selector register -> what it chooses
    std::map<std::uint16_t, WriteHook> WriteHooks;
    std::map<std::uint8_t, BootHook> BootHooks;
    // Legacy STX/ETX replies: (command, subcommand) -> data bytes. A device with none ignores legacy frames.
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<std::uint8_t>> Legacy;

    // A device with a bootloader that programs firmware (sim/bootloader.h).
    std::optional<BootSettings> Boot;

    // Coil reads (function 1) answer one data byte per coil (1 on, 0 off) instead of the packed bits.
    bool CoilBytes = false;

    bool HasClock = true;
    // Sets the device clock to t (seconds since 1970) at chain time nowMs; it runs on from there.
    void setClock(std::int64_t t, std::int64_t nowMs);
    std::int64_t clock(std::int64_t nowMs) const;

    // The word a read of that register gives at chain time nowMs; nothing when the register is unmapped.
    std::optional<std::uint16_t> readHolding(int reg, std::int64_t nowMs) const;
    std::optional<std::uint16_t> readInput(int reg) const;
    // A function 6 write: 0 when taken, else the exception code.
    std::uint8_t writeHolding(int reg, std::uint16_t value, std::int64_t nowMs);

    // The standard windows: 800 -> input 1056 (16 words, page echo), 808 -> input 2160 (96), 809 -> 2048
    // (64, also holding), 810 -> 2112 (48, also holding).
    void addStandardSelectors();

private:
    const PageSelector *windowOf(int reg, bool holding, int &index) const;
    PageSelector *windowOf(int reg, bool holding, int &index);
    std::int64_t ClockBase = 0;  // device time at ClockSetMs
    std::int64_t ClockSetMs = 0; // chain time when the clock was last set
};

} // namespace hvn::sim
