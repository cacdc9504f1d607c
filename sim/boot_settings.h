#pragma once
// What a simulated device's bootloader reports and how it misbehaves (chain keys Boot.*).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace hvn::sim {

struct BootVersion {
    std::uint8_t Major = 0;
    std::uint8_t Minor = 0;
};

// Fault switches of the bootloader; counts run down as they strike.
struct BootFaults {
    bool IgnoreEnterAtOwnRate = false;  // EnterBoot1 is heard only at 9600 baud
    std::map<std::uint8_t, int> Silent; // command -> how many of its frames go unanswered
    int WrongChecksum = 0;              // bank-close replies with a checksum that is not the flash's
    int LoseBlock = 0;                  // the k-th block heard (from 1) is lost ...
    int LoseBlockTimes = 1;             // ... this many times, each resend of it too
    int RetryBeyond = 0;                // after the k-th block: a retry request beyond any image
    int SilentFromBlock = 0;            // from the k-th block on the device hears nothing
    int StrayBytes = 0;                 // replies once entered with stray bytes before them
    int BadCrc = 0;                     // replies once entered with a spoilt CRC
    int ProgressStuck = 0;              // 1..99: the internal process after Done stops at this progress
    bool OldVersionAfter = false;       // restarts after an upgrade with the old software version
    int DropAfterBlock = 0;             // TCP: the k-th block heard closes the connection unacknowledged
    int WrongAck = 0;                   // TCP: this many block acknowledgements name another address
};

struct BootSettings {
    int Version = 2;
    int BaudCode = 3;                       // the rate the bootloader listens at once entered
    std::optional<std::uint32_t> ProductId; // default: the device type
    std::string Model;
    std::map<int, BootVersion> Hw; // processor index -> version
    std::map<int, BootVersion> Sw;
    std::set<std::uint8_t> Unsupported; // answered "not supported"
    bool StartInBoot = false;           // sits in its bootloader from the start
    int ProgramMs = 0;                  // a block that comes sooner after the last one stored is lost
    std::string FlashFile;              // the flash is written here at bank select, bank close and done
    // Mode 0x20 leaves an unnumbered first block out of the checksum: one whose bytes are all 0xFF over
    // the largest of this, 128 and the block's size (the image's erase size).
    int EraseSize = 0;
    bool Bin = false; // the checksum runs on from one 512-byte row to the next (BIN images)
    // Version 3 and above: after Done (and after a bank select) the progress rises by this step every
    // ProgressMs, and the device restarts once it is through; with ProgressMs 0 each query is a step.
    int ProgressStep = 25;
    int ProgressMs = 3000;
    std::map<int, BootVersion> SwAfter; // software versions after an upgrade whose checksum matched
    bool ReplyIdTwice = false;          // TCP: replies carry the ID in both bytes
    BootFaults Faults;
};

} // namespace hvn::sim
