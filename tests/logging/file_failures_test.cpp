// The register dump and the setting-file apply when the disk fills, the file cannot be written, the line
// is lost or the input is hostile: earlier dumps stay, refused files write nothing, no failure says "Done".
#include "link/command_codes.h"
#include "logging/setting_file.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "tests/logging/logging_fixture.h"
#include "tests/support/filling_disk.h"
#include "tests/support/sim_serial_link.h"

#include <QTextStream>
#include <sys/file.h>

namespace hvn::test {
namespace {

namespace C = PendingCommandCode;

// Twelve registers, so that a silent device runs out of tries before the end of the list.
// Messages compared as one text, so a failure shows them.
std::string text(const QStringList &messages) {
    return messages.join(QStringLiteral("\n")).toStdString();
}

const int Registers[] = {33577, 1072, 48173, 1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108};

class FileFailures : public ::testing::Test {
protected:
    void SetUp() override {
        for (int id : Ids) {
            Chain.addDevice(sim::SimDevice(id, 3));
            for (int reg : Registers)
                Chain.setHolding(id, reg, static_cast<std::uint16_t>(10 * id + reg % 7));
        }
        Form = std::make_unique<TForm_Main>(Program.path());
        Form->Bus.Port.Backend = Link.Serial;
        ASSERT_EQ(Form->Bus.OpenSerial(QStringLiteral("sim")), 0);
        Form->Bus.SetBaudCode(3);
        Form->Bus.CurrentSlaveId = 1;
        Form->DeviceList = DeviceList();
        for (int id : Ids) {
            Form->Bus.FoundIds[static_cast<std::size_t>(id)] = id;
            Form->Bus.BaudCodeById[static_cast<std::size_t>(id)] = 3;
            const auto k = static_cast<std::size_t>(Form->DeviceList.Count++);
            Form->DeviceList.Ids[k] = id;
            Form->DeviceList.BaudCodes[k] = 3;
        }
        QByteArray list = "Model,Text,Note\r\n";
        for (int reg : Registers)
            list += "R" + QByteArray::number(reg) + "," + QByteArray::number(reg) + ",note\r\n";
        writeBytes(Program.filePath(QStringLiteral("profile/ConfigModel.csv")), list);
        const auto answer = Link.Serial->OnWrite;
        // The port fails from the write after DropAfter writes on.
        Link.Serial->OnWrite = [this, answer](ScriptedSerial &port, const QByteArray &bytes) {
            answer(port, bytes);
            if (++Writes == DropAfter)
                port.FailWrite = true;
        };
    }

    int run(int code) {
        Form->Bus.PendingCommand.Command = code;
        return Form->RunPendingCommand();
    }
    QString folder() const { return Program.filePath(QStringLiteral("ConfigLog")); }
    QString dump(int id) const { return folder() + "/Config_ID" + QString::number(id) + ".csv"; }
    QString done() const { return "Done - dumps in " + Program.path() + "/ConfigLog"; }
    QString notSaved(const QString &ids) const {
        return "Not saved: " + ids + " (their earlier dumps are kept in " + folder() + ")";
    }
    QString lost(int id, const QString &cause) const {
        return "Error - ID " + QString::number(id) + ": " + cause + " (the earlier dump is kept)";
    }
    // Dumps every device once, then changes every value, so a later dump would differ.
    std::vector<QByteArray> earlierDumps() {
        run(C::SaveGridSettings);
        EXPECT_EQ(text(Dialogs.Messages), text(QStringList{done()}));
        Dialogs.Messages.clear();
        std::vector<QByteArray> kept;
        for (int id : Ids) {
            kept.push_back(readBytes(dump(id)));
            for (int reg : Registers)
                Chain.setHolding(id, reg, 10000);
        }
        return kept;
    }
    void expectKept(const std::vector<QByteArray> &kept, const std::vector<int> &ids) {
        for (int id : ids)
            EXPECT_EQ(readBytes(dump(id)), kept[static_cast<std::size_t>(id - 1)]) << "ID " << id;
        EXPECT_EQ(QDir(folder()).entryList({"*.part"}, QDir::Files), QStringList());
    }

