// A close of the main window asked, as the window system asks it, while a command of the runner or the
// device tree's ID scan holds the line: the window stays until the operation has ended and its closing
// message was answered, the operation sends what it sends without the close, then the window closes once
// and the profile keeps the device list the operation left whole.
#include "link/command_codes.h"
#include "mainwindow/form_main.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/inifile.h"
#include "sim/sequence_registers.h"
#include "sim/sim_chain.h"
#include "tests/support/config_root.h"
#include "tests/support/sim_serial_link.h"
#include "tests/support/user_click.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace hvn {
namespace {

namespace C = PendingCommandCode;

struct Device {
    int Id;
    int BaudCode;
};

// The chain as the profile's last scan found it; a device added since answers at ID 8.
const Device Devices[] = {{1, 3}, {2, 2}, {3, 3}, {4, 3}, {5, 1}, {6, 3}};
const Device AddedSinceTheLastScan{8, 3};
constexpr int ProfileIds = 8;

// Messages as a modal box shows them: the window's events run while the box waits for its answer, and the
// user may close the window then.
class BoxesOverTheWindow : public ScriptedDialogs {
public:
    explicit BoxesOverTheWindow(const QWidget &window) : Window(window) {}
    void message(const QString &text, const QString &title) override {
        QApplication::processEvents();
        if (WhileShown && text.startsWith(WhileShownText))
            std::exchange(WhileShown, nullptr)();
        QApplication::processEvents();
        ShownOverAClosedWindow += Window.isVisible() ? 0 : 1;
        ScriptedDialogs::message(text, title);
    }
    QString WhileShownText;
    std::function<void()> WhileShown;
    int ShownOverAClosedWindow = 0;

private:
    const QWidget &Window;
};

class HideCount : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        Count += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

// The window shown on the simulated chain with the line kept open (no poll loop), the devices listed from
// the profile.
struct Rig {
    Rig() {
        for (const Device &d : Devices)
            addDevice(d);
        QStringList profile{QStringLiteral("[Search]"), QStringLiteral("StartID=1"),
                            QStringLiteral("EndID=%1").arg(ProfileIds), QStringLiteral("[InvExist]")};
        for (const Device &d : Devices)
            profile << QStringLiteral("ID%1=%2").arg(d.Id).arg(d.BaudCode);
        root.writeProfile(profile);
        form = std::make_unique<TForm_Main>(root.path());
        shown = std::make_unique<BoxesOverTheWindow>(*form);
        useShown = std::make_unique<ScopedDialogs>(*shown);
        form->show();
        form->buildDeferredParts();
        form->Bus.Port.Backend = link.Serial;
        EXPECT_EQ(form->Bus.OpenSerial(QStringLiteral("sim")), 0);
        form->Bus.TransportMode = TransportSerial;
        form->Bus.SetBaudCode(3);
        form->Bus.CurrentSlaveId = 1;
        form->ConnectionOpen = true;
        form->ClosePortButton->setEnabled(true);
        form->KeepPortOpen = 1;
        form->installEventFilter(&hides);
    }
    ~Rig() {
        useShown.reset();
        form.reset();
    }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    void addDevice(const Device &d) {
        sim::SimDevice device(d.Id, d.BaudCode);
        sim::addSequenceRegisters(device);
        chain.addDevice(device);
    }
    void run(const PendingCommandRecord &cmd) {
        form->Bus.PendingCommand = cmd;
        form->RunPendingCommand();
    }
    std::vector<QByteArray> frames() const {
        std::vector<QByteArray> out;
        for (const auto &w : link.Serial->Writes)
            out.push_back(w.bytes);
        return out;
    }
    // [InvExist] ID1 .. ID8 of the saved profile.
    std::string savedList() const {
        const IniFile ini(root.profilePath());
        QStringList list;
        for (int n = 1; n <= ProfileIds; ++n)
            list << ini.readString(QStringLiteral("InvExist"), QStringLiteral("ID%1").arg(n));
        return list.join(QLatin1Char(',')).toStdString();
    }
    std::string messages() const { return shown->Messages.join(QStringLiteral(" | ")).toStdString(); }
    QString file(const QString &relative) const { return root.filePath(relative); }

