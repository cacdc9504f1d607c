#pragma once
// The bootloader of every device that has BootSettings: reads of its identity and versions, the two
// enter commands with the shared guard words, then, at its own bootloader rate and deaf to Modbus,
// processor and bank selection, blocks stored by address into a flash, bank close with the flash's
// CRC-16/MODBUS and done, which returns the device to its application. Serial line only.
#include "sim/sim_chain.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hvn::sim {

class Bootloaders {
public:
    // The flash of device id from its bank's start address to the end of the highest block, 0xFF where no
    // block went; empty when none was stored. Byte addresses.
    std::vector<std::uint8_t> flash(int id) const;
    bool inBootloader(int id) const;
    // Blocks the device heard since its bank was selected.
    int blocksHeard(int id) const;
    // Where the program-time check reads the time (default: the chain's clock).
    void setClock(std::function<std::int64_t()> now);

    struct Device;

private:
    friend std::shared_ptr<Bootloaders> addBootloaders(SimChain &chain);
    std::vector<Answer> answer(SimChain &chain, Channel channel, const std::vector<std::uint8_t> &frame,
                               int baud);
    bool hears(int address) const;
    std::shared_ptr<Device> byId(int id) const;

    mutable std::mutex Mutex;
    std::map<int, std::shared_ptr<Device>> Devices; // by chain index
    std::function<std::int64_t()> Now;
};

// Adds the bootloader frame kind for the devices of the chain that have BootSettings (those added later
// have none); the result stays valid as long as the chain.
std::shared_ptr<Bootloaders> addBootloaders(SimChain &chain);

} // namespace hvn::sim
