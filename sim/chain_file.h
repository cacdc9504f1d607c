#pragma once
// The chain description file (INI; the format is in sim/README.md).
#include "sim/sim_chain.h"
#include "sim/sim_device.h"

#include <string>
#include <vector>

namespace hvn::sim {

// Reads the devices (and the [Line] settings, when line is given) from the text of a chain file; files
// named by Map= are found relative to baseDir. False with "line N: reason" (or "line N: file: line M:
// reason" for a line of a map) in error.
bool parseChain(const std::string &text, const std::string &baseDir, std::vector<SimDevice> &devices,
                std::string &error, LineSettings *line = nullptr);
bool loadChainFile(const std::string &path, std::vector<SimDevice> &devices, std::string &error,
                   LineSettings *line = nullptr);

} // namespace hvn::sim
