/*
 * Sets up tests against the bundled resources: it copies the resource folders into a program
 * folder and loads the bundled simulated chain. copyTree does every copy. It walks a folder
 * recursively and makes each target folder before filling it. QFile::copy does not overwrite, so
 * files already at the target stay as they were.
 */
#include "tests/support/bundled_config.h"

#include "sim/autoid_frames.h"
#include "sim/bootloader.h"
#include "sim/chain_file.h"
#include "sim/sequence_registers.h"

#include <QDir>
#include <QFile>

namespace hvn::test {

namespace {

void copyTree(const QString &from, const QString &to) {
    QDir().mkpath(to);
    const QDir src(from);
    for (const QString &f : src.entryList(QDir::Files))
        QFile::copy(src.filePath(f), to + "/" + f);
    // Subfolders are handled after the files and recurse, so nesting of any depth is copied with
    // the same relative layout.
    for (const QString &d : src.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyTree(src.filePath(d), to + "/" + d);
}

} // namespace

QString bundledResources() {
    return QStringLiteral(HVN_SOURCE_DIR "/resources");
}

void placeBundledConfiguration(const QString &programDir) {
    const QString resources = bundledResources();
    copyTree(resources + "/profile", programDir + "/profile");
    const QDir modes(resources + "/modes");
    // Each mode folder lands directly under programDir rather than under a modes folder, e.g.
    // resources/modes/X becomes programDir/X.
    for (const QString &mode : modes.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyTree(modes.filePath(mode), programDir + "/" + mode);
    copyTree(resources + "/SuperUser", programDir + "/SuperUser");
}

bool loadBundledChain(sim::SimChain &chain, std::string &error) {
    std::vector<sim::SimDevice> devices;
    sim::LineSettings line;
    if (!sim::loadChainFile((bundledResources() + "/sim/chain.ini").toStdString(), devices, error, &line))
        return false;
    // The line settings read from the same file are set before any device is added.
    chain.setLine(line);
    for (sim::SimDevice &d : devices) {
        sim::addSequenceRegisters(d);
        // Every device is offered the same list, 0 through 12, before it is moved into the chain.
        sim::offerCountries(d, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        chain.addDevice(std::move(d));
    }
    // These take the whole chain and run once, after the loop has moved all devices in.
    sim::addAutoIdFrames(chain);
    sim::addBootloaders(chain);
    return true;
}

} // namespace hvn::test