    const std::vector<int> Ids{1, 2, 3};
    QTemporaryDir Program;
    ScriptedDialogs Dialogs;
    ScopedDialogs UseDialogs{Dialogs};
    VirtualClock Clock;
    ScopedClock UseClock{Clock};
    sim::SimChain Chain;
    SimSerialLink Link{Chain};
    std::unique_ptr<TForm_Main> Form;
    int Writes = 0;
    int DropAfter = -1;
};

TEST_F(FileFailures, DumpOnAFullDiskKeepsEveryEarlierDumpAndNamesEachDevice) {
    for (FillingDisk::Kind kind : {FillingDisk::Kind::Tmpfs, FillingDisk::Kind::WriteSeam}) {
        FillingDisk disk(kind, folder());
        if (!disk.usable())
            continue;
        SCOPED_TRACE(disk.name());
        Dialogs.Messages.clear();
        const std::vector<QByteArray> kept = earlierDumps();
        // Room for part of a dump: the last numbers would be cut.
        disk.fill(kept[0].size() - 3);
        run(C::SaveGridSettings);
        QStringList expected;
        for (int id : Ids)
            expected << lost(id, "Unable to write to " + dump(id) + ".part: " + SystemReason(ENOSPC));
        expected << notSaved("ID 1, ID 2, ID 3");
        EXPECT_EQ(text(Dialogs.Messages), text(expected));
        expectKept(kept, Ids);

        disk.free();
        Dialogs.Messages.clear();
        run(C::SaveGridSettings);
        EXPECT_EQ(text(Dialogs.Messages), text(QStringList{done()}));
        EXPECT_TRUE(readBytes(dump(2)).endsWith("R1108,1108,10000\r\n"));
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
        QString Cause;
        std::function<void()> Mend;
    };
    int holder = -1;
    const Case cases[] = {
        {"a folder where the dump goes",
         [&] {
             QFile::remove(dump(2));
             QDir().mkpath(dump(2));
         },
         "Unable to write to " + dump(2) + ": " + SystemReason(EISDIR),
         [&] {
             QDir().rmdir(dump(2));
             writeBytes(dump(2), kept[1]);
         }},
        {"a folder where the temporary file goes", [&] { QDir().mkpath(dump(2) + ".part"); },
         "Unable to write to " + dump(2) + ".part: " + SystemReason(EISDIR),
         [&] { QDir().rmdir(dump(2) + ".part"); }},
        {"the dump held open and locked by another program",
         [&] {
             holder = ::open(QFile::encodeName(dump(2)).constData(), O_RDONLY);
             ::flock(holder, LOCK_EX);
         },
         "Please Close Config File", [&] { ::close(holder); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Dialogs.Messages.clear();
        c.Spoil();
        run(C::SaveGridSettings);
        EXPECT_EQ(text(Dialogs.Messages), text((QStringList{lost(2, c.Cause), notSaved("ID 2")})));
        c.Mend();
        expectKept(kept, {2});
        EXPECT_TRUE(readBytes(dump(1)).endsWith("R1108,1108,10000\r\n"));
        EXPECT_TRUE(readBytes(dump(3)).endsWith("R1108,1108,10000\r\n"));
    }
}

TEST_F(FileFailures, DumpAbandonedWhenTheLineIsLostButAnExceptionOnlyMarksItsRegister) {
    const std::vector<QByteArray> kept = earlierDumps();
    // Device 2 answers nothing (a pulled cable); device 3 refuses two registers.
    Chain.addFault({sim::FaultKind::NoReply, 2, -1, 0, 0, 0, 0});
    Chain.addFault({sim::FaultKind::ExceptionReply, 3, -1, 2, 0, 1072, 3});
    Chain.addFault({sim::FaultKind::ExceptionReply, 3, -1, 2, 0, 1105, 3});
    Chain.log().clear();
    run(C::SaveGridSettings);
    EXPECT_EQ(text(Dialogs.Messages),
              text((QStringList{lost(2, "No reply to 10 reads in a row") +
                                    "; Error-Read Address(33577, 1072, "
                                    "48173, 1100, 1101, 1102, 1103, 1104, 1105)",
                                "ID 3: Error-Read Address(1072, 1105)", notSaved("ID 2")})));
    expectKept(kept, {2});
    const QByteArray three = readBytes(dump(3));
    EXPECT_TRUE(three.contains("R1072,1072,Error\r\nR48173,48173,10000\r\n"));
    EXPECT_TRUE(three.contains("R1105,1105,Error\r\n"));
    int readsOfTwo = 0;
    for (const SeenRequest &r : seenRequests(Chain))
        readsOfTwo += r.Slave == 2 ? 1 : 0;
    EXPECT_EQ(readsOfTwo, 10);

    // The port fails during device 1's dump: every device fails with it, no dump is replaced.
    Chain.clearFaults();
    Dialogs.Messages.clear();
    const std::vector<QByteArray> now{readBytes(dump(1)), readBytes(dump(2)), readBytes(dump(3))};
    DropAfter = Writes + 5;
    run(C::SaveGridSettings);
    EXPECT_EQ(text(Dialogs.Messages),
              text((QStringList{lost(1, "COMM Error"), lost(2, "COMM Error"), lost(3, "COMM Error"),
                                notSaved("ID 1, ID 2, ID 3")})));
    expectKept(now, Ids);
}

QByteArray utf16(const QString &text, bool bom) {
    QByteArray bytes = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

class SettingFileInputs : public FileFailures {
protected:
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
        while (big.size() < 10 * MiB)
            big += comment;
        writeBytes(tenMb, big + "Last,33577,77\r\n");
        QFile huge(file("huge.csv"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(100 * MiB));
    }
    ASSERT_TRUE(QDir().mkpath(file("folder.csv")));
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
        for (int id : Ids) {
            Chain.setHolding(id, 33577, 40);
            Chain.setHolding(id, 1072, 600);
        }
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
        Chain.clearFaults();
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
