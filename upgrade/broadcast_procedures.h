#pragma once
// Devices whose bootloader is above version 2 are programmed together on the serial line: each command
// step goes to every taking-part device in turn, by its ID, and the image goes once to the broadcast
// address in mode 0x20. The BIN run programs device 1 alone with fixed parameters. The outcome of each
// device stands in the upgrade tool's tables: finished (Selected 0, Programmed 1, StepOk 1) or failed
// (still Selected, StepOk 0); LastDoneId names the last finished device for ReadProgress.
#include "upgrade/device_procedure.h"

#include <functional>
#include <optional>

namespace hvn {

class Dialogs;

class BroadcastProcedure {
public:
    // The BIN run's fixed parameters.
    static constexpr int BinDeviceId = 1;
    static constexpr int BinBootVersion = 3;
    static constexpr int BinBaudCode = 2;
    static constexpr int BinBaudRate = 19200;
    static constexpr int BinProcessor = 9;
    static constexpr int BinDelayMs = 200;

    // tool.Port, tool.Link and tool.Meta must be set; the image is the one Meta describes. dialogs asks
    // whether to program a BIN image onto a device 1 of another product ID (none: the answer is No).
    BroadcastProcedure(upgradeTool &tool, const HexImage &image, LineSink &log, UpgradeView &view,
                       Dialogs *dialogs = nullptr, double waitScale = 1.0);

    // The per-device engine: its Session, CheckDevice and ProgramImage serve the broadcast run too.
    UpgradeProcedure Device;

    // All return 0 for success, 1 for failure.
    // The selected, listed devices above bootloader version 2; 0 without a line when there are none.
    int RunV03Procedure();
    // The image loaded from a BIN file, onto device 1 only (its product ID is read and checked first).
    int RunBinProcedure();

    // One step for every taking-part device; 1 only when the port fails or a stop held a frame back.
    int EnterBootloaderAll();
    int SelectProcessorAll(int processor);
    int SelectBankAll(std::uint32_t startAddress);
    int BankCloseAll();
    int SendDoneAll();
    // One progress query to LastDoneId: 0 with progress 0 to 100; 1 when there is no device to ask or no
    // answer came.
    int ReadProgress(int &progress);

private:
    upgradeTool &tool() { return Device.Session.Tool; }
    LineSink &log() { return Device.Session.Log; }
    bool takesPart(int id) const;
    // The step for every taking-part device in ID order; 1 once the port failed or a stop held a frame back.
    int eachDevice(const std::function<void(int)> &step);
    int stepsFromProcessor(int processor, std::uint32_t startAddress);
    int runBin();
    // Device 1's product ID; none when it did not answer.
    std::optional<std::uint32_t> readBinProductId();
    int checkBinDevice();

    const HexImage &Image;
    UpgradeView &View;
    Dialogs *Questions;
};

} // namespace hvn