    sim::SimChain chain;
    test::SimSerialLink link{chain};
    test::TempConfigRoot root;
    std::unique_ptr<TForm_Main> form;
    std::unique_ptr<BoxesOverTheWindow> shown;
    std::unique_ptr<ScopedDialogs> useShown;
    HideCount hides;
};

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

PendingCommandRecord command(int code, int value = 0, int address = 0) {
    PendingCommandRecord cmd;
    cmd.Command = code;
    cmd.Value = static_cast<std::int16_t>(value);
    cmd.Address = address;
    return cmd;
}

const int SettingRegisters[] = {1072, 1073, 33576, 33577, 48173};

void prepareSettingFile(Rig &rig) {
    for (const Device &d : Devices)
        for (int reg : SettingRegisters)
            rig.chain.setHolding(d.Id, reg, 1);
    const QString path = rig.file(QStringLiteral("grid.csv"));
    writeFile(path, "Freq,1072,601\r\nLimit,1073,900\r\nTrip,33576,55\r\nName,33577,77\r\nMask,48173,3\r\n");
    rig.shown->Paths.push_back(path);
}

struct Operation {
    const char *Name;
    std::function<void(Rig &)> Prepare;
    std::function<void(Rig &)> Run;
    // How the message the operation ends with begins; empty when it ends with none.
    QString ClosingMessage;
    bool Scan = false;
};

void PrintTo(const Operation &op, std::ostream *os) {
    *os << op.Name;
}

const Operation Operations[] = {
    {"SettingFile", prepareSettingFile, [](Rig &r) { r.run(command(C::ApplyGridSettings)); },
     QStringLiteral("Done")},
    {"SettingFileWithADeviceFailing",
     [](Rig &r) {
         prepareSettingFile(r);
         r.chain.addFault({sim::FaultKind::NoReply, 4, -1, 0, 0, 33576, 0});
     },
     [](Rig &r) { r.run(command(C::ApplyGridSettings)); }, QStringLiteral("COMM Error - ID 4, line 3")},
    {"RegisterDump",
     [](Rig &r) {
         writeFile(r.file(QStringLiteral("profile/ConfigModel.csv")),
                   "Model,Text,Note\r\nFreq,1072,Hz\r\nName,33577,none\r\n");
         r.chain.addFault({sim::FaultKind::NoReply, 5, -1, 0, 0, 0, 0});
     },
     [](Rig &r) { r.run(command(C::SaveGridSettings)); }, QStringLiteral("Not saved: ID 5")},
    {"MaxPowerBroadcast",
     [](Rig &r) {
         r.chain.addFault({sim::FaultKind::NoReply, 5, -1, 0, 0, 0, 4});
     },
     [](Rig &r) { r.run(command(C::BroadcastMaxPower, 5000, 33595)); },
     QStringLiteral("Error - Read 40988: ID 5")},
    {"GainCalibration",
     [](Rig &r) {
         r.run(command(C::GainSelect, 0));
         r.chain.withDevice(0, [](sim::SimDevice &d) { d.Selectors[800].Pages[48][11] = 2000; });
     },
     [](Rig &r) { r.run(command(C::GainCaliVdcLow, 1000)); }, QStringLiteral("2000")},
    {"IdScanFromTheRunner", [](Rig &r) { r.addDevice(AddedSinceTheLastScan); },
     [](Rig &r) {
         r.form->Bus.ScanFirstId = 1;
         r.form->Bus.ScanLastId = ProfileIds;
         r.run(command(C::ScanIds));
     },
     QString(), true},
    {"IdScanOnTheLineKeptOpen", [](Rig &r) { r.addDevice(AddedSinceTheLastScan); },
     [](Rig &r) { r.form->Btn_ScanIDClick(); }, QString(), true},
};

// ID1 .. ID8 as the profile lists them: the baud code of each device found, 0 for none.
const std::string ListBeforeTheScan = "3,2,3,3,1,3,0,0";
const std::string ListOfTheWholeScan = "3,2,3,3,1,3,0,3";

class CloseDuringOperation : public ::testing::TestWithParam<Operation> {
protected:
    VirtualClock clock;
    ScopedClock useClock{clock};
};

// The moments a close comes: after the first, a middle and the last frame of the operation (at the next
// time the window's events run), and while its closing message is shown.
struct Moment {
    std::size_t AfterFrames = 0; // 0: while the closing message is shown
};

TEST_P(CloseDuringOperation, TheWindowClosesOnceTheOperationHasEndedAndItsMessageWasAnswered) {
    const Operation &op = GetParam();
    std::vector<QByteArray> expectedFrames;
    std::string expectedMessages;
    {
        Rig reference;
        op.Prepare(reference);
        reference.link.Serial->Writes.clear();
        reference.shown->Messages.clear();
        op.Run(reference);
        expectedFrames = reference.frames();
        expectedMessages = reference.messages();
        ASSERT_FALSE(expectedFrames.empty());
        const QStringList &shown = reference.shown->Messages;
        const bool endsAsExpected = op.ClosingMessage.isEmpty()
                                        ? shown.isEmpty()
                                        : !shown.isEmpty() && shown.back().startsWith(op.ClosingMessage);
        ASSERT_TRUE(endsAsExpected) << expectedMessages;
        if (op.Scan) {
            ASSERT_EQ(reference.form->DeviceList.Count, 7);
        }
    }

    std::vector<Moment> moments{{1}, {expectedFrames.size() / 2}, {expectedFrames.size()}};
    if (!op.ClosingMessage.isEmpty())
        moments.push_back({0});
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.AfterFrames == 0 ? std::string("while the closing message is shown")
                                        : "after frame " + std::to_string(m.AfterFrames));
        Rig rig;
        op.Prepare(rig);
        rig.link.Serial->Writes.clear();
        rig.shown->Messages.clear();
        rig.hides.Count = 0;
        bool asked = false;
        bool closedAtOnce = true;
        const auto close = [&] {
            asked = true;
            closedAtOnce = test::UserCloses(rig.form.get());
        };
        if (m.AfterFrames == 0) {
            rig.shown->WhileShownText = op.ClosingMessage;
            rig.shown->WhileShown = close;
        } else {
            clock.setPumpHook([&] {
                QApplication::processEvents();
                if (!asked && rig.link.Serial->Writes.size() >= m.AfterFrames)
                    close();
            });
        }
        op.Run(rig);
        clock.setPumpHook({});
        ASSERT_TRUE(asked);
        EXPECT_FALSE(closedAtOnce) << "the window stays while the operation holds the line";
        EXPECT_TRUE(rig.form->isVisible());
        EXPECT_EQ(rig.frames(), expectedFrames) << "the close changes nothing the operation sends";
        EXPECT_EQ(rig.messages(), expectedMessages);
        EXPECT_EQ(rig.shown->ShownOverAClosedWindow, 0) << "the window stays until the message is answered";

