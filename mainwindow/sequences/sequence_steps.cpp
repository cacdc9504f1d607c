/*
 * Holds the helpers that every sequence shares: step builders for coil and register writes with a
 * pause, an echo test, checked and unchecked runs of step lists, and read-modify-write. A return
 * of 1 means a transport failure reported by Request, and 0 means anything else. Device-side
 * failures show up as messages instead.
 */
#include "mainwindow/sequences/sequence_steps.h"

#include "link/agreed_read.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace hvn {

namespace {

// The Modbus single-coil write uses 0xFF00 for on and 0 for off.
constexpr std::uint16_t CoilOn = 0xFF00;

} // namespace

SequenceStep CoilOnStep(std::uint16_t coil, int pauseMs) {
    return {coil, CoilOn, WriteCoilFn, pauseMs};
}

SequenceStep CoilOffStep(std::uint16_t coil, int pauseMs) {
    return {coil, 0, WriteCoilFn, pauseMs};
}

SequenceStep RegisterStep(std::uint16_t address, std::uint16_t value, int pauseMs) {
    return {address, value, WriteRegisterFn, pauseMs};
}

// A single-write reply of eight bytes matches the request in bytes 1..5: the function code,
// address and value. The slave byte and the CRC are not compared.
bool Echoed(const Modbus &bus) {
    if (bus.ResponseValid != 1 || bus.ResponseLength < 8)
        return false;
    for (int i = 1; i < 6; ++i)
        if (bus.ResponseBuffer[static_cast<std::size_t>(i)] != bus.Port.TxFrame[static_cast<std::size_t>(i)])
            return false;
    return true;
}

void PauseAfterStep(int ms) {
    if (ms > 0)
        appClock().sleepMs(ms);
}

// echoedOut is cleared first, so a transport failure leaves it false.
int WriteChecked(Modbus &bus, std::uint16_t reg, std::uint16_t value, bool &echoedOut) {
    echoedOut = false;
    if (bus.Request(reg, value, WriteRegisterFn) == 1)
        return 1;
    echoedOut = Echoed(bus);
    if (!echoedOut)
        dialogs().message(QStringLiteral("Error - Write %1").arg(reg));
    return 0;
}

int RunChecked(Modbus &bus, const std::vector<SequenceStep> &steps, bool endsLoop) {
    for (const SequenceStep &s : steps) {
        const int result = bus.Request(s.Address, s.Value, s.Function);
        // Only with endsLoop does a transport failure return 1; otherwise it ends the run with a
        // message like an unechoed write.
        if (result == 1 && endsLoop)
            return 1;
        if (result == 1 || !Echoed(bus)) {
            dialogs().message(QStringLiteral("Error - Write %1").arg(s.Address));
            return 0;
        }
        PauseAfterStep(s.PauseMs);
    }
    return 0;
}

// Echoes are not checked here; only a transport failure stops the list.
int RunUnchecked(Modbus &bus, const std::vector<SequenceStep> &steps) {
    for (const SequenceStep &s : steps) {
        if (bus.Request(s.Address, s.Value, s.Function) == 1)
            return 1;
        PauseAfterStep(s.PauseMs);
    }
    return 0;
}

int ReadModifyWrite(Modbus &bus, std::uint16_t address,
                    const std::function<std::uint16_t(std::uint16_t)> &change) {
    AgreedRead read{address, 1, ReadHoldingFn};
    read.Request = [&bus](std::uint16_t a, std::uint16_t count, std::uint8_t fn) {
        return bus.Request(a, count, fn);
    };
    // Without a word of the device's own reply nothing is written.
    read.StopAt = [](const Modbus &b, bool troubled) { return troubled || !b.ReplyOk(ReadHoldingFn); };
    const Agreement agreement = ReadUntilAgreed(bus, read);
    if (agreement == Agreement::TransportFailure)
        return 1;
    // The other bits of the register are the device's: only a word two reads in a row agree on is theirs.
    if (agreement != Agreement::Agreed) {
        dialogs().message(QStringLiteral("Error - Read %1").arg(address));
        return 0;
    }
    // The change function receives word 0 of the agreed reply, and its result is written back.
    return bus.Request(address, change(bus.Word(0)), WriteRegisterFn) == 1 ? 1 : 0;
}

} // namespace hvn
