// The register dump and the setting-file apply when the disk fills, the file cannot be written, the line
// is lost or the input is hostile: earlier dumps stay, refused files write nothing, no failure says "Done".
#include "link/command_codes.h"
#include "link/socket_backend.h"
#include "logging/setting_file.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "tests/logging/logging_fixture.h"
#include "tests/support/bundled_config.h"
#include "tests/support/filling_disk.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/sim_serial_link.h"
#include "tests/support/sim_socket_link.h"

#include <QTextStream>
#include <map>
#include <sys/file.h>

namespace hvn::test {
namespace {

namespace C = PendingCommandCode;

// Messages compared as one text, so a failure shows them.
std::string text(const QStringList &messages) {
    // Empty message lists give an empty string, so a run that says nothing compares equal to
    // QStringList{}.
    return messages.join(QStringLiteral("\n")).toStdString();
}

// Twelve registers, each named in the list file, so every dump has twelve register lines and ends
// with R1108. Values are 10 * id + reg % 7; for example ID 2 gets 20 + 1108 % 7 = 22 at 1108.
const int Registers[] = {33577, 1072, 48173, 1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108};

// Three devices (IDs 1 to 3, baud code 3) on the scripted line, all listed in ID order, with a
// twelve-register list file.
class FileFailures : public ScriptedLineWindow {
protected:
    void SetUp() override {
        for (int id : Ids) {
            // Devices go into Chain before openLine, which lists them with the same baud code 3.
            Chain.addDevice(sim::SimDevice(id, 3));
            for (int reg : Registers)
                Chain.setHolding(id, reg, static_cast<std::uint16_t>(10 * id + reg % 7));
        }
        openLine(Ids);
        // The header line comes first, then one "R<reg>,<reg>,note" line per register, for example
        // "R33577,33577,note".
        QByteArray list = "Model,Text,Note\r\n";
        for (int reg : Registers)
            list += "R" + QByteArray::number(reg) + "," + QByteArray::number(reg) + ",note\r\n";
        writeBytes(Program.filePath(QStringLiteral("profile/ConfigModel.csv")), list);
    }

    QString folder() const { return Program.filePath(QStringLiteral("ConfigLog")); }
    QString dump(int id) const { return folder() + "/Config_ID" + QString::number(id) + ".csv"; }
    QString done() const { return "Done - dumps in " + Program.path() + "/ConfigLog"; }
    // For example, notSaved("ID 2") gives "Not saved: ID 2 (their earlier dumps are kept in
    // <program>/ConfigLog)".
    QString notSaved(const QString &ids) const {
        return "Not saved: " + ids + " (their earlier dumps are kept in " + folder() + ")";
    }
    // The message of a device whose earlier dump stays.
    QString lost(int id, const QString &cause) const {
        return "Error - ID " + QString::number(id) + ": " + cause + " (the earlier dump is kept)";
    }
    // Dumps every device once, then changes every value, so a later dump would differ.
    std::vector<QByteArray> earlierDumps() {
        // The first run must say Done; otherwise the kept bytes would be no baseline.
        run(C::SaveGridSettings);
        EXPECT_EQ(text(Dialogs.Messages), text(QStringList{done()}));
        Dialogs.Messages.clear();
        // kept[id - 1] belongs to ID id, which holds only because Ids is 1, 2, 3 in that order;
        // expectKept relies on this.
        std::vector<QByteArray> kept;
        for (int id : Ids) {
            kept.push_back(readBytes(dump(id)));
            // With 10000 in every register, a new dump ends "R1108,1108,10000\r\n", so it can be
            // told apart from a kept one.
            for (int reg : Registers)
                Chain.setHolding(id, reg, 10000);
        }
        return kept;
    }
    // The ids must lie within 1..kept.size(). Besides the byte comparison, no temporary
    // "<dump>.part" file may be left in the folder.
    void expectKept(const std::vector<QByteArray> &kept, const std::vector<int> &ids) {
        for (int id : ids)
            EXPECT_EQ(readBytes(dump(id)), kept[static_cast<std::size_t>(id - 1)]) << "ID " << id;
        EXPECT_EQ(QDir(folder()).entryList({"*.part"}, QDir::Files), QStringList());
    }

