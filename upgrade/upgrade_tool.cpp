/*
 * Loads a HEX or BIN image file along one path: the whole file is read under a size limit chosen
 * by its extension, the matching parser builds a fresh HexImage, and the grid receives it only on
 * success. On failure the grid loses its rows and Meta's lengths and CRCs are zeroed. RunWaits
 * carries out a run's scaled waits, handling events and looking at the stop flag in steps of at
 * most StopLookEveryMs.
 */
#include "upgrade/upgrade_tool.h"

#include "platform/clock.h"
#include "platform/file_io.h"

#include <QFile>
#include <algorithm>
#include <cmath>

namespace hvn {

namespace {

// The whole image file, or its reason told in the message log.
bool readWhole(const QString &path, QByteArray &bytes, const ImageLogs &logs) {
    QString reason;
    // The extension alone picks the size limit, the same test that picks the parser.
    const qint64 limit = IsBinFileName(path) ? BinFileLimit : HexFileLimit;
    if (ReadRegularFile(path, limit, bytes, reason))
        return true;
    Emit(logs.Message, UnableToRead(path, reason));
    return false;
}

// The load works on a fresh image and hands it to the grid only when it succeeded: a failed load leaves
// no rows.
template <typename Load>
int loadInto(HexGridModel &grid, upgradeTool &tool, const QString &path, const ImageLogs &logs, Load load) {
    HexImage image;
    QByteArray bytes;
    // A failed read calls ForgetImage, which zeroes Meta's lengths and CRCs and returns 1, so both
    // kinds of failure return nonzero.
    const int result =
        readWhole(path, bytes, logs) ? (tool.*load)(bytes, image, logs) : tool.ForgetImage(image);
    if (result != 0) {
        // Clearing the rows keeps an earlier image from staying in the grid after a failed load.
        grid.clearRows();
        return result;
    }
    grid.setImage(std::move(image));
    return 0;
}

} // namespace

upgradeTool::upgradeTool() : HwVersions(DeviceTableSize), SwVersions(DeviceTableSize) {}

// A negative scale becomes 0, so every wait then takes no time instead of a negative one.
RunWaits::RunWaits(upgradeTool &tool, double scale) : Scale(std::max(0.0, scale)), Tool(tool) {}

int RunWaits::Scaled(int ms) const {
    // 20000 ms at scale 0.01 gives 200 ms.
    return static_cast<int>(std::lround(ms * Scale));
}

void RunWaits::Wait(int ms) const {
    Wait(ms, false);
}

bool RunWaits::WaitUnlessStopped(int ms) const {
    return Wait(ms, true);
}

bool RunWaits::Wait(int ms, bool untilStop) const {
    Clock &clock = appClock();
    const qint64 end = clock.nowMs() + Scaled(ms);
    // The events first: the wait still ends at its full length, however long they take.
    for (qint64 now = clock.nowMs(); now < end; now = clock.nowMs()) {
        clock.processEvents();
        if (untilStop && Tool.StopRequested != 0)
            break;
        // Each sleep is the time still left, capped at 100 ms and never negative: a 250 ms wait
        // sleeps about 100, 100 and 50.
        clock.sleepMs(static_cast<int>(std::clamp<qint64>(end - clock.nowMs(), 0, StopLookEveryMs)));
    }
    // A stop raised by the last events still counts even when the time had already run out.
    return untilStop && Tool.StopRequested != 0;
}

int upgradeTool::ResetUpgradePage(HexGridModel &grid) {
    grid.clearRows();
    return 0;
}

int upgradeTool::LoadHexFile(const QString &path, HexGridModel &grid, const ImageLogs &logs) {
    return loadInto(grid, *this, path, logs, &upgradeTool::LoadHexText);
}

int upgradeTool::LoadBinFile(const QString &path, HexGridModel &grid, const ImageLogs &logs) {
    return loadInto(grid, *this, path, logs, &upgradeTool::LoadBinBytes);
}

int upgradeTool::LoadImageFile(const QString &path, HexGridModel &grid, const ImageLogs &logs) {
    const bool bin = IsBinFileName(path);
    const int result = bin ? LoadBinFile(path, grid, logs) : LoadHexFile(path, grid, logs);
    if (result != 0)
        Emit(logs.Message,
             bin ? QStringLiteral("Error - Load BIN File") : QStringLiteral("Error - Load Hex File"));
    return result;
}

int upgradeTool::FindHexMetaBlock(const QString &path, const ImageLogs &logs) {
    QByteArray text;
    HexRecords records;
    HexImage none;
    if (!readWhole(path, text, logs) || readMetaBlock(text, records, logs) != 0) {
        // The image forgotten is a local one, so only Meta's lengths and CRCs are zeroed and the
        // grid keeps its rows.
        ForgetImage(none);
        Emit(logs.Message, QStringLiteral("Error - Load Hex File"));
        return 1;
    }
    return 0;
}

int upgradeTool::ForgetImage(HexImage &image) {
    image.clear();
    Meta.Length10 = Meta.Crc10 = Meta.Length20 = Meta.Crc20 = 0;
    return 1;
}

bool IsBinFileName(const QString &path) {
    // Only the text after the last slash and its last dot is compared, dot included: "a.hex.bin"
    // is BIN, while "A.Bin" and a name with no dot go to the HEX loader.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    return extension == QLatin1String(".BIN") || extension == QLatin1String(".bin");
}

} // namespace hvn
