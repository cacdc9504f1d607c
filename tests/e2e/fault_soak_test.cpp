// A soak, run by tools/soak.sh and never by the suite: the window polls the bundled chain served by the
// simulator program (serial line, TCP or radio, HVN_SOAK_TRANSPORT) while the devices' values change on a
// schedule and faults are switched on and off through its control FIFO.
//
// The judge first learns what every value label of the "Main" page shows in each value state, and in which
// colour. Then it looks at every label every 50 ms (whenever the window handles events), during faults and
// after. A label is wrong when it turns to a text in its live colour that no state showed, or that only
// states showed which the simulator did not hold at any time the shown value could have been read; when it
// stays live once ten reads of its block failed (every read of the device, or of one register block, with
// no reply or with one that fails its CRC, ID, function or length check); when it shows "??" three passes
// after replies became usable again; when it keeps an old state's text more than two passes after a
// change while replies are usable; or when, at the end of a pass, it shows a state's text in another colour
// than a read value of that state has (a value read again after a stale marking and left red). The
// simulator's acknowledgements tell when a state or a fault took hold. A lateness beyond the read wait must
// be sighted (the link logs the late reply) within three passes. A watchdog fails a loop that stalls. The
// time from the end of a fault until every label shows a state set after it is the recovery time.
#include "mainwindow/form_main.h"
#include "pages/main/main_page.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "tests/support/bundled_config.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

struct LabelView {
    QString Text;
    hvn::ValueColour Colour = hvn::ValueColour::None;
};
using Shown = std::map<QString, LabelView>; // value label -> what it shows

Shown shownValues(const hvn::TForm_Main &form) {
    Shown shown;
    QWidget *page = form.Scroll_Page1->widget();
    for (auto *panel : page->findChildren<hvn::GroupPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->isHidden())
            continue;
        for (auto *label : panel->findChildren<hvn::ValueLabel *>())
            if (!label->isHidden())
                shown[label->objectName()] = {label->text(), hvn::GetValueColour(label)};
    }
    return shown;
}

// What a label shows for a read without a usable reply: "??", nothing, or the "." of a version that
// could not be read.
bool noReading(const QString &text) {
    return text.isEmpty() || text == QLatin1String("??") || text == QLatin1String(".");
}

// Registers of device 1 that the value states change, and the step of each state.
struct Changed {
    int First;
    std::vector<int> Base;
    int Step;
};
const std::vector<Changed> &changedRegisters() {
    static const std::vector<Changed> regs = {
        {1080, {38, 52, 51, 47}, 3},                           // temperatures
        {1152, {61, 78, 77, 70}, 5},                           // maximum temperatures
        {45056, {6783, 5820, 608, 3540, 5790, 560, 3243}, 11}, // DC inputs
        {49152, {6540, 2305, 948, 2180}, 7},                   // AC output
    };
    return regs;
}
constexpr int StateCount = 3;

struct FaultPick {
    std::string Kind;
    std::string Command;
    std::string Target = "all"; // all, id, register, function
    int Register = 0;
    int Function = 0;
    int LateMs = 0;
    // A lateness that grows within the spell, one step on each request it meets (ms), switched on again
    // every few seconds while the spell lasts.
    std::vector<int> Growth = {};
    // With a register target, the register each step of the growth meets instead: blocks of one shape that
    // the page reads in a row, so each step misses the read right after the one before.
    std::vector<int> StepRegisters = {};
};

// The simulator's option that aims a fault at its target.
std::string targetOption(const FaultPick &f) {
    if (f.Target == "id")
        return " id=1";
    if (f.Target == "register")
        return " register=" + std::to_string(f.Register);
    if (f.Target == "function")
        return " function=" + std::to_string(f.Function);
    return "";
}

// The simulator's commands that switch a fault on: a growing lateness is a fault of one request per step.
std::vector<std::string> switchCommands(const FaultPick &f) {
    if (f.Growth.empty())
        return {f.Command};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < f.Growth.size(); ++i) {
        const std::string target =
            i < f.StepRegisters.size() ? " register=" + std::to_string(f.StepRegisters[i]) : targetOption(f);
        lines.push_back("fault LateReply value=" + std::to_string(f.Growth[i]) + " count=1" + target);
    }
    return lines;
}

