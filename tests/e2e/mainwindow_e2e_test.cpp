// The main window against the simulated inverter chain on a pseudo-terminal, on 127.0.0.1 and through
// the radio modem: connect, poll, queued writes, broadcast, the write lock, disconnect and close, the ID
// scan and the profile, device selection in the tree. A busy machine may cost a read its reply, so each
// test polls until the value it waits for shows (at most MaxPasses passes) and checks that every read
// showed the value of the device it addressed, never another's.
#include "link/device_words.h"
#include "mainwindow/form_main.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "sim/sim_server.h"
#include "tests/support/config_root.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using hvn::PollSlot;
using hvn::TForm_Main;
using hvn::sim::SimChain;
using hvn::sim::SimDevice;
using hvn::sim::SimServer;
namespace C = hvn::PendingCommandCode;

namespace {

// The simulated devices keep a value in this holding register, so one read tells which device
// replied.
constexpr std::uint16_t ProbeRegister = 33595; // a holding register every simulated device maps
constexpr int MaxPasses = 20;

// Builds a simulated chain with its server on a pseudo-terminal, a second pseudo-terminal for the
// radio and a TCP port, points a main window at them, and hooks a poll item that reads
// ProbeRegister each pass, records the reply and runs Script; OpenPortClick then runs the loop
// until something calls ClosePortClick.
class WindowOnSim {
public:
    // devices: {slave ID, baud code, value of ProbeRegister}
    WindowOnSim(std::initializer_list<std::array<int, 3>> devices, const QStringList &profile)
        : Dialogs(Scripted), Server(Chain) {
        for (const auto &d : devices) {
            SimDevice dev(d[0], d[1]);
            // The third number of each entry is the starting value of ProbeRegister, which later
            // checks compare each read against.
            dev.Holding[ProbeRegister] = static_cast<std::uint16_t>(d[2]);
            Chain.addDevice(dev);
        }
        hvn::sim::ServerOptions options;
        options.Serial = true;
        options.SerialLink = Root.filePath(QStringLiteral("line")).toStdString();
        options.Radio = true;
        options.RadioLink = Root.filePath(QStringLiteral("radio")).toStdString();
        options.Tcp = true;
        std::string error;
        // A server that failed to start leaves Started false; every test asserts on it before
        // opening the port.
        Started = Server.start(options, error);
        EXPECT_TRUE(Started) << error;
        Root.writeProfile(profile);
        Root.addModeFolder(QStringLiteral("Standard"));
        Form = std::make_unique<TForm_Main>(Root.path());
        Form->FormShow();
        // Index 0 selects the only mode folder, "Standard", added just above.
        Form->Combo_SelectMode->setCurrentIndex(0);
        Form->Combo_COM->setEditText(Root.filePath(QStringLiteral("line")));
        // The window reaches the simulator's TCP side through this port, with the address taken
        // from the profile's [WiFi] section.
        Form->Bus.TcpPort = QString::number(Server.tcpPort());
        // The label gets the Version panel as its Qt parent, and that panel deletes it, so the raw
        // pointer needs no cleanup.
        Value = new hvn::ValueLabel(Form->panel(QStringLiteral("Group_Version")));
        // One item reads the probe register of the selected device each pass and runs the script.
        Form->RegisterPollItem(PollSlot::Version, [this](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
            // With stop set to 1 the item returns 1 at once, without reading or counting a pass.
            if (stop == 1)
                return 1;
            // While a command is queued the item neither reads nor counts a pass, so the pass
            // number does not advance until the queued command has left PendingCommand.
            if (bus.PendingCommand.Command != 0)
                return 0;
            Form->setStatusText(2, QStringLiteral("Test"));
            // A result of 1 from Request is passed on as the item's result before any reply is
            // looked at.
            if (bus.Request(ProbeRegister, 1, 3) == 1)
                return 1;
            if (bus.ReplyOk(3)) {
                hvn::ShowValue(Value, QString::number(bus.Word(0)));
                // The read is stamped Pass+1, the number this pass gets just below; for example, a
                // read in the third call is stamped 3, which matches the pass value Script
                // receives in that same call.
                Reads.push_back({bus.CurrentSlaveId, bus.Word(0), Pass + 1});
            }
            ++Pass;
            // Script runs after the read, so anything it posts or selects affects reads from the
            // next pass onward.
            if (Script)
                Script(Pass);
            // This cap stops the loop after 20 counted passes even when Script never closes the
            // port.
            if (Pass >= MaxPasses)
                Form->ClosePortClick();
            return 0;
        });
        // A loop that never runs a pass ends the test instead of hanging it.
        Watchdog.setSingleShot(true);
        // Firing after 100 seconds, the watchdog closes the port so that OpenPortClick returns.
        QObject::connect(&Watchdog, &QTimer::timeout, [this] { Form->ClosePortClick(); });
        Watchdog.start(100000);
    }
    // The server stops before any member is destroyed, including the window.
    ~WindowOnSim() { Server.stop(); }

