#pragma once
// The chain description file (INI; the format is in sim/README.md).
#include "sim/sim_device.h"

#include <string>
#include <vector>

namespace hvn::sim {

// Reads the devices from the text of a chain file; files named by Map= are found relative to baseDir.
// False with "line N: reason" (or "file: line N: reason") in error.
bool parseChain(const std::string &text, const std::string &baseDir, std::vector<SimDevice> &devices,
                std::string &error);
bool loadChainFile(const std::string &path, std::vector<SimDevice> &devices, std::string &error);

} // namespace hvn::sim
