/*
 * Models one simulated device's register map, where a read or a write can hit a clock, a page
 * selector, a paged window, a bit-command register or a plain stored word. Each device keeps its
 * own clock as a base value plus the chain time at which it was set, so it runs on with no timer.
 * Reads and writes try the special cases in a fixed order before falling back to the Holding and
 * Input maps. A register found nowhere reads as nothing and refuses writes with IllegalAddress.
 */
#include "sim/sim_device.h"

#include <ctime>

namespace hvn::sim {

// Shifts the UTC time_t by the zone's offset so the count reads as local time. For example, a zone
// two hours ahead of UTC adds 7200 seconds.
std::int64_t localWallTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::int64_t>(now) + local.tm_gmtoff;
}

SimDevice::SimDevice() {
    addStandardSelectors();
    // Chain time 0 here; a later setClock call moves the base to whatever chain time it is given.
    setClock(localWallTime(), 0);
}

SimDevice::SimDevice(int id, int baudCode, std::uint32_t deviceType) : SimDevice() {
    Id = id;
    BaudCode = baudCode;
    DeviceType = deviceType;
}

void SimDevice::addStandardSelectors() {
    // Each call replaces any selector already stored under that register number.
    auto add = [this](std::uint16_t selector, int window, int size, bool echo, bool holding) {
        PageSelector s;
        s.Window = window;
        s.Size = size;
        s.Echo = echo;
        s.Holding = holding;
        Selectors[selector] = s;
    };
    // Only 809 and 810 are marked Holding, so only their windows answer holding reads and take
    // function 6 writes; 800 and 808 show only in input reads.
    add(800, 1056, 16, true, false);
    add(808, 2160, 96, false, false);
    add(809, 2048, 64, false, true);
    add(810, 2112, 48, false, true);
}

void SimDevice::setClock(std::int64_t t, std::int64_t nowMs) {
    ClockBase = t;
    ClockSetMs = nowMs;
}

// Whole seconds only: set to 1000 at chain time 5000 ms, the clock reads 1002 at 7500 ms, because
// 2500 / 1000 truncates to 2.
std::int64_t SimDevice::clock(std::int64_t nowMs) const {
    return ClockBase + (nowMs - ClockSetMs) / 1000;
}

// Goes through the selectors in ascending register order and returns the first whose window holds
// reg. With holding set, only Holding windows count; otherwise every window counts. index is
// written only when a window is found.
const PageSelector *SimDevice::windowOf(int reg, bool holding, int &index) const {
    for (const auto &entry : Selectors) {
        const PageSelector &s = entry.second;
        // The window covers Window up to Window + Size - 1, so 2048 with Size 64 covers
        // 2048..2111.
        if ((holding && !s.Holding) || reg < s.Window || reg >= s.Window + s.Size) {
            continue;
        }
        index = reg - s.Window;
        return &s;
    }
    return nullptr;
}

PageSelector *SimDevice::windowOf(int reg, bool holding, int &index) {
    // Reuses the const search; the cast is sound because this is the non-const object.
    return const_cast<PageSelector *>(static_cast<const SimDevice *>(this)->windowOf(reg, holding, index));
}

namespace {
// Word 0 of an echo window is the page number itself, and the page's words start at word 1. A page
// never stored, or a word past the stored words, reads as 0 rather than as unmapped.
std::uint16_t windowWord(const PageSelector &s, int index) {
    if (s.Echo && index == 0) {
        return s.Current;
    }
    const int at = s.Echo ? index - 1 : index;
    const auto page = s.Pages.find(s.Current);
    if (page == s.Pages.end() || at >= static_cast<int>(page->second.size())) {
        return 0;
    }
    return page->second[static_cast<std::size_t>(at)];
}
} // namespace

