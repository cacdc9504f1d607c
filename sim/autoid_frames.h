#pragma once
// Auto ID by serial number: the scan broadcast that every device on the line answers with its serial
// number, and the ID assignment that the device carrying that serial number takes and acknowledges.
#include "sim/sim_chain.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace hvn::sim {

// Line faults of the Auto ID exchange; the chain's own fault switches (no reply, late reply, bad CRC ...)
// apply too, matched by the answering device's current slave ID.
class AutoIdSwitches {
public:
    // Bytes that go out before the serial-number replies of one scan (noise on the line).
    void setNoise(std::vector<std::uint8_t> bytes);
    std::vector<std::uint8_t> noise() const;

private:
    mutable std::mutex Mutex;
    std::vector<std::uint8_t> Noise;
};

// The serial-number field as it travels: 16 bytes, a shorter serial number padded with zero bytes.
std::vector<std::uint8_t> serialField(const std::string &serial);

// Adds the two Auto ID frame kinds to the chain; the switches stay valid as long as the chain.
std::shared_ptr<AutoIdSwitches> addAutoIdFrames(SimChain &chain);

} // namespace hvn::sim