    void postWrite(int address, int value) {
        // Queues a single register write; the value is narrowed to 16 bits, so the tests keep
        // their values below 32768.
        Form->Bus.PendingCommand = {address, static_cast<std::int16_t>(value), 0, C::WriteRegister};
        hvn::MarkQueued(Value);
    }

    // One successful probe read: which slave answered, the word it returned, and the pass it
    // belongs to.
    struct Read {
        int Slave;
        int Word;
        int Pass; // the pass that read it
    };
    // A read of this pass or a later one came.
    bool readSince(int pass) const { return !Reads.empty() && Reads.back().Pass >= pass; }
    // Scripted must come before Dialogs, and Chain before Server, because the constructor's
    // initializer list builds the later member of each pair from the earlier one.
    hvn::test::TempConfigRoot Root;
    hvn::ScriptedDialogs Scripted;
    hvn::ScopedDialogs Dialogs;
    SimChain Chain;
    SimServer Server;
    bool Started = false;
    std::unique_ptr<TForm_Main> Form;
    hvn::ValueLabel *Value = nullptr;
    std::vector<Read> Reads;
    int Pass = 0;
    // Called with the new pass number after each counted pass; empty unless a test sets it.
    std::function<void(int)> Script;
    QTimer Watchdog;
};

// Builds the profile text: scan range 1 to 32, the TCP address, and then [InvExist] with one
// "ID<slave>=<baud code>" line per device.
QStringList profileOf(const QStringList &devices) {
    return QStringList{QStringLiteral("[Search]"),          QStringLiteral("StartID=1"),
                       QStringLiteral("EndID=32"),          QStringLiteral("[WiFi]"),
                       QStringLiteral("Address=127.0.0.1"), QStringLiteral("[InvExist]")} +
           devices;
}

} // namespace

TEST(WindowOnSimulator, SerialQueuedWriteReachesTheDeviceAndTheNextReadShowsIt) {
    WindowOnSim w({{3, 2, 1000}}, profileOf({QStringLiteral("ID3=2")}));
    ASSERT_TRUE(w.Started);
    QString txAtPost;
    int posted = 0;
    bool shown = false;
    // The first time 1000 shows, a write of 4321 is posted; the next pass reads 4321 back and
    // closes the port.
    w.Script = [&](int pass) {
        if (posted == 0 && w.Value->text() == "1000") {
            EXPECT_EQ(w.Form->statusText(4), "COM Open");
            txAtPost = w.Form->statusText(3);
            w.postWrite(ProbeRegister, 4321);
            posted = pass;
        } else if (posted > 0 && w.Value->text() == "4321") {
            shown = true;
            EXPECT_EQ(hvn::GetValueColour(w.Value), hvn::ValueColour::Blue);
            EXPECT_NE(w.Form->statusText(3), txAtPost);
            EXPECT_FALSE(w.Form->statusText(5).isEmpty());
            w.Form->ClosePortClick();
        }
    };
    w.Form->OpenPortClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(w.Chain.holding(3, ProbeRegister).value_or(0), 4321);
    for (const WindowOnSim::Read &r : w.Reads) {
        EXPECT_EQ(r.Slave, 3);
        // A read stamped with the posting pass came before the write went out, so it still shows
        // 1000; every later read shows 4321.
        EXPECT_EQ(r.Word, r.Pass <= posted ? 1000 : 4321) << "pass " << r.Pass;
    }
    EXPECT_FALSE(w.Form->connected());
    EXPECT_FALSE(w.Form->Bus.Port.IsOpen());
    EXPECT_EQ(w.Form->statusText(4), "COM Close");
    EXPECT_EQ(w.Form->statusText(8), "Ind+ 1% , Unlock");
}