    const std::vector<int> Ids{1, 2, 3};
};

TEST_F(FileFailures, DumpOnAFullDiskKeepsEveryEarlierDumpAndNamesEachDevice) {
    for (FillingDisk::Kind kind : {FillingDisk::Kind::Tmpfs, FillingDisk::Kind::WriteSeam}) {
        FillingDisk disk(kind, folder());
        // A disk kind that cannot be provided here is skipped rather than failed.
        if (!disk.usable())
            continue;
        SCOPED_TRACE(disk.name());
        Dialogs.Messages.clear();
        const std::vector<QByteArray> kept = earlierDumps();
        // Room for part of a dump: the last numbers would be cut.
        disk.fill(kept[0].size() - 3);
        run(C::SaveGridSettings);
        QStringList expected;
        // Every device fails, each reported in ID order with the ENOSPC reason, and one closing
        // line lists all three.
        for (int id : Ids)
            expected << lost(id, "Unable to write to " + dump(id) + ": " + SystemReason(ENOSPC));
        expected << notSaved("ID 1, ID 2, ID 3");
        EXPECT_EQ(text(Dialogs.Messages), text(expected));
        expectKept(kept, Ids);

        // With the space back, the same run succeeds and ID 2's dump holds the new values.
        disk.free();
        Dialogs.Messages.clear();
        run(C::SaveGridSettings);
        EXPECT_EQ(text(Dialogs.Messages), text(QStringList{done()}));
        EXPECT_TRUE(readBytes(dump(2)).endsWith("R1108,1108,10000\r\n"));
        // Puts back the original values. Otherwise the next kind's earlier dumps would already
        // hold 10000 and a kept dump could not be told from a new one.
        for (int id : Ids)
            for (int reg : Registers)
                Chain.setHolding(id, reg, static_cast<std::uint16_t>(10 * id + reg % 7));
    }
}

TEST_F(FileFailures, DumpThatCannotBeWrittenKeepsTheEarlierOneAndTheOthersAreWritten) {
    const std::vector<QByteArray> kept = earlierDumps();
    struct Case {
        const char *What;
        std::function<void()> Spoil;
        QStringList Messages;
        std::function<void()> Mend;
    };
    // Shared by the Spoil and Mend of the locked case: Spoil opens it and Mend closes it.
    int holder = -1;
    const Case cases[] = {
        {"a folder where the dump goes",
         [&] {
             QFile::remove(dump(2));
             QDir().mkpath(dump(2));
         },
         // The folder is no earlier dump.
         {"Error - ID 2: Unable to write to " + dump(2) + ": " + SystemReason(EISDIR), "Not saved: ID 2"},
         [&] {
             // Mend puts back ID 2's earlier bytes, so expectKept passes and the next case starts
             // with an earlier dump again.
             QDir().rmdir(dump(2));
             writeBytes(dump(2), kept[1]);
         }},
        {"a folder where the temporary file goes",
         [&] { QDir().mkpath(dump(2) + ".part"); },
         {lost(2, "Unable to write to " + dump(2) + ".part: " + SystemReason(EISDIR)), notSaved("ID 2")},
         [&] { QDir().rmdir(dump(2) + ".part"); }},
        {"the dump held open and locked by another program",
         [&] {
             // The descriptor and its exclusive lock are held across the run until Mend closes it,
             // which also releases the lock.
             holder = ::open(QFile::encodeName(dump(2)).constData(), O_RDONLY);
             ::flock(holder, LOCK_EX);
         },
         {lost(2, "Please Close Config File"), notSaved("ID 2")},
         [&] { ::close(holder); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Dialogs.Messages.clear();
        c.Spoil();
        run(C::SaveGridSettings);
        EXPECT_EQ(text(Dialogs.Messages), text(c.Messages));
        // Mend runs before expectKept because in the first case it is Mend that restores the bytes
        // the folder replaced.
        c.Mend();
        expectKept(kept, {2});
        // IDs 1 and 3 get new dumps even though ID 2 fails.
        EXPECT_TRUE(readBytes(dump(1)).endsWith("R1108,1108,10000\r\n"));
        EXPECT_TRUE(readBytes(dump(3)).endsWith("R1108,1108,10000\r\n"));
    }
}

// What the devices were asked, per ID.
std::map<int, int> readsPerDevice(const sim::SimChain &chain) {
    // Counts every request in the log per slave ID. A device never addressed has no entry, as in
    // {{1, 24}, {2, 2}}.
    std::map<int, int> reads;
    for (const SeenRequest &r : seenRequests(chain))
        ++reads[r.Slave];
    return reads;
}

TEST_F(FileFailures, DumpKeepsTheEarlierOneUnlessEveryRegisterWasAnsweredAndSaysDoneOnlyThen) {
    const QString bundledList = bundledResources() + "/profile/ConfigModel.csv";
    const QString listPath = Program.filePath(QStringLiteral("profile/ConfigModel.csv"));
    const QByteArray ownList = readBytes(listPath);
    const QString allRegisters = "33577, 1072, 48173, 1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108";
    struct Case {
        const char *What;
        bool Bundled; // the bundled six-register list instead of twelve registers
        std::vector<sim::Fault> Faults;
        int DropAfterWrites; // > 0: the port fails after this many more writes
        // IDs whose earlier dump is deleted before the run, so their error line has no "(the
        // earlier dump is kept)" note.
        std::vector<int> NoEarlierDump;
        std::function<QStringList()> Messages;
        std::vector<int> Kept;    // byte for byte
        std::map<int, int> Reads; // per device
        std::map<int, QByteArray> NewLastLine;
    };
    const Case cases[] = {
        {"every reply fails its CRC",
         false,
         {{sim::FaultKind::BadCrc, 0, -1, 0, 0, 0, 0}},
         0,
         {3},
         [&] {
             return QStringList{lost(1, "no usable reply to register 33577"),
                                lost(2, "no usable reply to register 33577"),
                                "Error - ID 3: no usable reply to register 33577",
                                "Not saved: ID 1, ID 2, ID 3 (the earlier dumps of ID 1, ID 2 are kept in " +
                                    folder() + ")"};
         },
         {1, 2},
         {{1, 3}, {2, 3}, {3, 3}},
         {}},
        {"a silent line and the bundled list",
         true,
         {{sim::FaultKind::NoReply, 0, -1, 0, 0, 0, 0}},
         0,
         {},
         [&] {
             return QStringList{lost(1, "no usable reply to register 802"),
                                lost(2, "no usable reply to register 802"),
                                lost(3, "no usable reply to register 802"), notSaved("ID 1, ID 2, ID 3")};
         },
         {1, 2, 3},
         {{1, 3}, {2, 3}, {3, 3}},
         {}},
        {"two spoilt replies, then a good one",
         false,
         {{sim::FaultKind::BadCrc, 2, 1, 0, 0, 1072, 3}, {sim::FaultKind::NoReply, 2, 1, 0, 0, 1072, 3}},
         0,
         {},
         [&] { return QStringList{done()}; },
         {},
         {{1, 24}, {2, 26}, {3, 24}},
         {{2, "R1108,1108,10000\r\n"}}},
        {"a device that refuses every register",
         false,
         {{sim::FaultKind::ExceptionReply, 2, -1, 2, 0, 0, 3}},
         0,
         {},
         [&] {
             return QStringList{"ID 2: Error-Read Address(" + allRegisters + ")", done()};
         },
         {},
         {{1, 24}, {2, 24}, {3, 24}},
         {{2, "R1108,1108,Error\r\n"}, {3, "R1108,1108,10000\r\n"}}},
        {"a device that refuses two registers",
         false,
         {{sim::FaultKind::ExceptionReply, 2, -1, 2, 0, 1105, 3},
          {sim::FaultKind::ExceptionReply, 2, -1, 2, 0, 1107, 3}},
         0,
         {},
         [&] {
             return QStringList{"ID 2: Error-Read Address(1105, 1107)", done()};
         },
         {},
         {{1, 24}, {2, 24}, {3, 24}},
         {{2, "R1105,1105,Error\r\nR1106,1106,10000\r\nR1107,1107,Error\r\nR1108,1108,10000\r\n"}}},
        {"the port fails after the first device",
         false,
         {},
         26,
         {},
         [&] { return QStringList{"COMM Error - sim: adapter unplugged. " + notSaved("ID 2, ID 3")}; },
         {2, 3},
         {{1, 24}, {2, 2}},
         {{1, "R1108,1108,10000\r\n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // The list is rewritten for every case, since a Bundled case replaces it.
        writeBytes(listPath, c.Bundled ? readBytes(bundledList) : ownList);
        // Sets the bundled list's six registers, value id + reg % 5, so a bundled run would have
        // values to read.
        for (int id : Ids)
            for (int reg : {802, 33595, 33576, 33577, 48165, 48166})
                Chain.setHolding(id, reg, static_cast<std::uint16_t>(id + reg % 5));
        Dialogs.Messages.clear();
        const std::vector<QByteArray> kept = earlierDumps();
        // Removed after earlierDumps, so only these IDs lose their baseline.
        for (int id : c.NoEarlierDump)
            QFile::remove(dump(id));
        for (const sim::Fault &f : c.Faults)
            Chain.addFault(f);
        // Cleared after earlierDumps, so Reads counts only this case's run.
        Chain.log().clear();
        // The port's failure reason, which appears in the "COMM Error - sim: adapter unplugged."
        // message.
        Link.Serial->Reason = QStringLiteral("adapter unplugged");
        // DropAfter is absolute because Writes keeps counting across runs; -1 leaves the port
        // working.
        DropAfter = c.DropAfterWrites > 0 ? Writes + c.DropAfterWrites : -1;
        run(C::SaveGridSettings);

        EXPECT_EQ(text(Dialogs.Messages), text(c.Messages()));
        expectKept(kept, c.Kept);
        for (int id : c.NoEarlierDump)
            EXPECT_FALSE(QFile::exists(dump(id)));
        EXPECT_EQ(readsPerDevice(Chain), c.Reads);
        for (const auto &[id, last] : c.NewLastLine)
            EXPECT_TRUE(readBytes(dump(id)).endsWith(last)) << "ID " << id;
        // Faults and the failed port are cleared, so the next case starts on a working line.
        Chain.clearFaults();
        Link.Serial->FailWrite = false;
    }
}

// The Wi-Fi module answers through the chain until it is switched off; from then on its connection is
// reset and every new one refused.
class SwitchedModule : public SimSocketLink {
public:
    using SimSocketLink::SimSocketLink;
    // 0 means off from the start.
    int OnForSends = -1; // sends it takes before it goes off; -1: it stays on
    int Sends = 0;

    int connect(const QString &host, const QString &port) override {
        // While off, a new connection comes from open(true) instead of the chain's link.
        return off() ? open(true) : SimSocketLink::connect(host, port);
    }
    int send(int handle, const std::uint8_t *bytes, int length) override {
        // off() is checked before Sends is incremented. With OnForSends 24, sends 1 to 24 pass and
        // the 25th finds its connection refused, which matches the 25 sends of the "gone after the
        // first device" case.
        if (off())
            if (Connection *c = find(handle))
                c->refused = true;
        ++Sends;
        return SimSocketLink::send(handle, bytes, length);
    }

private:
    bool off() const { return OnForSends >= 0 && Sends >= OnForSends; }
};

TEST_F(FileFailures, DumpOverTcpEndsAtAModuleThatRefusesConnectionsWithOneMessageNamingIt) {
    struct Case {
        const char *What;
        int OnForSends;
        QString NotSaved;
        std::vector<int> Kept;
        int Connects; // each device has its own connection
        int Sends;
    };
    const Case cases[] = {
        {"refused from the start", 0, "ID 1, ID 2, ID 3", {1, 2, 3}, 1, 1},
        {"gone after the first device", 24, "ID 2, ID 3", {2, 3}, 2, 25},
        // A send that fails on an older connection is tried again on a new one, which is refused.
        {"gone during the first device", 5, "ID 1, ID 2, ID 3", {1, 2, 3}, 2, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // Serial mode while earlierDumps runs, so the baseline dumps come through the scripted
        // line and not through the module.
        Form->Bus.TransportMode = TransportSerial;
        Dialogs.Messages.clear();
        const std::vector<QByteArray> kept = earlierDumps();
        // Built on the same Chain, so the module answers with the same devices and values.
        auto module = std::make_shared<SwitchedModule>(Chain);
        module->OnForSends = c.OnForSends;
        Form->Bus.Client.setBackend(module);
        Form->Bus.TransportMode = TransportTcp;
        Form->Bus.TcpHost = QStringLiteral("127.0.0.1");
        Form->Bus.TcpPort = QStringLiteral("5001");
        run(C::SaveGridSettings);

        EXPECT_EQ(text(Dialogs.Messages),
                  text(QStringList{"COMM Error - 127.0.0.1:5001: " + SystemReason(ECONNREFUSED) + ". " +
                                   notSaved(c.NotSaved)}));
        expectKept(kept, c.Kept);
        EXPECT_EQ(module->Connects, c.Connects);
        EXPECT_EQ(module->Sends, c.Sends);
        // dump(1) is new exactly when ID 1 is not among the kept devices.
        EXPECT_EQ(readBytes(dump(1)).endsWith("R1108,1108,10000\r\n"), c.Kept.front() != 1); // the new dump
        // Restores the original values, for the same reason as in the full-disk test.
        for (int id : Ids)
            for (int reg : Registers)
                Chain.setHolding(id, reg, static_cast<std::uint16_t>(10 * id + reg % 7));
    }
}

TEST_F(FileFailures, DumpOverTcpToALoopbackPortNobodyListensOnTriesNoOtherDevice) {
    const std::vector<QByteArray> kept = earlierDumps();
    LoopbackPeer gone;
    gone.stopListening();
    // A real POSIX socket backend to a loopback port with no listener, so the refusal comes from
    // the system.
    Form->Bus.Client.setBackend(makePosixSocketBackend());
    Form->Bus.TransportMode = TransportTcp;
    Form->Bus.TcpHost = QStringLiteral("127.0.0.1");
    Form->Bus.TcpPort = QString::number(gone.port());
    run(C::SaveGridSettings);

    EXPECT_EQ(text(Dialogs.Messages),
              text(QStringList{"COMM Error - 127.0.0.1:" + Form->Bus.TcpPort + ": " +
                               SystemReason(ECONNREFUSED) + ". " + notSaved("ID 1, ID 2, ID 3")}));
    expectKept(kept, Ids);
    // The failed connection is counted once, not once per device.
    EXPECT_EQ(Form->Bus.NoConnectionCount, 1);
}

TEST_F(FileFailures, WithoutADeviceNothingIsSavedOrWrittenAndNeitherSaysDone) {
    const std::vector<QByteArray> kept = earlierDumps();
    const QString setting = Program.filePath(QStringLiteral("setting.csv"));
    writeBytes(setting, "Grid,33577,77\r\n");
    // An empty device list, so neither command has a device to address.
    Form->DeviceList = DeviceList();
    Chain.log().clear();
    run(C::SaveGridSettings);
    // Queued as the path the apply command's file dialog returns.
    Dialogs.Paths.push_back(setting);
    run(C::ApplyGridSettings);
    EXPECT_EQ(text(Dialogs.Messages), text(QStringList{"No device in the list: nothing saved",
                                                       "No device in the list: nothing written"}));
    expectKept(kept, Ids);
    EXPECT_TRUE(seenRequests(Chain).empty());
}

QByteArray utf16(const QString &text, bool bom) {
    // Little-endian UTF-16 with an optional FF FE mark; for example "G" (0x47) becomes bytes 47
    // 00.
    QByteArray bytes = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

class SettingFileInputs : public FileFailures {
protected:
    // Clears earlier messages and the chain log, so both describe only this apply; messages are
    // joined with " | ".
    QString apply(const QString &path) {
        Dialogs.Messages.clear();
        Chain.log().clear();
        Dialogs.Paths.push_back(path);
        run(C::ApplyGridSettings);
        return Dialogs.Messages.join(QStringLiteral(" | "));
    }
    // The writes the devices saw, as "ID:register:=value".
    QStringList writes() const {
        QStringList out;
        for (const SeenRequest &r : seenRequests(Chain))
            if (r.Function == 6)
                out << QStringLiteral("%1:%2:=%3").arg(r.Slave).arg(r.Register).arg(r.Value);
        return out;
    }
    QString file(const char *name) const { return Program.filePath(QLatin1String(name)); }
};

TEST_F(SettingFileInputs, EachInputGivesItsMessageAndOnlyTheWritesItNames) {
    const QString path = file("setting.csv");
    const QString tenMb = file("ten.csv");
    {
        QByteArray big;
        const QByteArray comment = "A comment line that names no register at all, padded to some length\r\n";
        // At least 10 MiB of comment lines, with the one applicable line at the very end, so the
        // file must be read to its end.
        while (big.size() < 10 * MiB)
            big += comment;
        writeBytes(tenMb, big + "Last,33577,77\r\n");
        QFile huge(file("huge.csv"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // 100 MiB, above the 16 MiB limit the expected message names.
        ASSERT_TRUE(huge.resize(100 * MiB));
    }
    ASSERT_TRUE(QDir().mkpath(file("folder.csv")));
    // A link whose target does not exist, which gives ENOENT.
    ASSERT_TRUE(QFile::link(file("nowhere.csv"), file("dangling.csv")));
    const QStringList fiftySevens{"1:33577:=77", "2:33577:=77", "3:33577:=77"};
    struct Case {
        const char *What;
        QByteArray Bytes; // written to setting.csv unless Path is given
        QString Path;
        QString Message;
        QStringList Writes;
    } cases[] = {
        {"UTF-16 with its mark",
         utf16("Grid,33577,77\r\nFreq,1072,5\r\n", true),
         {},
         "Done",
         fiftySevens + QStringList{"1:1072:=5", "2:1072:=5", "3:1072:=5"}},
        {"UTF-16 without a mark",
         utf16("Grid,33577,77\r\n", false),
         {},
         "Unable to read " + path + ": NUL byte in line 1",
         {}},
        {"UTF-8 with its mark", "\xEF\xBB\xBFGrid,33577,x\r\n", {}, IllegalValueMessage("Grid", path), {}},
        {"NUL in a value",
         QByteArray("Freq,1072,5\r\nA,33577,1\0009\r\n", 25),
         {},
         "Unable to read " + path + ": NUL byte in line 2",
         {}},
        {"CR-only line ends",
         "Grid,33577,77\rFreq,1072,5\r",
         {},
         "Done",
         fiftySevens + QStringList{"1:1072:=5", "2:1072:=5", "3:1072:=5"}},
        {"a link to nothing",
         {},
         file("dangling.csv"),
         "Unable to read " + file("dangling.csv") + ": " + SystemReason(ENOENT),
         {}},
        {"a folder",
         {},
         file("folder.csv"),
         "Unable to read " + file("folder.csv") + ": " + SystemReason(EISDIR),
         {}},
        {"semicolons",
         "Grid;33577;77\r\nFreq;1072;5\r\n",
         {},
         "No applicable line in " + path + ": nothing written",
         {}},
        {"truncated after the register",
         "Model,Text,Note\r\nGrid,33577",
         {},
         "No applicable line in " + path + ": nothing written",
         {}},
        {"100 MB",
         {},
         file("huge.csv"),
         "Unable to read " + file("huge.csv") + ": larger than its limit of 16 MiB",
         {}},
        {"10 MB with one good last line", {}, tenMb, "Done", fiftySevens},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from 40 and 600, values that differ from the file's 77 and 5, so every
        // write shows.
        for (int id : Ids) {
            Chain.setHolding(id, 33577, 40);
            Chain.setHolding(id, 1072, 600);
        }
        // The bytes are written only when no Path is given.
        if (c.Path.isEmpty())
            writeBytes(path, c.Bytes);
        EXPECT_EQ(apply(c.Path.isEmpty() ? path : c.Path), c.Message);
        EXPECT_EQ(writes(), c.Writes);
    }
}

TEST_F(SettingFileInputs, ReadBackLostByTheLineIsCommErrorAndARefusalIsIllegal) {
    const QString path = file("setting.csv");
    writeBytes(path, "Model,Text,Note\r\nGrid,33577,77\r\nFreq,1072,5\r\n");
    struct Case {
        sim::FaultKind Kind;
        int Value;
        QString Message;
    } cases[] = {
        {sim::FaultKind::NoReply, 0, "COMM Error - ID 2, line 2"},
        {sim::FaultKind::BadCrc, 0, "COMM Error - ID 2, line 2"},
        {sim::FaultKind::ExceptionReply, 2, IllegalValueMessage("Grid", path)},
        {sim::FaultKind::ClippedWrite, 50, IllegalValueMessage("Grid", path)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(sim::faultKindName(c.Kind));
        for (int id : Ids)
            Chain.setHolding(id, 33577, 40);
        // Clears the previous case's fault, so only this case's fault is active.
        Chain.clearFaults();
        // ClippedWrite acts on the write (function 6); the other kinds act on the read-back
        // (function 3).
        const int function = c.Kind == sim::FaultKind::ClippedWrite ? 6 : 3;
        Chain.addFault({c.Kind, 2, -1, c.Value, 0, 33577, function});
        EXPECT_EQ(apply(path), c.Message);
        // Device 1 took the line; the run stopped at device 2.
        EXPECT_EQ(Chain.holding(1, 33577), 77);
        EXPECT_EQ(Chain.holding(3, 33577), 40);
        EXPECT_FALSE(writes().join(u' ').contains(QStringLiteral(":1072:=")));
    }
}

} // namespace
} // namespace hvn::test
