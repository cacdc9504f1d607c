#pragma once
// All state of the firmware upgrade: the meta record of the image loaded last, the link it goes through
// and the per-device tables of the devices found on the RS-485 line. The image itself lives in the
// page's HexGridModel.
#include "link/tcomm.h"
#include "upgrade/hex_image.h"
#include "upgrade/hex_info.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace hvn {

class Modbus;

struct VersionPair {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
};

class upgradeTool {
public:
    // Indexed by slave ID; 1 to 253 are used.
    static constexpr int DeviceTableSize = 254;
    // One version pair per processor number a meta block can carry.
    static constexpr int ProcessorCount = 256;
    // The largest image span (HEX: start address to the end of the last row; BIN: the file).
    static constexpr std::int64_t MaxImageBytes = 16 * 1024 * 1024;
    static constexpr int BinRowBytes = 512;
    static constexpr std::uint32_t BinBaseAddress = 0x80000000u;
    // The next-address field of the last block of the BIN loader's checksum pass; never sent.
    static constexpr std::uint32_t BinLoadStopAddress = 0xF0000000u;
    // A BIN row goes out as blocks of this size; the last block announces this next address.
    static constexpr int BinBlockBytes = 128;
    static constexpr std::uint32_t BinLastNextAddress = 0x0F000000u;
    // Rows wider than a Program10 frame carries cannot be programmed.
    static constexpr int MaxRowWidth = 250;

    template <typename T> using PerDevice = std::array<T, DeviceTableSize>;

    upgradeTool();

    HexInfo Meta;
    Modbus *Link = nullptr;
    Tcomm Port;
    PerDevice<std::uint8_t> DeviceIds{};
    PerDevice<std::int32_t> GridRows{};
    PerDevice<std::uint8_t> Selected{};
    PerDevice<std::uint8_t> StepOk{};
    PerDevice<std::uint8_t> Programmed{};
    std::int32_t TargetId = 0;
    std::int32_t TxLength = 0;
    std::int32_t LastDoneId = 0;
    PerDevice<std::int32_t> AppRunning{};
    PerDevice<std::int32_t> BootVersions{};
    std::vector<std::array<VersionPair, ProcessorCount>> HwVersions;
    std::vector<std::array<VersionPair, ProcessorCount>> SwVersions;
    PerDevice<std::array<char, 17>> SerialNumbers{};
    PerDevice<std::array<char, 11>> ModelNames{};
    PerDevice<std::int32_t> ProductIds{};
    PerDevice<std::int32_t> BaudCodes{};
    PerDevice<std::int32_t> RetryCounts{};
    std::int32_t RetryAddress = 0;
    std::int32_t TotalSent = 0;
    // A version pair no listing has read (the device gave no usable reply).
    static constexpr std::int32_t UnknownVersion = -1;
    // 1 once the listing read the device's product ID (a value, or 0 for "not supported").
    PerDevice<std::uint8_t> ProductIdKnown{};
    // Set when the window closes during a run: programming ends at its next block.
    std::uint8_t StopRequested = 0;

    // Empties the image grid before a file is loaded; Meta stays until a new meta block is decoded.
    static int ResetUpgradePage(HexGridModel &grid);

    // 0 = loaded, 1 = not loaded: then the grid has no rows and the four lengths and CRCs are 0.
    int LoadHexFile(const QString &path, HexGridModel &grid, const ImageLogs &logs);
    int LoadBinFile(const QString &path, HexGridModel &grid, const ImageLogs &logs);
    // The loader the file name asks for (".BIN" or ".bin": BIN, else HEX); a failure ends with the message
    // "Error - Load BIN File" or "Error - Load Hex File".
    int LoadImageFile(const QString &path, HexGridModel &grid, const ImageLogs &logs);
    // Only the meta-block search of a HEX file, with the load's lines and messages when it fails; Meta holds
    // the block found. 0 = found, 1 = refused (no image is kept).
    int FindHexMetaBlock(const QString &path, const ImageLogs &logs);

    // The same loads on file contents already read.
    int LoadHexText(const QByteArray &text, HexImage &image, const ImageLogs &logs);
    int LoadBinBytes(const QByteArray &bytes, HexImage &image, const ImageLogs &logs);

    // A refused load keeps no image: no rows, both lengths and CRCs 0. Returns 1.
    int ForgetImage(HexImage &image);

private:
    int readMetaBlock(const QByteArray &text, HexRecords &records, const ImageLogs &logs);
    int lay(const HexRecords &records, HexImage &image, const ImageLogs &logs);
};

bool IsBinFileName(const QString &path);

// The waits of a run on the tool: each length times the run's scale (the tests shorten them).
class RunWaits {
public:
    RunWaits(upgradeTool &tool, double scale);

    // Short enough that a close is acted on at once and the window keeps painting during a long wait.
    static constexpr int StopLookEveryMs = 100;

    const double Scale;

    int Scaled(int ms) const;
    // A fixed wait; the window's pending events are handled every step, so it keeps painting.
    void Wait(int ms) const;
    // A wait before a frame a stop holds back: as Wait, and a close asked meanwhile counts as it does right
    // before a frame, so it ends once a stop is asked. True once a stop is asked.
    bool WaitUnlessStopped(int ms) const;
    // WaitUnlessStopped where untilStop, else Wait (and false).
    bool Wait(int ms, bool untilStop) const;

private:
    upgradeTool &Tool;
};

} // namespace hvn