// The spells that open each round on the serial line, where the link guards against late replies: a
// register block read without reply until its labels are marked stale, then read again (its misses are
// listened to and heard silent); the lateness of every target, the first on the other register of two read
// in a row with the same function and count, before any great lateness was seen, and a lateness growing
// from read to read over blocks of one shape read in a row just after it; and a lateness that grows within
// itself on device 1 and on one function. A guard that listens out too little, or labels never marked or
// never live again, show within the first minutes of any soak.
std::vector<FaultPick> openingSpells(int round) {
    static const std::vector<int> lateness = {600, 1200, 900, 150, 1000, 450, 800, 300, 230};
    const auto late = [round](int i) {
        return lateness[static_cast<std::size_t>(round * 4 + i) % lateness.size()];
    };
    const int temperatures = changedRegisters()[0].First;
    const int maxTemperatures = changedRegisters()[1].First;
    // The page reads the temperatures, their maxima and those of the second group in a row, all with the
    // same function and count.
    const std::vector<int> sameShape = {temperatures, maxTemperatures, temperatures + 4};
    return {
        {"NoReply", "", "register", maxTemperatures},
        {"LateReply", "", "register", temperatures, 0, late(0)},
        {"LateReply", "", "register", temperatures, 0, 0, {300, 800, 1400}, sameShape},
        {"LateReply", "", "id", 0, 0, 0, {300, 900, 1400}},
        {"LateReply", "", "function", 0, 4, late(1)},
        {"LateReply", "", "function", 0, 4, 0, {300, 600, 900, 1200, 1400}},
        {"LateReply", "", "id", 0, 0, late(2)},
        {"LateReply", "", "all", 0, 0, late(3)},
    };
}