TEST(WindowOnSimulator, BroadcastReachesEveryListedDeviceAndTheLockRefuses) {
    struct Case {
        const char *name;
        bool locked;
        int expected;
    };
    // The same broadcast runs once unlocked, reaching all three devices with 777, and once locked,
    // where each device keeps 1 and the lock message appears.
    for (const Case c : {Case{"broadcast", false, 777}, Case{"locked", true, 1}}) {
        WindowOnSim w({{3, 2, 1}, {9, 3, 1}, {40, 1, 1}}, profileOf({"ID3=2", "ID9=3", "ID40=1"}));
        ASSERT_TRUE(w.Started);
        w.Form->Radio_CmdBroadcast->setChecked(true);
        w.Form->MonitorOptions.WritePermissionLocked = c.locked ? 1 : 0;
        int posted = 0;
        w.Script = [&](int pass) {
            if (posted == 0) {
                w.postWrite(ProbeRegister, 777);
                posted = pass;
            } else if (w.readSince(posted + 1)) {
                w.Form->ClosePortClick();
            }
        };
        w.Form->OpenPortClick();
        for (const int id : {3, 9, 40})
            EXPECT_EQ(w.Chain.holding(id, ProbeRegister).value_or(0), c.expected) << c.name << " ID " << id;
        EXPECT_EQ(w.Scripted.Messages.contains("Lock: Permission denied"), c.locked) << c.name;
        // Each pass read the selected device (the first) again after the fan-out.
        ASSERT_TRUE(w.readSince(posted + 1)) << c.name;
        for (const WindowOnSim::Read &r : w.Reads) {
            EXPECT_EQ(r.Slave, 3) << c.name;
            EXPECT_EQ(r.Word, r.Pass <= posted ? 1 : c.expected) << c.name << " pass " << r.Pass;
        }
    }
}

TEST(WindowOnSimulator, ClosingTheWindowDuringTheLoopEndsItCleanly) {
    WindowOnSim w({{3, 3, 5}}, profileOf({QStringLiteral("ID3=3")}));
    ASSERT_TRUE(w.Started);
    w.Form->show();
    w.Script = [&](int pass) {
        // Closing the window itself, not the port, at pass 2 must still end the loop with no
        // further pass counted.
        if (pass == 2)
            w.Form->close();
    };
    w.Form->OpenPortClick();
    EXPECT_EQ(w.Pass, 2);
    EXPECT_TRUE(w.Form->isHidden());
    EXPECT_FALSE(w.Form->Bus.Port.IsOpen());
    // The device line from the starting profile is still in the profile file after the window
    // closes.
    EXPECT_TRUE(w.Root.readProfile().contains("ID3=3"));
}

TEST(WindowOnSimulator, TcpAndRadioTransportsPoll) {
    struct Case {
        const char *name;
        QRadioButton *TForm_Main::*button;
    };
    for (const Case c :
         {Case{"tcp", &TForm_Main::Radio_ComWifi}, Case{"radio", &TForm_Main::Radio_ComSub1g}}) {
        WindowOnSim w({{3, 3, 2468}}, profileOf({QStringLiteral("ID3=3")}));
        ASSERT_TRUE(w.Started);
        (w.Form.get()->*c.button)->setChecked(true);
        w.Form->Combo_COM->setEditText(w.Root.filePath(QStringLiteral("radio")));
        int posted = 0;
        w.Script = [&](int pass) {
            if (posted == 0 && w.Value->text() == "2468") {
                w.postWrite(ProbeRegister, 1357);
                posted = pass;
            } else if (posted > 0 && w.readSince(posted + 1)) {
                w.Form->ClosePortClick();
            }
        };
        w.Form->OpenPortClick();
        ASSERT_GT(posted, 0) << c.name;
        ASSERT_TRUE(w.readSince(posted + 1)) << c.name;
        // Over TCP the requests go to the module's address.
        const int slave = c.button == &TForm_Main::Radio_ComWifi ? SimChain::ModuleSlaveId : 3;
        for (const WindowOnSim::Read &r : w.Reads) {
            EXPECT_EQ(r.Slave, slave) << c.name;
            EXPECT_EQ(r.Word, r.Pass <= posted ? 2468 : 1357) << c.name << " pass " << r.Pass;
        }
        // The write still reaches device 3 whichever slave address the reads went to.
        EXPECT_EQ(w.Chain.holding(3, ProbeRegister).value_or(0), 1357) << c.name;
        EXPECT_FALSE(w.Form->connected()) << c.name;
        // Over TCP every pass starts with the keep-alive word to 60515 (wire address 60514).
        const std::vector<std::uint8_t> keepAlive = {
            255, 6, 0xEC, 0x62, hvn::KeepAliveWord >> 8, hvn::KeepAliveWord & 0xFF};
        int keepAlives = 0;
        for (const hvn::sim::LogEntry &e : w.Chain.log().entries())
            if (e.Chan == hvn::sim::Channel::Tcp && e.Dir == hvn::sim::Direction::Rx && e.Bytes.size() >= 6 &&
                std::equal(keepAlive.begin(), keepAlive.end(), e.Bytes.begin()))
                ++keepAlives;
        // The keep-alive count equals w.Pass over TCP, one per counted pass, and stays at zero
        // over radio.
        EXPECT_EQ(keepAlives, c.button == &TForm_Main::Radio_ComWifi ? w.Pass : 0) << c.name;
    }
}