        QApplication::processEvents();
        EXPECT_FALSE(rig.form->isVisible()) << "the operation has ended: the window closes";
        EXPECT_EQ(rig.hides.Count, 1) << "once";
        EXPECT_EQ(rig.savedList(), op.Scan ? ListOfTheWholeScan : ListBeforeTheScan);

        // Shown again, the window is closed by nothing that comes later: a write the runner sends.
        rig.form->show();
        rig.run(command(C::WriteRegister, 0, 797));
        QApplication::processEvents();
        EXPECT_TRUE(rig.form->isVisible()) << "no close is left waiting";
    }
}

INSTANTIATE_TEST_SUITE_P(, CloseDuringOperation, ::testing::ValuesIn(Operations),
                         [](const ::testing::TestParamInfo<Operation> &info) { return info.param.Name; });

// In the running poll loop: the close waits for the command, then the window closes at the next events
// the loop lets run, and the loop ends with the port closed.
TEST(CloseDuringACommandOfTheLoop, EndsTheLoopOnceTheCommandHasEnded) {
    VirtualClock clock;
    ScopedClock useClock{clock};
    Rig rig;
    prepareSettingFile(rig);
    rig.chain.addFault({sim::FaultKind::NoReply, 4, -1, 0, 0, 33576, 0});
    rig.form->KeepPortOpen = 0;
    rig.form->Bus.PendingCommand = command(C::ApplyGridSettings);
    bool asked = false;
    bool closedAtOnce = true;
    clock.setPumpHook([&] {
        QApplication::processEvents();
        if (!asked && rig.form->RunningCommand.Command == C::ApplyGridSettings) {
            asked = true;
            closedAtOnce = test::UserCloses(rig.form.get());
        }
        if (clock.nowMs() > 600000)
            rig.form->StopFlag = 1; // the loop must not outlive the test
    });
    rig.hides.Count = 0;
    EXPECT_EQ(rig.form->PollLoop(), 1);
    clock.setPumpHook({});
    ASSERT_TRUE(asked);
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(rig.messages(), "COMM Error - ID 4, line 3");
    EXPECT_EQ(rig.shown->ShownOverAClosedWindow, 0);
    EXPECT_LT(clock.nowMs(), 600000) << "the close ended the loop";
    EXPECT_FALSE(rig.form->isVisible());
    EXPECT_EQ(rig.hides.Count, 1);
    EXPECT_FALSE(rig.form->Bus.Port.IsOpen());
    EXPECT_EQ(rig.savedList(), ListBeforeTheScan);
}

