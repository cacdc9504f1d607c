#pragma once
// One device programmed through its bootloader on the serial line, in seven steps: check, enter the
// bootloader, select processor and bank, program the image block by block, close the bank, done. A page
// calls RunDeviceProcedure for one device at a time with the loaded image; the device's row in the
// upgrade tool's tables (ID, versions, product ID, baud code, selection) describes it, the outcome is the
// result, the log lines, the status panels and the progress.
#include "upgrade/boot_exchange.h"
#include "upgrade/hex_image.h"
#include "upgrade/upgrade_view.h"

namespace hvn {

// An image built for imageId may go onto a device that reports deviceId (its own, or one the product-ID
// compatibility table lists).
bool ProductIdFits(std::uint32_t imageId, std::uint32_t deviceId);

class UpgradeProcedure {
public:
    static constexpr int Mode10 = 0x10;
    static constexpr int Mode20 = 0x20;
    static constexpr int RetryLimit = 20;
    // Grid_Dev columns the steps write.
    static constexpr int ModeColumn = 4;
    static constexpr int SwColumn = 10;
    // Status bar panels of the programming step.
    static constexpr int ProgressPanel = 8;
    static constexpr int BlockPanel = 9;

    // tool.Port, tool.Link and tool.Meta must be set; the image is the one Meta describes.
    UpgradeProcedure(upgradeTool &tool, const HexImage &image, LineSink &log, UpgradeView &view,
                     double waitScale = 1.0);

    BootSession Session;

    // All return 0 for success, 1 for failure.
    // The selected, listed version-2 devices in ascending ID order, those sitting in their bootloader
    // (AppRunning 0) only, or all; the first failure ends the run.
    int RunBootProcedure();
    int RunV02Procedure();
    int RunDeviceProcedure(int id);
    int CheckDevice(int id);
    int EnterBootloader(int id);
    int SelectProcessor(int id, int processor);
    int SelectBank(int id, std::uint32_t startAddress);
    int ProgramImage(int mode);
    int BankClose(int id);
    int SendDone(int id);
    // The row to resume from after a retry request in the received bytes: 1 or more, 0 when there is no
    // request to honour, -1 when the address lies beyond the image.
    int HandleRetryAddress(int mode);

private:
    int runVersion2(bool bootOnly, const QString &line);
    upgradeTool &tool() { return Session.Tool; }
    LineSink &log() { return Session.Log; }
    void status(int panel, const QString &text);
    void setRate(int bitsPerSecond);
    int pacingMs(int blockSize, int devices) const;
    int takingPart() const;
    bool takesPart(int id, int mode) const;
    // After the bytes of the receive queue were read: HandleRetryAddress, or 0 when none came.
    int retryRowInBuffer(int mode);
    std::uint32_t rowStart(std::uint32_t address) const;
    int followingRow(int row, int mode) const;

    const HexImage &Image;
    UpgradeView &View;
};

} // namespace hvn
