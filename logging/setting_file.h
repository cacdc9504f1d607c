#pragma once
// Setting files: CSV lines "name,register,value" (or a bit condition "b..." as value), checked whole and
// then brought onto every listed device with read, compare, write, 100 ms, verify.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace hvn {

class Modbus;

struct SettingLine {
    QString Name;
    int Register = 0;
    std::uint16_t Target = 0; // the word to hold, or the condition word
    bool BitCondition = false;
    int LineNumber = 0; // in the file, from 1
};

struct SettingFile {
    std::vector<SettingLine> Lines;
    // The name of the first line whose value is empty, not a number or out of range; the file is refused.
    std::optional<QString> IllegalName;
    // Why the file could not be read (not a regular file, above its limit, a NUL byte, the system's reason).
    std::optional<QString> Unreadable;
};

// The whole file, checked: lines with fewer than three fields or without a register from 1 to 65536 are
// skipped. A value is a whole number from -32768 to 65535 (decimal, or hex after "$", "x" or "0x") and
// stands for its low 16 bits; a leading "b" or "B" reads as "0" and makes it a bit condition. A file that
// cannot be read, or is above the setting-file limit, has no lines and says why.
SettingFile ReadSettingFile(const QString &path);

// The message for a refused line.
QString IllegalValueMessage(const QString &name, const QString &path);

enum class ApplyOutcome { Done, Rejected, TransportFailure, LostOnLine, Unreadable, NothingApplicable };

// Runs perDevice for every listed device with its ID and speed set, in list order, stopping at the first
// result 1; restores the selected device; returns 1 when it stopped.
using EachDevice = std::function<int(const std::function<int()> &perDevice)>;

// Applies the lines, each to every device before the next line. A read that skips a line or blames a value
// counts only when the read after it agrees. stopped is the line where the run ended (a device refused or
// changed its value; three read-backs in a row got no usable reply of their own; or three writes the device
// did not answer left it differing, or read back without agreement), stoppedId the device.
ApplyOutcome ApplySettingLines(Modbus &bus, const EachDevice &eachDevice,
                               const std::vector<SettingLine> &lines, SettingLine &stopped, int &stoppedId);

// Reads, checks and applies the file, and tells the outcome.
ApplyOutcome ApplySettingFile(Modbus &bus, const EachDevice &eachDevice, const QString &path);

} // namespace hvn
