// Step 5: the image goes to the broadcast address block by block, unacknowledged and paced by the wire
// time of a block plus Delay; a device that lost a block asks for it again and programming resumes there.
#include "link/byte_order.h"
#include "link/convert.h"
#include "link/modbus.h"
#include "link/waits.h"
#include "platform/clock.h"
#include "upgrade/device_procedure.h"

namespace hvn {

namespace {

// A retry request is 12 bytes: only then can a whole one be waiting.
constexpr int RetryRequestBytes = 12;
constexpr int DrainEveryBlocks = 9;
constexpr int BeforeResumeMs = 500;
constexpr int AfterLastBlockMs = 5000;
constexpr int OneDeviceMarginMs = 5;
constexpr int SeveralDevicesMarginMs = 50;

bool lineRate(int bitsPerSecond) {
    return bitsPerSecond == 4800 || bitsPerSecond == 9600 || bitsPerSecond == 19200 || bitsPerSecond == 38400;
}

} // namespace

std::uint32_t UpgradeProcedure::rowStart(std::uint32_t address) const {
    // A BIN block lies inside its row; the device gets the row again from its first block.
    if (Image.Width != upgradeTool::BinRowBytes || address < upgradeTool::BinBaseAddress)
        return address;
    return address - (address - upgradeTool::BinBaseAddress) % upgradeTool::BinRowBytes;
}

int UpgradeProcedure::followingRow(int row, int mode) const {
    // Mode 0x20 passes over unnumbered rows that have an address.
    const int rows = Image.rowCount();
    for (++row; mode == Mode20 && row <= rows; ++row) {
        const auto i = static_cast<std::size_t>(row - 1);
        if (Image.Numbered[i] || Image.Addresses[i] == 0)
            break;
    }
    return row;
}

int UpgradeProcedure::pacingMs(int blockSize, int devices) const {
    const upgradeTool &t = Session.Tool;
    // A meta rate the line cannot run at paces by the port's own rate.
    const int rate = lineRate(t.Meta.BaudRate) ? t.Meta.BaudRate : (t.Link ? t.Link->Port.BaudRate : 0);
    const int wire = rate > 0 ? (blockSize * 10000 + 120000) / rate : 0;
    return wire + t.Meta.Delay + (devices > 1 ? SeveralDevicesMarginMs : OneDeviceMarginMs);
}

int UpgradeProcedure::takingPart() const {
    const upgradeTool &t = Session.Tool;
    int count = 0;
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const auto i = static_cast<std::size_t>(id);
        count += t.Selected[i] && t.DeviceIds[i] == id && t.StepOk[i] == 1 ? 1 : 0;
    }
    return count;
}

bool UpgradeProcedure::takesPart(int id, int mode) const {
    const upgradeTool &t = Session.Tool;
    if (id < 1 || id >= upgradeTool::DeviceTableSize)
        return false;
    const auto i = static_cast<std::size_t>(id);
    const bool chosen = mode == Mode10 ? id == t.TargetId : t.BootVersions[i] > 2;
    return chosen && t.Selected[i] && t.DeviceIds[i] == id && t.StepOk[i] == 1;
}

int UpgradeProcedure::HandleRetryAddress(int mode) {
    upgradeTool &t = tool();
    const std::uint8_t *rx = Session.Rx();
    const int count = Session.RxCount();
    LogRxBytes(log(), rx, count);
    for (int pos = 0; pos < count; ++pos) {
        const std::optional<BootReply> reply = BootReplyAt(rx, count, pos);
        if (!reply || reply->Length != 5 || !takesPart(reply->Id, mode) ||
            (reply->Code != static_cast<std::uint8_t>(BootCommand::ReadProgress) &&
             reply->Code != Program20Ack))
            continue;
        const std::uint32_t address = LittleEndian(reply->Data);
        t.RetryAddress = static_cast<std::int32_t>(address);
        if (address == 0)
            continue;
        LogLine(log(), QStringLiteral("   ID%1: Retry Address: 0x").arg(reply->Id) + HexDigits(address, 8));
        if (++t.RetryCounts[reply->Id] > RetryLimit)
            return 0;
        return FindGridRow(rowStart(address), Image);
    }
    return 0;
}

int UpgradeProcedure::retryRowInBuffer(int mode) {
    return Session.RxCount() > 0 ? HandleRetryAddress(mode) : 0;
}

