/*
 * Maps fault kinds to their names and back. faultKindName switches over the kinds, and
 * faultKindFromName walks AllKinds, comparing each kind's name to the given one without regard to
 * case.
 */
#include "sim/faults.h"

#include <strings.h>

namespace hvn::sim {

namespace {
// The kinds in declaration order; a kind missing from this list could still be printed but never
// named in a command.
constexpr FaultKind AllKinds[] = {
    FaultKind::NoReply,        FaultKind::LateReply,      FaultKind::BadCrc,         FaultKind::WrongSlaveId,
    FaultKind::WrongFunction,  FaultKind::ExceptionReply, FaultKind::LeadingByte,    FaultKind::SplitReply,
    FaultKind::TruncatedReply, FaultKind::TrailingBytes,  FaultKind::DropConnection, FaultKind::RefusedWrite,
    FaultKind::ClippedWrite,
};
} // namespace

const char *faultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::NoReply:
        return "NoReply";
    case FaultKind::LateReply:
        return "LateReply";
    case FaultKind::BadCrc:
        return "BadCrc";
    case FaultKind::WrongSlaveId:
        return "WrongSlaveId";
    case FaultKind::WrongFunction:
        return "WrongFunction";
    case FaultKind::ExceptionReply:
        return "ExceptionReply";
    case FaultKind::LeadingByte:
        return "LeadingByte";
    case FaultKind::SplitReply:
        return "SplitReply";
    case FaultKind::TruncatedReply:
        return "TruncatedReply";
    case FaultKind::TrailingBytes:
        return "TrailingBytes";
    case FaultKind::DropConnection:
        return "DropConnection";
    case FaultKind::RefusedWrite:
        return "RefusedWrite";
    case FaultKind::ClippedWrite:
        return "ClippedWrite";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

bool faultKindFromName(const std::string &name, FaultKind &kind) {
    for (const FaultKind k : AllKinds) {
        // strcasecmp ignores ASCII case, so "badcrc" finds BadCrc; kind is left untouched when
        // nothing matches.
        if (strcasecmp(name.c_str(), faultKindName(k)) == 0) {
            kind = k;
            return true;
        }
    }
    return false;
}

} // namespace hvn::sim
