/*
 * Test scaffolding for the logging tests. seenRequests turns the chain's received 8-byte frames
 * into SeenRequest records, and writesSeen counts the single-register writes among them. PtyWindow
 * starts a SimServer with a serial link in the temporary program folder and opens the form on that
 * path. ScriptedLineWindow puts the SimSerialLink backend under the form, fills the device list
 * and wraps the port's write handler so the port starts failing at a chosen write. VirtualLine
 * builds on it with device 1 and a quarter log, and sets the virtual wall time.
 */
#pragma once
// A window whose line is a pseudo-terminal served by a simulated chain in this process, or a scripted
// port on virtual time, with scripted dialogs; and the Modbus requests the chain saw.
#include "mainwindow/form_main.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/quarter_log.h"
#include "sim/sim_chain.h"
#include "sim/sim_server.h"
#include "tests/support/sim_serial_link.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace hvn::test {

// One Modbus request as the chain received it (register numbers from 1).
struct SeenRequest {
    int Slave = 0;
    int Function = 0;
    int Register = 0;
    // For function 6 this is the value written; for function 3 it is the register count.
    int Value = 0;
    std::int64_t Ms = 0;
};

inline std::vector<SeenRequest> seenRequests(const sim::SimChain &chain) {
    std::vector<SeenRequest> out;
    for (const sim::LogEntry &e : chain.log().entries()) {
        // Only received frames exactly 8 bytes long with no text are kept: address, function, two
        // register bytes, two value bytes and two CRC bytes.
        if (e.Dir != sim::Direction::Rx || e.Bytes.size() != 8 || !e.Text.empty())
            continue;
        const auto &b = e.Bytes;
        // The wire register is zero-based, so 1 is added. For example, bytes 0x83 0x28 give 33576
        // and are stored as 33577.
        out.push_back({b[0], b[1], ((b[2] << 8) | b[3]) + 1, (b[4] << 8) | b[5], e.Ms});
    }
    return out;
}

inline int writesSeen(const sim::SimChain &chain) {
    int n = 0;
    for (const SeenRequest &r : seenRequests(chain))
        n += r.Function == 6 ? 1 : 0;
    return n;
}

inline QByteArray readBytes(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing dump compares equal to an empty
    // QByteArray.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes) {
    // Creates the parent folder first, so a path in a new folder such as profile/ can be written
    // directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_TRUE in a void helper only returns from the helper; the calling test keeps running.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class PtyWindow : public ::testing::Test {
protected:
    // Devices (ID, baud code) are added before start.
    void start(const std::vector<std::pair<int, int>> &devices) {
        for (const auto &[id, baud] : devices)
            Chain.addDevice(sim::SimDevice(id, baud));
        sim::ServerOptions options;
        options.Serial = true;
        // The serial link is created inside the temporary program folder, so it is removed with
        // that folder.
        options.SerialLink = QDir(Program.path()).filePath(QStringLiteral("ttyHVN0")).toStdString();
        std::string error;
        ASSERT_TRUE(Server.start(options, error)) << error;
        Form = std::make_unique<TForm_Main>(Program.path());
        ASSERT_EQ(Form->Bus.OpenSerial(QString::fromStdString(Server.serialPath())), 0);
        for (const auto &[id, baud] : devices) {
            // FoundIds and BaudCodeById are indexed by the device ID itself, not by its place in
            // the list.
            Form->Bus.FoundIds[static_cast<std::size_t>(id)] = id;
            Form->Bus.BaudCodeById[static_cast<std::size_t>(id)] = baud;
        }
        listDevices(devices);
        // The first listed device is selected, so devices must not be empty.
        Form->Bus.CurrentSlaveId = static_cast<std::uint8_t>(devices.front().first);
        Form->Bus.SetBaudCode(devices.front().second);
    }

    void listDevices(const std::vector<std::pair<int, int>> &devices) {
        Form->DeviceList = DeviceList();
        for (const auto &[id, baud] : devices) {
            const auto k = static_cast<std::size_t>(Form->DeviceList.Count++);
            Form->DeviceList.Ids[k] = id;
            Form->DeviceList.BaudCodes[k] = baud;
        }
    }

    int run(int code) {
        Form->Bus.PendingCommand.Command = code;
        return Form->RunPendingCommand();
    }

    QString programFile(const QString &relative) const { return QDir(Program.path()).filePath(relative); }

    void TearDown() override { Server.stop(); }

    QTemporaryDir Program;
    ScriptedDialogs Dialogs;
    ScopedDialogs UseDialogs{Dialogs};
    sim::SimChain Chain;
    sim::SimServer Server{Chain};
    std::unique_ptr<TForm_Main> Form;
};

// A window on a scripted port at virtual time answered by Chain, devices at 38400 baud, ID 1 selected.
// The port fails from the write after DropAfter writes on.
class ScriptedLineWindow : public ::testing::Test {
protected:
    // The devices are in Chain; listed go into the device list, in that order.
    void openLine(const std::vector<int> &listed) {
        Form = std::make_unique<TForm_Main>(Program.path());
        Form->Bus.Port.Backend = Link.Serial;
        ASSERT_EQ(Form->Bus.OpenSerial(QStringLiteral("sim")), 0);
        Form->Bus.SetBaudCode(3);
        Form->Bus.CurrentSlaveId = 1;
        Form->DeviceList = DeviceList();
        for (int id : listed) {
            Form->Bus.FoundIds[static_cast<std::size_t>(id)] = id;
            Form->Bus.BaudCodeById[static_cast<std::size_t>(id)] = 3;
            const auto k = static_cast<std::size_t>(Form->DeviceList.Count++);
            Form->DeviceList.Ids[k] = id;
            Form->DeviceList.BaudCodes[k] = 3;
        }
        // Wraps the chain's answering handler. The write is answered first and counted second, so
        // the DropAfter-th write still gets its reply and only the writes after it fail. With
        // DropAfter at -1 the count never matches.
        const auto answer = Link.Serial->OnWrite;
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

    QTemporaryDir Program;
    ScriptedDialogs Dialogs;
    ScopedDialogs UseDialogs{Dialogs};
    VirtualClock Clock;
    ScopedClock UseClock{Clock};
    sim::SimChain Chain;
    SimSerialLink Link{Chain};
    std::unique_ptr<TForm_Main> Form;
    // Counts every write since openLine, across runs; tests set DropAfter relative to this.
    int Writes = 0;
    int DropAfter = -1;
};

constexpr std::time_t March7Utc = 1709769600; // 2024-03-07 00:00:00 UTC

// Device 1, listed, with a quarter-hour log; a monitor mode chosen.
class VirtualLine : public ScriptedLineWindow {
protected:
    void SetUp() override {
        sim::SimDevice d(1, 3);
        sim::addQuarterLog(d);
        Chain.addDevice(d);
        openLine({1});
        // Blocks the combo box's signals while the item is added and selected, so no form slot
        // reacts during setup.
        const QSignalBlocker block(Form->Combo_SelectMode);
        Form->Combo_SelectMode->addItem(QStringLiteral("Standard"));
        Form->Combo_SelectMode->setCurrentIndex(0);
        // One hour past March7Utc, so an export dated today is named with 0307, as
        // quarterFile("0307") expects.
        Clock.setWallTime(March7Utc + 3600);
    }

    QString quarterFile(const char *mmdd) const {
        return Program.filePath(QStringLiteral("DataLog/Quarter Log ID1_") + QLatin1String(mmdd) + ".csv");
    }
};

} // namespace hvn::test