int UpgradeProcedure::ProgramImage(int mode) {
    upgradeTool &t = tool();
    if (Session.Drain() != 0)
        return 1;
    const int rows = Image.rowCount();
    t.TotalSent = 0;
    t.RetryCounts.fill(0);
    const int devices = takingPart();
    if (devices == 0) {
        LogLineRed(log(), QStringLiteral("   No Inverter to Program"));
        return 1;
    }
    // A BIN row goes out as four blocks; a HEX row is one block.
    const bool bin = Image.Width == upgradeTool::BinRowBytes;
    const int blockSize = bin ? upgradeTool::BinBlockBytes : Image.Width;
    const int parts = bin ? Image.Width / blockSize : 1;
    const int gridRows = GridRowCount(Image, bin);
    if (mode == Mode20 && blockSize > BootFrame::MaxProgram20Bytes) {
        LogLineRed(log(), QStringLiteral("   Block Size Error: %1").arg(blockSize));
        return 1;
    }
    const int pace = Session.Waits.Scaled(pacingMs(blockSize, devices));
    const std::uint32_t stop = Session.Tool.Meta.StopAddress.toUInt(nullptr, 0);
    Clock &clock = appClock();
    int row = 1;
    int part = 0;
    int drained = 0;
    GridBlock block;

    const auto resumeAt = [&](int r) {
        Session.Waits.Wait(BeforeResumeMs);
        drained = 0;
        row = r;
        part = 0;
    };
    // A request in the bytes just read: false when its address lies beyond the image.
    const auto honour = [&] {
        const int r = retryRowInBuffer(mode);
        if (r < 0) {
            LogLine(log(), QStringLiteral("Retry Address Error"));
            return false;
        }
        if (r > 0)
            resumeAt(r);
        return true;
    };

    for (;;) {
        if (t.Port.BytesWaiting() >= RetryRequestBytes) {
            if (Session.Drain() != 0 || !honour())
                return 1;
        }
        if (ReadGridBlock(row, block, Image, Image.Width, stop) != 0) {
            // The image is through; a device may still ask for a block it lost.
            Session.Waits.Wait(AfterLastBlockMs);
            if (t.Port.BytesWaiting() < RetryRequestBytes)
                break;
            if (Session.Drain() != 0)
                return 1;
            const int r = retryRowInBuffer(mode);
            if (r <= 0)
                break;
            resumeAt(r);
            continue;
        }
        const auto offset = static_cast<std::uint32_t>(part * blockSize);
        const std::uint32_t address = block.Address + offset;
        const bool lastPart = part + 1 == parts;
        const std::uint32_t next = !bin         ? block.NextAddress
                                   : !lastPart  ? address + static_cast<std::uint32_t>(blockSize)
                                   : row < rows ? block.NextAddress
                                                : upgradeTool::BinLastNextAddress;
        const std::uint8_t *data = block.Data.data() + offset;
        // A stop is taken while a block is still to go (the block is not written); after the last one the
        // devices finish on their own.
        const int sent = mode == Mode10 ? Session.SendBlock10(address, data, blockSize)
                                        : Session.SendBlock20(address, next, data, blockSize);
        if (sent != 0)
            return 1;
        // Each wait runs from the start of this send, and the page's updates run inside it: a block that goes
        // out late delays the ones after it, never shortens their gaps (a slow device needs all of it). The
        // start is when the port's write returned, in microseconds (a start read earlier, or in whole
        // milliseconds, would end the wait early), and the wait ends at the first whole millisecond not
        // before start + pace.
        const qint64 sendStartUs = Session.LastWriteUs;
        t.TotalSent += blockSize;
        status(BlockPanel, QStringLiteral("Addr: 0x") + HexDigits(address, 8) +
                               QStringLiteral("   Len: %1").arg(blockSize));
        status(ProgressPanel, QStringLiteral("Processing... %1%").arg(RowPercent(row, 200, gridRows)));
        View.setProgress(RowPercent(row, 100, gridRows));
        clock.processEvents();
        WaitUntil((sendStartUs + pace * 1000LL + 999) / 1000);
        part = lastPart ? 0 : part + 1;
        row = lastPart ? followingRow(row, mode) : row;
        if (++drained == DrainEveryBlocks) {
            drained = 0;
            if (Session.Drain() != 0 || !honour())
                return 1;
        }
    }

    const int length = mode == Mode10 ? t.Meta.Length10 : t.Meta.Length20;
    if (t.TotalSent < length) {
        LogLine(log(), mode == Mode10 ? QStringLiteral("TX Total Length Error(0x10")
                                      : QStringLiteral("TX Total Length Error(0x20)"));
        return 1;
    }
    t.TotalSent = length;
    LogLine(log(), QStringLiteral("   Total Hex Length: %1").arg(length));
    status(ProgressPanel, QStringLiteral("Processing... 100%"));
    View.setProgress(100);
    return 0;
}

} // namespace hvn
