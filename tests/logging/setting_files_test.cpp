// The register dump (420) and the setting-file apply (421) over a pseudo-terminal against simulated
// devices at different speeds: what the files hold, what the devices were sent, the messages shown.
#include "link/command_codes.h"
#include "logging/setting_file.h"
#include "panels/value_label.h"
#include "tests/logging/logging_fixture.h"

#include <QLabel>

namespace hvn::test {
namespace {

namespace C = PendingCommandCode;

// The register list placed as profile/ConfigModel.csv. The expected dump shows how each line is
// treated: the unquoted "Grid Voltage" splits at its space into two fields, the blank line is
// dropped, and "OneField" is padded to three fields.
const QByteArray RegisterList = "Model,Text,Note\r\n"
                                "\"Grid Voltage\",33577,V\r\n"
                                "Grid Voltage,1072,V\r\n"
                                "Freq,1072,Hz\r\n"
                                "Mask,48173,bits\r\n"
                                "Top,65536,last\r\n"
                                "\r\n"
                                "Gone,1200,none\r\n"
                                "OneField\r\n";

class SettingFiles : public PtyWindow {
protected:
    void SetUp() override {
        start({{1, 3}, {2, 2}, {3, 1}});
        for (int id : {1, 2, 3}) {
            // Each device's values are derived from its id. Device 3 dumps 43, 3 and 21, and
            // device 1 starts the apply tests with 41 at 33577.
            Chain.setHolding(id, 33577, static_cast<std::uint16_t>(40 + id));
            Chain.setHolding(id, 1072, 600);
            Chain.setHolding(id, 48173, static_cast<std::uint16_t>(id));
            Chain.setHolding(id, 65536, static_cast<std::uint16_t>(7 * id));
        }
        writeBytes(programFile("profile/ConfigModel.csv"), RegisterList);
    }

    // Every call writes the same setting.csv, so each call replaces the file the previous case
    // wrote.
    QString settingFile(const QByteArray &bytes) {
        const QString path = programFile("setting.csv");
        writeBytes(path, bytes);
        return path;
    }

