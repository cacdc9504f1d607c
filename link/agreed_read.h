#pragma once
// A register's value that is saved, compared or written back: a late or doubled reply of an earlier read
// can pass for a read's own reply, but two reads in a row that agree carry the register's own answer.
#include <cstdint>
#include <functional>

namespace hvn {

class Modbus;

// Sends a request until its confirmation keeps the reply taken: 0, or 1 on a transport failure.
using OwnRequest =
    std::function<int(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t functionCode)>;

// Reads of one register block that may fail before it counts as without agreement: a read fails when it got
// no usable reply of its own or disagrees with the usable read before it.
constexpr int AgreementTries = 3;

struct AgreedRead {
    AgreedRead(std::uint16_t address, std::uint16_t count, std::uint8_t function, int tries = AgreementTries)
        : Address(address), Count(count), Function(function), Tries(tries) {}

    std::uint16_t Address;
    std::uint16_t Count;
    std::uint8_t Function;
    int Tries;
    // Each read goes out through it; when empty, Modbus::RequestOwn, and a module the request could not
    // reach is a transport failure.
    OwnRequest Request;
    // A read it holds ends the reads unconfirmed, with that read's reply on the bus. troubled: the read got
    // no usable reply of its own.
    std::function<bool(const Modbus &bus, bool troubled)> StopAt;
};

// Agreed: two reads in a row, each with a usable reply of its own (values or the device's exception), gave
// the same answer, which is the bus's reply. Stopped: StopAt ended the reads. Disagreed: the tries ran out
// after usable replies that never agreed; Unusable: without any usable reply.
enum class Agreement { Agreed, Stopped, Disagreed, Unusable, TransportFailure };

// Reads until two reads in a row agree, within the tries; a read that disagrees is followed by another.
Agreement ReadUntilAgreed(Modbus &bus, const AgreedRead &read);

} // namespace hvn
