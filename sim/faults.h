#pragma once
// Fault switches: how a device's reply is spoilt, for which device, register and function, for how many
// requests.
#include <cstdint>
#include <string>

namespace hvn::sim {

enum class FaultKind {
    NoReply,        // the device stays silent
    LateReply,      // the reply leaves Value ms late
    BadCrc,         // the CRC's low byte is inverted
    WrongSlaveId,   // byte 0 is another ID (slave ID + 1), CRC made good again
    WrongFunction,  // byte 1 is another function (1<->2, 3<->4, 5<->6), CRC made good again
    ExceptionReply, // a Modbus exception reply with code Value instead of the answer
    LeadingByte,    // the byte Value (0x00 or 0xFF) goes out before the reply
    SplitReply,     // the reply goes out in Value pieces, PauseMs apart
    TruncatedReply, // the last Value bytes of the reply are left out
    TrailingBytes,  // Value bytes 0x00 follow the reply
    DropConnection, // over TCP: the module closes the connection instead of answering
    RefusedWrite,   // a write (functions 5, 6) is not stored and answered with exception Value (default 4)
    ClippedWrite,   // a function 6 write stores at most Value and echoes what it stored
};

struct Fault {
    FaultKind Kind = FaultKind::NoReply;
    int SlaveId = 0;  // 0: every device
    int Count = -1;   // requests it spoils before it ends by itself; -1: until cleared
    int Value = 0;    // see FaultKind
    int PauseMs = 0;  // SplitReply: pause between the pieces
    int Register = 0; // 0: any request; else only Modbus requests that read or write this register (from 1)
    int Function = 0; // 0: any request; else only Modbus requests with this function code
};

// The kind's name as written in sim/README.md ("NoReply"); lookup ignores case.
const char *faultKindName(FaultKind kind);
bool faultKindFromName(const std::string &name, FaultKind &kind);

} // namespace hvn::sim
