#pragma once
// The frames every simulated device understands: Modbus RTU requests (functions 1, 3, 4, 5, 6), the
// bootloader's frames (the ID probe reads the device type with command 0x00) and the legacy STX/ETX line.
#include "sim/sim_chain.h"

#include <vector>

namespace hvn::sim {

std::vector<FrameKind> builtinFrameKinds();

// A device's reply to a Modbus request frame of 8 bytes (CRC already checked), at chain time nowMs.
std::vector<std::uint8_t> modbusReply(SimDevice &device, const std::vector<std::uint8_t> &request,
                                      std::int64_t nowMs);
// The exception reply [id][function | 0x80][code][CRC].
std::vector<std::uint8_t> exceptionReply(std::uint8_t slaveId, std::uint8_t function, std::uint8_t code);

} // namespace hvn::sim