std::optional<std::uint16_t> SimDevice::readHolding(int reg, std::int64_t nowMs) const {
    // The clock words come before the range check and before the maps, so a stored word at 784 or
    // 785 is hidden while HasClock is set. Only the low 32 bits of the clock are shown.
    if (HasClock && (reg == ClockHighRegister || reg == ClockLowRegister)) {
        const auto t = static_cast<std::uint32_t>(clock(nowMs));
        return static_cast<std::uint16_t>(reg == ClockHighRegister ? t >> 16 : t & 0xFFFF);
    }
    if (reg < 0 || reg > 0xFFFF) {
        return std::nullopt;
    }
    // A selector register reads back the page it currently selects.
    const auto selector = Selectors.find(static_cast<std::uint16_t>(reg));
    if (selector != Selectors.end()) {
        return selector->second.Current;
    }
    // Window reads never fail: inside a window, a missing word is 0.
    int index = 0;
    if (const PageSelector *s = windowOf(reg, true, index)) {
        return windowWord(*s, index);
    }
    const auto it = Holding.find(static_cast<std::uint16_t>(reg));
    if (it == Holding.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::uint16_t> SimDevice::readInput(int reg) const {
    if (reg < 0 || reg > 0xFFFF) {
        return std::nullopt;
    }
    int index = 0;
    if (const PageSelector *s = windowOf(reg, false, index)) {
        return windowWord(*s, index);
    }
    const auto it = Input.find(static_cast<std::uint16_t>(reg));
    if (it == Input.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Order matters here: a write hook shadows everything, even a selector or the clock, and the clock
// comes before the windows and bit commands.
std::uint8_t SimDevice::writeHolding(int reg, std::uint16_t value, std::int64_t nowMs) {
    if (reg < 0 || reg > 0xFFFF) {
        return IllegalAddress;
    }
    const auto key = static_cast<std::uint16_t>(reg);
    // The hook's return value becomes the answer unchanged, so the hook alone decides whether the
    // value is stored.
    if (const auto hook = WriteHooks.find(key); hook != WriteHooks.end()) {
        return hook->second(*this, value);
    }
    if (auto selector = Selectors.find(key); selector != Selectors.end()) {
        selector->second.Current = value;
        return 0;
    }
    // Writes one word and keeps the other from the clock running now. For example, with the clock
    // at 0x12345678, writing 0x0001 to the high word sets it to 0x00015678, and it runs on from
    // this chain time.
    if (HasClock && (reg == ClockHighRegister || reg == ClockLowRegister)) {
        const auto t = static_cast<std::uint32_t>(clock(nowMs));
        const std::uint32_t next = reg == ClockHighRegister ? (std::uint32_t{value} << 16) | (t & 0xFFFF)
                                                            : (t & 0xFFFF0000u) | value;
        setClock(next, nowMs);
        return 0;
    }
    int index = 0;
    if (PageSelector *s = windowOf(reg, true, index)) {
        // The echo word shows the page number and cannot be written.
        if (s->Echo && index == 0) {
            return IllegalAddress;
        }
        const auto at = static_cast<std::size_t>(s->Echo ? index - 1 : index);
        // Writing creates the current page if it is absent and pads it with zeros up to the
        // written word. For example, writing word 5 of an empty page leaves six words,
        // 0,0,0,0,0,value.
        std::vector<std::uint16_t> &words = s->Pages[s->Current];
        if (words.size() <= at) {
            words.resize(at + 1, 0);
        }
        words[at] = value;
        return 0;
    }
    // A bit-command register needs no prior entry: operator[] starts it at 0.
    if (BitCommands.count(key) != 0) {
        std::uint16_t &bits = Holding[key];
        // Bit 15 chooses the action and bits 0..14 are the mask. 0x8005 sets bits 0 and 2; 0x0005
        // clears the same bits.
        const auto mask = static_cast<std::uint16_t>(value & 0x7FFF);
        bits = (value & 0x8000) ? static_cast<std::uint16_t>(bits | mask)
                                : static_cast<std::uint16_t>(bits & ~mask);
        return 0;
    }
    // Plain registers must already be in the map; a write never adds one.
    const auto it = Holding.find(key);
    if (it == Holding.end()) {
        return IllegalAddress;
    }
    it->second = value;
    return 0;
}

} // namespace hvn::sim