// A close taken in the pass's last look at the window's events, a setting file queued for the runner right
// after: no operation had begun, so the window closes at once, and the command it would have run unseen
// never starts.
TEST(CloseBeforeAQueuedCommand, ClosesAtOnceAndTheCommandNeverStarts) {
    VirtualClock clock;
    ScopedClock useClock{clock};
    Rig rig;
    prepareSettingFile(rig);
    rig.form->KeepPortOpen = 0;
    rig.form->Bus.PendingCommand = command(C::ApplyGridSettings);
    bool lastItemRan = false;
    rig.form->RegisterPollItem(PollSlot::RPR_OVGR, [&](Modbus &, std::uint8_t stop, std::int32_t) {
        lastItemRan = true;
        return stop == 1 ? 1 : 0;
    });
    bool asked = false;
    bool closedAtOnce = false;
    std::size_t framesAtTheClose = 0;
    clock.setPumpHook([&] {
        QApplication::processEvents();
        if (lastItemRan && !asked) {
            asked = true;
            framesAtTheClose = rig.frames().size();
            closedAtOnce = test::UserCloses(rig.form.get());
        }
        if (clock.nowMs() > 600000)
            rig.form->StopFlag = 1; // the loop must not outlive the test
    });
    rig.hides.Count = 0;
    rig.form->PollLoop();
    clock.setPumpHook({});
    ASSERT_TRUE(asked);
    EXPECT_TRUE(closedAtOnce);
    EXPECT_FALSE(rig.form->isVisible());
    EXPECT_EQ(rig.hides.Count, 1);
    EXPECT_EQ(rig.frames().size(), framesAtTheClose) << "no frame of the queued command goes out";
    EXPECT_EQ(rig.messages(), "");
    EXPECT_EQ(rig.shown->ShownOverAClosedWindow, 0);
    EXPECT_FALSE(rig.form->Bus.Port.IsOpen());
    rig.form->show();
    QApplication::processEvents();
    EXPECT_TRUE(rig.form->isVisible()) << "no close is left waiting";
}

// A command the port fails under ends the loop, which then says the line was lost: a close during the
// command waits for that message too, and the window closes once it was answered.
TEST(CloseDuringACommandTheLineFailsUnder, ClosesOnceTheLinkLossWasAnswered) {
    VirtualClock clock;
    ScopedClock useClock{clock};
    Rig rig;
    rig.run(command(C::GainSelect, 0));
    rig.form->KeepPortOpen = 0;
    rig.form->Bus.PendingCommand = command(C::GainCaliVdcLow, 1000);
    rig.link.Serial->Writes.clear();
    bool asked = false;
    bool closedAtOnce = true;
    clock.setPumpHook([&] {
        QApplication::processEvents();
        if (!asked && rig.form->RunningCommand.Command == C::GainCaliVdcLow && !rig.frames().empty()) {
            asked = true;
            closedAtOnce = test::UserCloses(rig.form.get());
            rig.link.Serial->FailRead = true;
            rig.link.Serial->Reason = QStringLiteral("Input/output error");
        }
        if (clock.nowMs() > 600000)
            rig.form->StopFlag = 1; // the loop must not outlive the test
    });
    rig.hides.Count = 0;
    EXPECT_EQ(rig.form->PollLoop(), 1);
    clock.setPumpHook({});
    ASSERT_TRUE(asked);
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(rig.messages(), "Connection lost - sim: Input/output error");
    EXPECT_EQ(rig.shown->ShownOverAClosedWindow, 0) << "the window stays until the message is answered";
    EXPECT_TRUE(rig.form->isVisible());

    QApplication::processEvents();
    EXPECT_FALSE(rig.form->isVisible()) << "the message was answered: the window closes";
    EXPECT_EQ(rig.hides.Count, 1) << "once";
    EXPECT_FALSE(rig.form->Bus.Port.IsOpen());
    rig.form->show();
    QApplication::processEvents();
    EXPECT_TRUE(rig.form->isVisible()) << "no close is left waiting";
}

// Clicked while the poll loop runs, the scan waits for the runner; a close during the rest of that pass is a
// plain close: the window closes at once, no probe goes out and the profile keeps the list before the scan.
TEST(CloseBeforeTheScan, ClosesAtOnceAndKeepsTheListBeforeTheScan) {
    VirtualClock clock;
    ScopedClock useClock{clock};
    Rig rig;
    rig.addDevice(AddedSinceTheLastScan);
    bool asked = false;
    bool closedAtOnce = false;
    clock.setPumpHook([&] {
        if (asked || rig.form->Bus.PendingCommand.Command != C::ScanIds)
            return;
        asked = true;
        closedAtOnce = test::UserCloses(rig.form.get());
    });
    rig.form->RegisterPollItem(PollSlot::Version, [&](Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        rig.form->Btn_ScanIDClick();
        // A later item waits for its reply; the window's events run meanwhile.
        appClock().processEvents();
        return 0;
    });
    rig.link.Serial->Writes.clear();
    rig.form->KeepPortOpen = 0;
    rig.form->PollLoop();
    clock.setPumpHook({});
    ASSERT_TRUE(asked);
    EXPECT_TRUE(closedAtOnce);
    EXPECT_FALSE(rig.form->isVisible());
    for (const QByteArray &frame : rig.frames())
        EXPECT_NE(static_cast<std::uint8_t>(frame.at(1)), 0) << "no probe goes out";
    EXPECT_EQ(rig.savedList(), ListBeforeTheScan);
    rig.form->show();
    QApplication::processEvents();
    EXPECT_TRUE(rig.form->isVisible()) << "no close is left waiting";
}

} // namespace
} // namespace hvn
