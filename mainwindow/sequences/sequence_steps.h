#pragma once
// What the command sequences share: a request with the pause after it, the echo check of a write, and
// the runs of steps. Each sequence is a command-runner entry of the window: 1 ends the poll loop (a
// transport failure where that ends it).
#include <cstdint>
#include <functional>
#include <vector>

namespace hvn {

class Modbus;

// One request of a fixed sequence, with the pause that follows it.
struct SequenceStep {
    std::uint16_t Address = 0;
    std::uint16_t Value = 0;
    std::uint8_t Function = 6;
    int PauseMs = 0;
};

SequenceStep CoilOnStep(std::uint16_t coil, int pauseMs = 0);
SequenceStep CoilOffStep(std::uint16_t coil, int pauseMs = 0);
SequenceStep RegisterStep(std::uint16_t address, std::uint16_t value, int pauseMs = 0);

// A write counts only when the device echoed the request.
bool Echoed(const Modbus &bus);

void PauseAfterStep(int ms);

// One register write that must be echoed: 1 on a transport failure; echoedOut false (with a message
// naming the register) when the device did not echo it.
int WriteChecked(Modbus &bus, std::uint16_t reg, std::uint16_t value, bool &echoedOut);

// Sends the steps; each must be echoed. The first failure is shown and ends the sequence;
// a transport failure returns 1 when endsLoop.
int RunChecked(Modbus &bus, const std::vector<SequenceStep> &steps, bool endsLoop);

// Sends the steps without looking at the replies; only a transport failure ends them (1).
int RunUnchecked(Modbus &bus, const std::vector<SequenceStep> &steps);

// Reads one holding register, changes it and writes it back; nothing is written unless two reads of it in a
// row agree.
int ReadModifyWrite(Modbus &bus, std::uint16_t address,
                    const std::function<std::uint16_t(std::uint16_t)> &change);

} // namespace hvn