    // The path is queued as the file dialog's answer before the command runs.
    // CancelledDialogSendsNothing queues no path and so exercises the cancelled dialog.
    void apply(const QString &path) {
        Dialogs.Paths.push_back(path);
        run(C::ApplyGridSettings);
    }
};

TEST_F(SettingFiles, DumpOfEveryDeviceAtItsOwnSpeedRestoresTheSelection) {
    Form->Bus.CurrentSlaveId = 2;
    run(C::SaveGridSettings);

    // Register 1200 is not mapped: exception 2, "Error", and one message for each device that names it.
    const QStringList expected{"ID 1: Error-Read Address(1200)", "ID 2: Error-Read Address(1200)",
                               "ID 3: Error-Read Address(1200)",
                               "Done - dumps in " + programFile("ConfigLog")};
    EXPECT_EQ(Dialogs.Messages, expected);
    // Device 3's values traced from SetUp: 40+3=43, 600, 3 and 7*3=21. The unmapped register 1200
    // is written as Error, and no blank line is carried into the dump.
    EXPECT_EQ(readBytes(programFile("ConfigLog/Config_ID3.csv")), QByteArray("Model,Text,Note\r\n"
                                                                             "\"Grid Voltage\",33577,43\r\n"
                                                                             "Grid,Voltage,1072\r\n"
                                                                             "Freq,1072,600\r\n"
                                                                             "Mask,48173,3\r\n"
                                                                             "Top,65536,21\r\n"
                                                                             "Gone,1200,Error\r\n"
                                                                             "OneField,,\r\n"));
    EXPECT_EQ(Form->Bus.CurrentSlaveId, 2);
    EXPECT_EQ(Form->Bus.Port.BaudRate, 19200);
    EXPECT_EQ(GetValueColour(Form->Label_GridSetLog), ValueColour::Green);
}

TEST_F(SettingFiles, DumpOfOneDeviceAppliedToAnotherMakesItsListedRegistersEqual) {
    // With 1200 given a value on both devices, the dump reports no read error and 1200 is one of
    // the registers compared at the end.
    Chain.setHolding(1, 1200, 5);
    Chain.setHolding(2, 1200, 6);
    listDevices({{1, 3}});
    run(C::SaveGridSettings);
    ASSERT_EQ(Dialogs.Messages, QStringList{"Done - dumps in " + programFile("ConfigLog")});
    Dialogs.Messages.clear();

    listDevices({{2, 2}});
    // Device 1's dump is applied to device 2 only, since only device 2 is listed now.
    apply(programFile("ConfigLog/Config_ID1.csv"));

    EXPECT_EQ(Dialogs.Messages, QStringList{"Done"});
    for (int reg : {33577, 1072, 48173, 65536, 1200})
        EXPECT_EQ(Chain.holding(2, reg), Chain.holding(1, reg)) << reg;
}

// Holds one setting line and the state of register 33577 on device 1 before and after applying it.
// Functions lists the request function codes the device saw, in order: 3 is a read and 6 is a
// single-register write.
struct SequenceCase {
    const char *Line;
    std::uint16_t Held;
    bool BitCommand;
    int ClipAt; // 0: no clipping
    std::vector<int> Functions;
    std::uint16_t HeldAfter;
    bool Illegal;
};

TEST_F(SettingFiles, EachLineIsReadComparedWrittenAndVerifiedAfter100ms) {
    // A matching value gives two reads and no write. "-1" is stored as 0xFFFF. With the register
    // marked as a bit command, bx8004 on 0x0001 gives 0x0005, and bx0004 on 0x0005 gives 0x0001.
    // When a write is clipped at 100, the verify read shows 100, not 500, and the line is reported
    // as illegal. A line with two fields, register 0, or an unquoted name with a space sends
    // nothing.
    const SequenceCase cases[] = {
        {"Name,33577,50", 50, false, 0, {3, 3}, 50, false},
        {"Name,33577,50", 40, false, 0, {3, 6, 3}, 50, false},
        {"Name,33577,-1", 0, false, 0, {3, 6, 3}, 0xFFFF, false},
        {"Name,33577,bx8004", 0x0004, true, 0, {3, 3}, 0x0004, false},
        {"Name,33577,bx8004", 0x0001, true, 0, {3, 6, 3}, 0x0005, false},
        {"Name,33577,bx0004", 0x0005, true, 0, {3, 6, 3}, 0x0001, false},
        {"Name,33577,b0", 0x0000, true, 0, {3, 6, 3, 3}, 0x0000, true},
        {"Name,33577,500", 40, false, 100, {3, 6, 3, 3}, 100, true},
        {"Name,33577", 40, false, 0, {}, 40, false},
        {"Name,0,50", 40, false, 0, {}, 40, false},
        {"Grid voltage,33577,50", 40, false, 0, {}, 40, false},
    };
    listDevices({{1, 3}});
    for (const SequenceCase &c : cases) {
        SCOPED_TRACE(c.Line);
        Chain.clearFaults();
        // Only device 1 is listed, so each case resets and sets up the bit-command set of device 0
        // in the chain.
        Chain.withDevice(0, [&](sim::SimDevice &d) {
            d.BitCommands.clear();
            if (c.BitCommand)
                d.BitCommands.insert(33577);
            return 0;
        });
        Chain.setHolding(1, 33577, c.Held);
        if (c.ClipAt > 0)
            Chain.addFault({sim::FaultKind::ClippedWrite, 1, -1, c.ClipAt, 0, 33577, 6});
        Chain.log().clear();
        Dialogs.Messages.clear();
        const QString path = settingFile(QByteArray(c.Line) + "\r\n");
        apply(path);

        std::vector<int> functions;
        const auto seen = seenRequests(Chain);
        for (const SeenRequest &r : seen)
            functions.push_back(r.Function);
        EXPECT_EQ(functions, c.Functions);
        if (seen.size() >= 3) {
            // Requests 1 and 2 are the write and the verify read, which must be at least 100 ms
            // apart.
            EXPECT_GE(seen[2].Ms - seen[1].Ms, 100);
        }
        EXPECT_EQ(Chain.holding(1, 33577), c.HeldAfter);
        // A line that is skipped leaves nothing to apply.
        const QString expected = c.Illegal             ? IllegalValueMessage(QStringLiteral("Name"), path)
                                 : c.Functions.empty() ? "No applicable line in " + path + ": nothing written"
                                                       : QStringLiteral("Done");
        EXPECT_EQ(Dialogs.Messages, QStringList{expected});
    }
}

TEST_F(SettingFiles, BadFilesAreRefusedWholeBeforeAnyWrite) {
    // Cut at 255 characters, its tail would be the line Grid,33577,99.
    const QByteArray heading = "Title of the file " + QByteArray(255 - 18, 'x') + "Grid,33577,99";
    struct BadFile {
        QByteArray Bytes;
        const char *Refused; // nullptr: no line refused
    } files[] = {
        {"Freq,1072,601\r\nName,33577,Error\r\n", "Name"},  {"Freq,1072,601\r\nName,33577,\r\n", "Name"},
        {"Freq,1072,601\r\nName,33577,50Hz\r\n", "Name"},   {"Freq,1072,601\r\nName,33577,65537\r\n", "Name"},
        {"Freq,1072,601\r\nName,33577,-32769\r\n", "Name"}, {heading + "\r\n", nullptr},
    };
    // 255 heading characters, 13 for the trailing line and 2 for CRLF.
    ASSERT_EQ(files[5].Bytes.size(), 255 + 13 + 2);
    for (const BadFile &f : files) {
        SCOPED_TRACE(f.Bytes.left(60).toStdString());
        Chain.log().clear();
        Dialogs.Messages.clear();
        const QString path = settingFile(f.Bytes);
        apply(path);
        EXPECT_EQ(writesSeen(Chain), 0);
        const QString expected = f.Refused ? IllegalValueMessage(QString::fromLatin1(f.Refused), path)
                                           : "No applicable line in " + path + ": nothing written";
        EXPECT_EQ(Dialogs.Messages, QStringList{expected});
    }
    EXPECT_EQ(Chain.holding(1, 1072), 600);
}

TEST_F(SettingFiles, ApplyStopsAtTheDeviceThatRefusesAndReportsALostLine) {
    Chain.addFault({sim::FaultKind::RefusedWrite, 2, -1, 4, 0, 1072, 6});
    const QString path = settingFile("Freq,1072,601\r\nName,33577,77\r\n");
    Form->Bus.CurrentSlaveId = 3;
    apply(path);
    // The line is applied to device 1 and then refused by device 2, so apply stops there. Device 3
    // keeps 600, and device 1 never receives the second line: 33577 stays at 41 from SetUp.
    EXPECT_EQ(Dialogs.Messages, QStringList{IllegalValueMessage(QStringLiteral("Freq"), path)});
    EXPECT_EQ(Chain.holding(1, 1072), 601);
    EXPECT_EQ(Chain.holding(3, 1072), 600);
    EXPECT_EQ(Chain.holding(1, 33577), 41);
    EXPECT_EQ(Form->Bus.CurrentSlaveId, 3);

    // The port gone mid-apply: a transport failure is said, the selection is restored.
    Dialogs.Messages.clear();
    Chain.clearFaults();
    // Closing the port makes the next apply fail in transport, not at the device.
    Form->Bus.Port.Close();
    apply(path);
    EXPECT_EQ(Dialogs.Messages, QStringList{"COMM Error"});
    EXPECT_EQ(Form->Bus.CurrentSlaveId, 3);
}

TEST_F(SettingFiles, CancelledDialogSendsNothing) {
    Chain.log().clear();
    run(C::ApplyGridSettings);
    EXPECT_TRUE(seenRequests(Chain).empty());
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

} // namespace
} // namespace hvn::test