// The fault switches in the order they are made, the same on every run. Each round switches every kind
// of the simulator once and the lateness three times (in the first round both ends of its range and its
// middle), so a transport whose passes are slow still meets them all; the kinds that touch only writes
// come last. On the serial line the opening spells above take the lateness's place in each round. The target
// turns over every device, device 1, one register and one function, and each kind's values turn over their
// range from round to round. HVN_SOAK_KINDS=<Kind,Kind,..> keeps only those kinds.
std::vector<FaultPick> faultSchedule(const QString &transport, int rounds) {
    // All within the link's full listen (1.5 s): a reply later than that which lands in the next wait for the
    // same device, function and count cannot be told from that read's own reply (RTU frames carry no
    // transaction number). The first (on every read of device 1) comes after the device answered in full:
    // unless the link listens for it in full again, each late reply lands in the wait of the read after it.
    static const std::vector<int> lateness = {600, 150, 1200, 800, 300, 1000, 450, 230, 900};
    const QStringList only =
        qEnvironmentVariable("HVN_SOAK_KINDS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool serial = transport == QLatin1String("serial");
    std::vector<FaultPick> schedule;
    int late = 0;
    for (int round = 0; round < rounds; ++round) {
        for (FaultPick &f : serial ? openingSpells(round) : std::vector<FaultPick>()) {
            if (!only.isEmpty() && !only.contains(QString::fromStdString(f.Kind)))
                continue;
            std::string value = f.LateMs > 0 ? " value=" + std::to_string(f.LateMs) : "";
            for (const int ms : f.Growth)
                value += (value.empty() ? " value=" : ",") + std::to_string(ms);
            if (!f.Growth.empty())
                value += " count=1 each";
            std::string target = targetOption(f);
            for (std::size_t i = 1; i < f.StepRegisters.size(); ++i)
                target += "," + std::to_string(f.StepRegisters[i]);
            f.Command = "fault " + f.Kind + value + target;
            schedule.push_back(f);
        }
        const auto turn = [round](std::vector<int> values) {
            return std::to_string(values[static_cast<std::size_t>(round) % values.size()]);
        };
        std::vector<FaultPick> kinds = {
            {"NoReply", ""},
            {"LateReply", ""},
            {"BadCrc", ""},
            {"WrongSlaveId", ""},
            {"WrongFunction", ""},
            {"ExceptionReply", " value=" + turn({2, 4})},
            {"LateReply", ""},
            {"LeadingByte", " value=" + turn({0, 255})},
            {"SplitReply", " value=" + turn({2, 3, 4}) + " pause=" + turn({5, 30, 150, 400})},
            {"TruncatedReply", " value=" + turn({1, 2, 3})},
            {"TrailingBytes", " value=" + turn({1, 2})},
            {"DropConnection", " count=1"},
            {"RefusedWrite", ""},
            {"ClippedWrite", " value=" + turn({0, 100})},
            {"LateReply", ""},
        };
        for (FaultPick &f : kinds) {
            if (f.Kind == "DropConnection" && transport != QLatin1String("tcp"))
                continue; // only the Wi-Fi module has a connection to drop
            if (f.Kind == "LateReply" && serial)
                continue; // among the opening spells
            if (!only.isEmpty() && !only.contains(QString::fromStdString(f.Kind)))
                continue;
            if (f.Kind == "LateReply") {
                f.LateMs = lateness[static_cast<std::size_t>(late++) % lateness.size()];
                f.Command = " value=" + std::to_string(f.LateMs);
            }
            std::string target;
            const std::size_t n = schedule.size();
            switch (n % 4) {
            case 1:
                f.Target = "id";
                target = " id=1";
                break;
            case 2:
                f.Target = "register";
                f.Register = changedRegisters()[(n / 4) % changedRegisters().size()].First;
                target = " register=" + std::to_string(f.Register);
                break;
            case 3:
                f.Target = "function";
                f.Function = n / 4 % 2 == 0 ? 4 : 3;
                target = " function=" + std::to_string(f.Function);
                break;
            default:
                break;
            }
            f.Command = "fault " + f.Kind + f.Command + target;
            schedule.push_back(f);
        }
    }
    return schedule;
}

// Every kind of the simulator on this transport, as written in its control commands.
std::set<std::string> simulatorKinds(const QString &transport) {
    std::set<std::string> kinds = {"NoReply",        "LateReply",      "BadCrc",       "WrongSlaveId",
                                   "WrongFunction",  "ExceptionReply", "LeadingByte",  "SplitReply",
                                   "TruncatedReply", "TrailingBytes",  "RefusedWrite", "ClippedWrite"};
    if (transport == QLatin1String("tcp"))
        kinds.insert("DropConnection");
    return kinds;
}

struct KindRecord {
    int Switches = 0;
    int Wrong = 0;
    qint64 RecoveryMaxMs = 0;
    qint64 RecoverySumMs = 0;
    int Recoveries = 0;
    int NotRecovered = 0;
};

// Reads in a row without a usable reply that leave a value unknown.
constexpr int StaleReads = 10;

// Whether a fault leaves every reply it touches unusable to the link: none, or one that fails its CRC, ID,
// function or length check. Lateness does so on the serial line beyond its longest read wait (400 ms).
bool spoilsReplies(const FaultPick &f, const QString &transport) {
    static const std::set<std::string> kinds = {"NoReply", "BadCrc", "WrongSlaveId", "WrongFunction",
                                                "TruncatedReply"};
    return kinds.count(f.Kind) > 0 ||
           (f.Kind == "LateReply" && transport == QLatin1String("serial") && f.LateMs >= 600);
}

// Whether the fault meets a request of device 1 (every fault of the schedule does, whatever its ID).
bool meets(const FaultPick &f, int function, int first, int count) {
    if (f.Target == "register")
        return f.Register >= first && f.Register < first + count;
    if (f.Target == "function")
        return f.Function == function;
    return true;
}

// A register block of an item of the "Main" page.
struct BlockRef {
    const hvn::PanelDescription *Item;
    std::size_t Index;
};

// True when every pass reads the block and the fault meets each read: nothing before it in its item stops
// the read (a condition, a selector write the fault meets, an earlier block whose failure or step ends the
// item).
bool everyReadFails(const BlockRef &r, const FaultPick &f) {
    for (std::size_t i = 0; i <= r.Index; ++i) {
        const hvn::RegisterBlock &b = r.Item->Blocks[i];
        const bool met = meets(f, b.Function, b.Address, b.Count);
        const bool selectorMet = std::any_of(b.Selectors.begin(), b.Selectors.end(),
                                             [&f](const auto &s) { return meets(f, 6, s.Register, 1); });
        if (i == r.Index)
            return !b.When && !b.AfterAccepted && met && !selectorMet;
        if (b.Step || (b.EndIfInvalid && (met || selectorMet)))
            return false;
    }
    return false;
}

// The blocks of the "Main" page's items that fill each label.
std::map<QString, std::vector<BlockRef>> blocksByLabel(const hvn::TForm_Main &form) {
    std::map<QString, std::vector<BlockRef>> byLabel;
    const auto *page = form.findChild<hvn::MainPage *>();
    if (!page)
        return byLabel;
    for (const hvn::PanelDescription *item : page->descriptions()) {
        if (item->Custom)
            continue;
        for (std::size_t i = 0; i < item->Blocks.size(); ++i) {
            const hvn::RegisterBlock &b = item->Blocks[i];
            QStringList labels = b.BlueAfterValid + b.BlueAlways;
            for (const hvn::FieldDecode &f : b.Fields)
                labels << f.Label;
            labels.removeDuplicates();
            for (const QString &label : labels)
                byLabel[label].push_back({item, i});
        }
    }
    return byLabel;
}

// A value state of the simulator, from the time its first value was sent until it acknowledged the last
// value of the next state (-1: still held).
struct StateSpell {
    int State;
    qint64 FromMs;
    qint64 UntilMs = -1;
};

class FaultSoak : public ::testing::Test {
protected:
    void TearDown() override {
        if (Sim.state() != QProcess::NotRunning) {
            Sim.terminate();
            Sim.waitForFinished(5000);
        }
    }

    // Starts the simulator program on the bundled chain and waits until it serves the transport and the
    // FIFO; from then on its acknowledgements of the control commands are counted.
    void startSimulator(const QString &transport) {
        Line = QDir(Program.path()).filePath(QStringLiteral("ttyHVN0"));
        Control = QDir(Program.path()).filePath(QStringLiteral("control"));
        Sim.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{"--chain", hvn::test::bundledResources() + "/sim/chain.ini", "--control", Control};
        if (transport == QLatin1String("tcp"))
            args << QStringLiteral("--tcp") << QStringLiteral("0");
        else if (transport == QLatin1String("radio"))
            args << QStringLiteral("--radio-pty") << Line;
        else
            args << QStringLiteral("--pty") << Line;
        if (!qEnvironmentVariableIsEmpty("HVN_SOAK_SIMLOG"))
            args << QStringLiteral("--log") << qEnvironmentVariable("HVN_SOAK_SIMLOG");
        Sim.start(QStringLiteral(HVN_SIM_PROGRAM), args);
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (!out.contains("devices") && t.elapsed() < 10000 && Sim.waitForReadyRead(500))
            out += Sim.readAll();
        ASSERT_TRUE(out.contains("devices")) << out.toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("tcp 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromLatin1(out));
        if (m.hasMatch())
            TcpPort = m.captured(1);
        SimOutput = out.mid(out.indexOf("devices"));
        QObject::connect(&Sim, &QProcess::readyRead, [this] { takeSimOutput(); });
    }

    // Every command is answered with one line "control <command>: <outcome>", in order.
    void takeSimOutput() {
        SimOutput += Sim.readAll();
        for (int end = SimOutput.indexOf('\n'); end >= 0; end = SimOutput.indexOf('\n')) {
            const QByteArray line = SimOutput.left(end);
            SimOutput.remove(0, end + 1);
            if (!line.startsWith("control ") || !line.contains(": "))
                continue;
            ++Acknowledged;
            if (!line.endsWith(": ok"))
                std::printf("simulator: %s\n", line.constData());
            if (OnAcknowledged)
                OnAcknowledged();
        }
    }

    void command(const std::string &line) {
        const int fd = ::open(Control.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << "control FIFO";
        const std::string text = line + "\n";
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
        ++Commands;
    }

    void setState(int k) {
        for (const Changed &c : changedRegisters())
            for (std::size_t i = 0; i < c.Base.size(); ++i)
                command("set 1 ir " + std::to_string(c.First + static_cast<int>(i)) + " " +
                        std::to_string(c.Base[i] + k * c.Step));
    }

    QTemporaryDir Program;
    QProcess Sim;
    QByteArray SimOutput;
    QString Line;
    QString Control;
    QString TcpPort;
    int Commands = 0;
    int Acknowledged = 0;
    std::function<void()> OnAcknowledged;
    hvn::ScriptedDialogs Dialogs;
    hvn::ScopedDialogs UseDialogs{Dialogs};
};

// The largest lateness the link has logged for device 1 so far (-1: none).
int loggedLateness(const hvn::TForm_Main &form) {
    static const QRegularExpression line(QStringLiteral("Late reply: ID (\\d+), (\\d+) ms"));
    int most = -1;
    auto it = line.globalMatch(form.List_Event->toPlainText());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toInt() == 1 || m.captured(1).toInt() == 255)
            most = std::max(most, m.captured(2).toInt());
    }
    return most;
}

} // namespace

