#pragma once
// The bundled configuration and the bundled simulated chain, set up as the start script and the simulator
// program set them up, for tests that run the whole window against them.
#include "sim/sim_chain.h"

#include <QString>
#include <string>

namespace hvn::test {

// HVN_SOURCE_DIR/resources.
QString bundledResources();

// What the start script places beside the program: the profile, every monitor-mode folder and SuperUser.
void placeBundledConfiguration(const QString &programDir);

// resources/sim/chain.ini into chain, with what the simulator program adds to every device (the registers
// the command sequences touch, the countries offered, Auto ID and bootloader frames) and the line settings.
// False with the reason in error.
bool loadBundledChain(sim::SimChain &chain, std::string &error);

} // namespace hvn::test