TEST(WindowOnSimulator, IdScanFillsTheTreeAndTheProfileKeepsIt) {
    // ID 3 from the profile is not in the chain, so its reads get no reply and record nothing;
    // only reads after the scan can appear in Reads.
    WindowOnSim w({{251, 1, 11}, {254, 3, 44}}, profileOf({QStringLiteral("ID3=2")}));
    ASSERT_TRUE(w.Started);
    w.Form->Edit_StartID->setText(QStringLiteral("250"));
    w.Form->Edit_EndID->setText(QStringLiteral("254"));
    w.Script = [&](int pass) {
        // The scan starts in pass 1, and the port closes once a read stamped 2 or later has come
        // in.
        if (pass == 1)
            w.Form->Btn_ScanIDClick();
        else if (w.readSince(2))
            w.Form->ClosePortClick();
    };
    w.Form->OpenPortClick();
    QStringList nodes;
    for (int k = 0; k < w.Form->IdTreeRoot->childCount(); ++k)
        nodes << w.Form->IdTreeRoot->child(k)->text(0);
    EXPECT_EQ(nodes, (QStringList{"ID:251", "ID:254"}));
    EXPECT_EQ(w.Form->DeviceList.BaudCodes[0], 1);
    EXPECT_EQ(w.Form->DeviceList.BaudCodes[1], 3);
    // ID 3 of the old profile is gone; after the scan the first device found is selected and read.
    ASSERT_TRUE(w.readSince(2));
    for (const WindowOnSim::Read &r : w.Reads) {
        EXPECT_EQ(r.Slave, 251);
        EXPECT_EQ(r.Word, 11);
    }

    w.Form->close();
    const QString profile = w.Root.readProfile();
    // The scan leaves the old device in the profile with baud code 0 and records each device found
    // with its own code, using CRLF line ends.
    EXPECT_TRUE(profile.contains("ID3=0\r\n"));
    EXPECT_TRUE(profile.contains("ID251=1\r\n"));
    EXPECT_TRUE(profile.contains("ID254=3\r\n"));
    EXPECT_TRUE(profile.contains("StartID=250\r\n"));
    // A fresh window built on the same folder must load the two scanned devices from the saved
    // profile.
    TForm_Main again(w.Root.path());
    again.FormShow();
    EXPECT_EQ(again.DeviceList.Count, 2);
    EXPECT_EQ(again.DeviceList.Ids[1], 254);
}

TEST(WindowOnSimulator, DoubleClickSelectsTheDeviceForTheNextPollItem) {
    WindowOnSim w({{3, 2, 300}, {9, 3, 900}}, profileOf({"ID3=2", "ID9=3"}));
    ASSERT_TRUE(w.Started);
    int switched = 0;
    w.Script = [&](int pass) {
        if (switched == 0 && w.Value->text() == "300") {
            w.Form->TreeView->setCurrentItem(w.Form->IdTreeRoot->child(1));
            // Selecting tree child 1, the second listed device (ID 9), and double-clicking it
            // switches the slave for the following passes.
            w.Form->TreeViewDblClick();
            switched = pass;
        } else if (switched > 0 && w.Value->text() == "900") {
            w.Form->ClosePortClick();
        }
    };
    w.Form->OpenPortClick();
    ASSERT_GT(switched, 0);
    ASSERT_TRUE(w.readSince(switched + 1));
    for (const WindowOnSim::Read &r : w.Reads) {
        // The read stamped with the switching pass came before the double-click in that same call,
        // so it is still from device 3.
        const bool after = r.Pass > switched;
        EXPECT_EQ(r.Slave, after ? 9 : 3) << "pass " << r.Pass;
        EXPECT_EQ(r.Word, after ? 900 : 300) << "pass " << r.Pass;
    }
}