TEST_F(FaultSoak, DISABLED_NoWrongValueWhileFaultsComeAndGo) {
    const qint64 soakMs = qEnvironmentVariableIntValue("HVN_SOAK_SECONDS") > 0
                              ? qEnvironmentVariableIntValue("HVN_SOAK_SECONDS") * 1000LL
                              : 600000;
    const QString transport = qEnvironmentVariableIsEmpty("HVN_SOAK_TRANSPORT")
                                  ? QStringLiteral("serial")
                                  : qEnvironmentVariable("HVN_SOAK_TRANSPORT");
    const bool serial = transport == QLatin1String("serial");
    const int stallSeconds = qEnvironmentVariableIntValue("HVN_SOAK_WATCHDOG") > 0
                                 ? qEnvironmentVariableIntValue("HVN_SOAK_WATCHDOG")
                                 : 60;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // the fault switches show as they happen
    hvn::test::placeBundledConfiguration(Program.path());
    startSimulator(transport);

    hvn::TForm_Main form(Program.path());
    form.FormShow();
    const int index = form.Combo_SelectMode->findText(QStringLiteral("Standard"));
    ASSERT_GE(index, 0);
    form.Combo_SelectMode->setCurrentIndex(index);
    emit form.Combo_SelectMode->activated(index);
    if (transport == QLatin1String("tcp")) {
        form.Radio_ComWifi->setChecked(true);
        form.Bus.TcpHost = QStringLiteral("127.0.0.1");
        form.Bus.TcpPort = TcpPort;
    } else if (transport == QLatin1String("radio")) {
        form.Radio_ComSub1g->setChecked(true);
        form.Combo_COM->setEditText(Line);
    } else {
        form.Radio_ComRS485->setChecked(true);
        form.Combo_COM->setEditText(Line);
    }
    const std::map<QString, std::vector<BlockRef>> labelBlocks = blocksByLabel(form);
    ASSERT_FALSE(labelBlocks.empty());

    // The watchdog: the link must go on sending. A timer of the window's thread (its events are handled
    // inside every wait) passes the transaction count on; a loop that hangs stops both.
    std::atomic<int> sent{0};
    std::atomic<bool> done{false};
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] { sent = form.Bus.TxCount; });
    feed.start(1000);
    const qint64 simPid = Sim.processId();
    std::thread watchdog([&] {
        int seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const int now = sent.load();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(stallSeconds)) {
                std::printf("watchdog: nothing sent for %d s: the loop stalled (%s)\n", stallSeconds,
                            qPrintable(transport));
                std::fflush(stdout);
                ::kill(static_cast<pid_t>(simPid), SIGTERM); // no teardown runs after _exit
                ::_exit(3);
            }
        }
    });

    // A fault lasts whole passes (a pass over TCP or the radio takes several times as long as on the
    // serial line, so one there), and at most a quarter longer than those passes take when clean, or a fault
    // that spoils every request (six seconds each over TCP) would hold the schedule up for minutes. On the
    // serial line a fault that spoils the reads of one register block lasts until ten of them failed and
    // two passes more, and may take three times as long as clean passes (each miss is listened to in full);
    // so may a growing lateness (one that meets every read of its target lasts as long as a block's stale
    // spell, switched on again several times). A clean spell lasts until every label shows a state set after
    // the fault was cleared, at most three passes (when the judge's rules have had their say).
    const auto longSpell = [&](const FaultPick &f) {
        return serial && ((f.Target == "register" && spoilsReplies(f, transport)) ||
                          (!f.Growth.empty() && f.StepRegisters.empty()));
    };
    const auto spellPasses = [&](const FaultPick &f) {
        return longSpell(f) ? StaleReads + 3 : serial ? 4 : 1;
    };
    const auto spellLimitMs = [&](const FaultPick &f, qint64 passMs) {
        const bool slow = longSpell(f) || !f.Growth.empty();
        return slow ? spellPasses(f) * passMs * 3 : spellPasses(f) * passMs * 5 / 4;
    };
    constexpr int CleanPassesAtMost = 3;
    constexpr int GrowAgainMs = 3700;
    // The longest a read can take from its request to the labels it fills: a value a label turns to was
    // read from a state the simulator held within this span before the turn.
    const qint64 readSpanMs = serial ? 1000 : transport == QLatin1String("radio") ? 4000 : 7000;
    // Requests that surely include ten failed transactions (the radio sends each twice, once on each
    // frequency).
    const int globalRequests = (StaleReads + 1) * (transport == QLatin1String("radio") ? 2 : 1) + 1;
    const std::vector<FaultPick> schedule = faultSchedule(transport, 20);
    std::size_t nextFault = 0;
    // Learning: two clean passes per state, the third read; state 0 twice to leave out what changes by
    // itself (clocks, counters).
    const std::vector<int> learnOrder = {0, 1, 2, 0};
    std::vector<Shown> learned(learnOrder.size());
    std::size_t learnStep = 0;
    int learnPass = 0;
    struct Judged {
        std::array<QString, StateCount> Texts;
        std::array<hvn::ValueColour, StateCount> Colours; // of a value read in each state
        hvn::ValueColour Live; // the colour of a read value
        const std::vector<BlockRef> *Blocks = nullptr;
        LabelView Last; // what the last look saw
    };
    std::map<QString, Judged> judged;
    QElapsedTimer run;
    run.start();
    qint64 firstLearnEndMs = -1;
    qint64 passMs = 0; // a clean pass's time on this transport

    int passes = 0, judgedPasses = 0, wrong = 0, unsighted = 0;
    long long looks = 0;
    qint64 lastLookMs = -1, longestGapMs = 0;
    int state = 0, passesSinceChange = 100, passesSinceUsable = 100;
    bool stateDue = false; // a fault cleared between two passes: the values change when the pass ends
    std::vector<StateSpell> spells;
    int stateCommand = 0; // the last command of the newest state
    bool faultActive = false;
    FaultPick fault;
    int faultCommand = 0;
    bool faultHeld = false; // the simulator acknowledged the fault
    int faultHeldTx = 0, faultHeldPass = 0;
    std::set<QString> staleFlagged; // labels already counted live while unknown in this fault
    int faultPass = 0;
    int spellCount = 0;
    bool sighted = true;
    int latenessAtSwitch = -1;
    int noReplyAtSwitch = 0;
    std::map<std::string, KindRecord> kinds;
    std::set<std::string> targetsDrawn;
    std::set<int> latenessDrawn;
    std::string recovering; // the kind just cleared, until every label shows the state again
    qint64 clearedAtMs = 0;
    std::map<QString, int> wrongByLabel;
    QElapsedTimer soak;
    bool ended = false;

    OnAcknowledged = [&] {
        if (spells.size() > 1 && spells[spells.size() - 2].UntilMs < 0 && Acknowledged >= stateCommand)
            spells[spells.size() - 2].UntilMs = run.elapsed();
        if (faultActive && !faultHeld && Acknowledged >= faultCommand) {
            faultHeld = true;
            faultHeldTx = form.Bus.TxCount;
            faultHeldPass = passes;
        }
    };
    const auto changeState = [&](int k) {
        state = k;
        spells.push_back({k, run.elapsed()});
        setState(k);
        stateCommand = Commands;
    };
    const auto nextState = [&] {
        changeState((state + 1) % StateCount);
        passesSinceChange = 0;
    };
    // The states the simulator held at some time between from and to.
    const auto heldBetween = [&](qint64 from, qint64 to) {
        std::set<int> held;
        for (const StateSpell &s : spells)
            if (s.FromMs <= to && (s.UntilMs < 0 || s.UntilMs >= from))
                held.insert(s.State);
        return held;
    };
    // A label that shows a state's text was read since any stale marking (which leaves "??"), so it shows
    // the colour a read value of that state has, never a stale mark's red.
    const auto readColour = [](const Judged &j, const LabelView &v) {
        bool fits = false;
        for (std::size_t k = 0; k < static_cast<std::size_t>(StateCount); ++k) {
            if (j.Texts[k] != v.Text)
                continue;
            fits = true;
            if (j.Colours[k] == v.Colour)
                return true;
        }
        return !fits;
    };
    // A label stays unknown once ten reads without a usable reply came: every request of a fault on every
    // device, or every read of each block that fills it.
    const auto unknownNow = [&](const Judged &j) {
        if (!faultActive || !faultHeld || j.Live != hvn::ValueColour::Blue ||
            !spoilsReplies(fault, transport))
            return false;
        if (fault.Target == "all" && form.Bus.TxCount - faultHeldTx >= globalRequests)
            return true;
        return passes - faultHeldPass > StaleReads && j.Blocks && !j.Blocks->empty() &&
               std::all_of(j.Blocks->begin(), j.Blocks->end(),
                           [&](const BlockRef &r) { return everyReadFails(r, fault); });
    };
    const auto countWrong = [&](const QString &name, const QString &seen, const QString &why) {
        const std::string kind = faultActive ? fault.Kind : (recovering.empty() ? "none" : recovering);
        ++wrong;
        ++kinds[kind].Wrong;
        if (++wrongByLabel[name] <= 3)
            std::printf("wrong: pass %d at %lld under '%s', state %d: %s shows '%s' (%s)\n", passes,
                        static_cast<long long>(soak.elapsed()),
                        faultActive ? fault.Command.c_str() : "no fault", state, qPrintable(name),
                        qPrintable(seen), qPrintable(why));
    };
    // One look at every judged label: what it turned to since the last look, and whether it is live while
    // unknown.
    const auto look = [&] {
        const qint64 now = run.elapsed();
        const Shown shown = shownValues(form);
        ++looks;
        if (lastLookMs >= 0)
            longestGapMs = std::max(longestGapMs, now - lastLookMs);
        for (auto &[name, j] : judged) {
            const auto it = shown.find(name);
            if (it == shown.end())
                continue;
            const LabelView &v = it->second;
            const bool live = v.Colour == j.Live && !noReading(v.Text);
            const bool turned = v.Text != j.Last.Text || v.Colour != j.Last.Colour;
            j.Last = v;
            if (live && turned) {
                std::set<int> fits;
                for (int k = 0; k < StateCount; ++k)
                    if (j.Texts[static_cast<std::size_t>(k)] == v.Text)
                        fits.insert(k);
                const std::set<int> held = heldBetween(lastLookMs - readSpanMs, now);
                if (fits.empty())
                    countWrong(name, v.Text, QStringLiteral("a text no state showed"));
                else if (std::none_of(fits.begin(), fits.end(), [&](int k) { return held.count(k) > 0; }))
                    countWrong(name, v.Text, QStringLiteral("a state the simulator did not hold then"));
            }
            if (live && unknownNow(j) && staleFlagged.insert(name).second)
                countWrong(name, v.Text, QStringLiteral("live after ten reads without a usable reply"));
        }
        lastLookMs = now;
    };
    QTimer lookTimer;
    QObject::connect(&lookTimer, &QTimer::timeout, [&] {
        if (!judged.empty() && !ended)
            look();
    });
    lookTimer.start(50);

    // A lateness beyond the longest read wait must show in the link's log once a request missed its
    // wait; checked once more when the fault ends.
    const auto checkSighting = [&](bool last) {
        if (sighted)
            return;
        const int logged = loggedLateness(form);
        if (logged > latenessAtSwitch || logged >= fault.LateMs - 450) {
            sighted = true;
            return;
        }
        if (form.Bus.NoReplyCount == noReplyAtSwitch) {
            sighted = last; // no request was late, so there was nothing to sight
            return;
        }
        if (passes - faultPass > 3 || last) {
            ++unsighted;
            sighted = true; // counted once
            std::printf("unsighted: %s not logged within %d passes\n", fault.Command.c_str(),
                        passes - faultPass);
        }
    };
    const auto clearFault = [&](const char *why, bool betweenPasses) {
        command("clear");
        faultActive = false;
        checkSighting(true);
        recovering = fault.Kind;
        clearedAtMs = soak.elapsed();
        passesSinceUsable = 0;
        spellCount = 0;
        // Values that change after the fault ended show whether the labels are live again; inside a pass
        // they would change between two reads that a label combines.
        if (betweenPasses)
            nextState();
        else
            stateDue = true;
        std::printf("pass %d at %lld: clear%s\n", passes, static_cast<long long>(soak.elapsed()), why);
    };

    QElapsedTimer faultSpell;
    QTimer spellCap;
    QObject::connect(&spellCap, &QTimer::timeout, [&] {
        if (faultActive && passMs > 0 && faultSpell.elapsed() >= spellLimitMs(fault, passMs))
            clearFault(" (time limit)", false);
    });
    spellCap.start(500);
    // A growing lateness is switched on again while its spell lasts, so it begins at other reads each time.
    QTimer growAgain;
    QObject::connect(&growAgain, &QTimer::timeout, [&] {
        if (faultActive && faultHeld && !fault.Growth.empty())
            for (const std::string &line : switchCommands(fault))
                command(line);
    });
    growAgain.start(GrowAgainMs);
    form.RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        ++passes;
        const Shown now = shownValues(form);
        if (learnStep < learnOrder.size()) {
            if (firstLearnEndMs < 0)
                firstLearnEndMs = run.elapsed();
            if (learnPass == 0)
                changeState(learnOrder[learnStep]);
            if (++learnPass == 3) {
                learned[learnStep] = now;
                learnPass = 0;
                if (++learnStep == learnOrder.size()) {
                    for (const auto &[name, view] : learned[0]) {
                        if (noReading(view.Text) || learned[3].at(name).Text != view.Text)
                            continue;
                        const auto blocks = labelBlocks.find(name);
                        judged[name] = {
                            {learned[0].at(name).Text, learned[1].at(name).Text, learned[2].at(name).Text},
                            {learned[0].at(name).Colour, learned[1].at(name).Colour,
                             learned[2].at(name).Colour},
                            view.Colour,
                            blocks == labelBlocks.end() ? nullptr : &blocks->second,
                            now.at(name)};
                    }
                    passMs = (run.elapsed() - firstLearnEndMs) / (passes - 1);
                    lastLookMs = run.elapsed();
                    soak.start();
                    std::printf(
                        "soak %s: %zu labels judged, %zu change with the state, a clean pass %lld ms\n",
                        qPrintable(transport), judged.size(),
                        static_cast<std::size_t>(std::count_if(judged.begin(), judged.end(),
                                                               [](const auto &t) {
                                                                   const auto &x = t.second.Texts;
                                                                   return x[0] != x[1] || x[1] != x[2];
                                                               })),
                        static_cast<long long>(passMs));
                }
            }
            return 0;
        }
        look();
        ++judgedPasses;
        ++passesSinceChange;
        ++passesSinceUsable;
        ++spellCount;
        checkSighting(false);

        bool allLive = true;
        for (const auto &[name, j] : judged) {
            const QString &seen = now.at(name).Text;
            const QString &current = j.Texts[static_cast<std::size_t>(state)];
            const bool usable = !faultActive;
            QString why;
            if (noReading(seen)) {
                allLive = allLive && noReading(current);
                if (usable && passesSinceUsable >= 3 && !noReading(current))
                    why = QStringLiteral("still no reading three passes after replies became usable");
            } else {
                allLive = allLive && seen == current;
                if (usable && passesSinceUsable > 2 && passesSinceChange > 2 && seen != current)
                    why = QStringLiteral("an old state more than two passes after the change");
                else if (!readColour(j, now.at(name)))
                    why = QStringLiteral("a value read again not in its live colour");
            }
            if (!why.isEmpty())
                countWrong(name, seen, why);
        }
        if (!recovering.empty() && allLive && !faultActive) {
            KindRecord &r = kinds[recovering];
            const qint64 ms = soak.elapsed() - clearedAtMs;
            r.RecoveryMaxMs = std::max(r.RecoveryMaxMs, ms);
            r.RecoverySumMs += ms;
            ++r.Recoveries;
            recovering.clear();
        }

        if (soak.elapsed() >= soakMs) {
            if (!ended) {
                ended = true;
                form.ClosePortClick();
            }
            return 0;
        }
        // The values change every three passes, and whenever a fault ends.
        if (judgedPasses % 3 == 0 || stateDue) {
            stateDue = false;
            nextState();
        }
        if (faultActive) {
            if (spellCount >= spellPasses(fault))
                clearFault("", true);
            return 0;
        }
        if (!recovering.empty() && spellCount < CleanPassesAtMost)
            return 0;
        if (!recovering.empty()) {
            ++kinds[recovering].NotRecovered;
            recovering.clear();
        }
        fault = schedule[nextFault++ % schedule.size()];
        for (const std::string &line : switchCommands(fault))
            command(line);
        faultCommand = Commands;
        faultActive = true;
        faultHeld = false;
        staleFlagged.clear();
        faultPass = passes;
        spellCount = 0;
        faultSpell.start();
        ++kinds[fault.Kind].Switches;
        targetsDrawn.insert(fault.Target);
        if (fault.LateMs > 0)
            latenessDrawn.insert(fault.LateMs);
        // Only on the serial line does a lateness beyond the longest read wait show in the log.
        latenessAtSwitch = loggedLateness(form);
        noReplyAtSwitch = form.Bus.NoReplyCount;
        sighted = !(serial && fault.LateMs >= 450);
        std::printf("pass %d at %lld: %s\n", passes, static_cast<long long>(soak.elapsed()),
                    fault.Command.c_str());
        return 0;
    });
    command("clear");
    form.OpenPortClick();
    done = true;
    watchdog.join();
    OnAcknowledged = nullptr;

    std::printf("\nsoak %s: %lld s, %d passes judged, %zu labels judged, %lld looks (longest gap %lld ms), "
                "%d control commands, no reply %d, errors %d, late replies dropped %d, wrong values %d, "
                "lateness not sighted %d, loop ended by %s\n",
                qPrintable(transport), static_cast<long long>(soak.elapsed() / 1000), judgedPasses,
                judged.size(), looks, static_cast<long long>(longestGapMs), Commands, form.Bus.NoReplyCount,
                form.Bus.ErrorCount, form.Bus.LateReplyCount, wrong, unsighted,
                ended ? "the soak's end" : "a failure");
    std::printf(
        "| transport | fault kind | switches | wrong | recoveries | recovery mean ms | recovery max ms "
        "| not recovered by next switch |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const auto &[kind, r] : kinds)
        std::printf("| %s | %s | %d | %d | %d | %lld | %lld | %d |\n", qPrintable(transport), kind.c_str(),
                    r.Switches, r.Wrong, r.Recoveries,
                    static_cast<long long>(r.Recoveries > 0 ? r.RecoverySumMs / r.Recoveries : 0),
                    static_cast<long long>(r.RecoveryMaxMs), r.NotRecovered);
    // What a soak of ten minutes or more must have met on every transport.
    std::string missing;
    for (const std::string &kind : simulatorKinds(transport))
        if (kinds.count(kind) == 0 || kinds.at(kind).Switches == 0)
            missing += " " + kind;
    for (const char *target : {"all", "id", "register", "function"})
        if (targetsDrawn.count(target) == 0)
            missing += std::string(" target=") + target;
    for (const int ms : {150, 1200})
        if (latenessDrawn.count(ms) == 0)
            missing += " LateReply value=" + std::to_string(ms);
    std::string late;
    for (const int ms : latenessDrawn)
        late += " " + std::to_string(ms);
    std::printf("schedule %s: %zu fault switches, lateness drawn (ms):%s, targets %zu of 4\n",
                qPrintable(transport), nextFault, late.c_str(), targetsDrawn.size());
    if (!missing.empty())
        std::printf("missing: not drawn in %lld s:%s\n", static_cast<long long>(soak.elapsed() / 1000),
                    missing.c_str());
    if (soakMs >= 600000 && !qEnvironmentVariableIsSet("HVN_SOAK_KINDS")) {
        EXPECT_EQ(missing, "");
    }
    EXPECT_TRUE(ended) << "the loop ended before the soak did";
    EXPECT_GT(judgedPasses, 0);
    EXPECT_GE(judged.size(), 40u);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(unsighted, 0);
}
