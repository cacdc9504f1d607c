// A soak, run by tools/soak.sh and never by the suite: the window polls the bundled chain served by the
// simulator program (serial line, TCP or radio, HVN_SOAK_TRANSPORT) while the devices' values change on a
// schedule and faults are switched on and off through its control FIFO.
//
// The judge first learns what every value label of the "Main" page shows in each value state. Then a label
// is wrong when it shows a text that no state showed; when it shows "??" three passes after replies became
// usable again; or when it keeps an old state's text more than two passes after a change while replies are
// usable. A lateness beyond the read wait must be sighted (the link logs the late reply) within three
// passes; wrong values before that sighting are counted apart. A watchdog fails a loop that stalls. The
// time from the end of a fault until every label shows a state set after it is the recovery time.
#include "mainwindow/form_main.h"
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
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using Shown = std::map<QString, QString>; // value label -> its text

Shown shownValues(const hvn::TForm_Main &form) {
    Shown shown;
    QWidget *page = form.Scroll_Page1->widget();
    for (auto *panel : page->findChildren<hvn::GroupPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->isHidden())
            continue;
        for (auto *label : panel->findChildren<hvn::ValueLabel *>())
            if (!label->isHidden())
                shown[label->objectName()] = label->text();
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
    int LateMs = 0;
};

// The fault switches in the order they are made, the same on every run. Each round switches every kind
// of the simulator once and the lateness three times (in the first round both ends of its range and its
// middle), so a transport whose passes are slow still meets them all; the kinds that touch only writes
// come last. The target turns over every device, device 1, one register and one function, and each kind's
// values turn over their range from round to round. HVN_SOAK_KINDS=<Kind,Kind,..> keeps only those kinds.
std::vector<FaultPick> faultSchedule(const QString &transport, int rounds) {
    static const std::vector<int> lateness = {1200, 150, 600, 800, 300, 1000, 450, 230, 900};
    const QStringList only =
        qEnvironmentVariable("HVN_SOAK_KINDS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::vector<FaultPick> schedule;
    int late = 0;
    for (int round = 0; round < rounds; ++round) {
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
                target = " register=" +
                         std::to_string(changedRegisters()[(n / 4) % changedRegisters().size()].First);
                break;
            case 3:
                f.Target = "function";
                target = " function=" + std::to_string(n / 4 % 2 == 0 ? 4 : 3);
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
    int WrongBeforeSighting = 0;
    qint64 RecoveryMaxMs = 0;
    qint64 RecoverySumMs = 0;
    int Recoveries = 0;
    int NotRecovered = 0;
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
    // FIFO.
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
    QString Line;
    QString Control;
    QString TcpPort;
    int Commands = 0;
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
    // that spoils every request (six seconds each over TCP) would hold the schedule up for minutes. A
    // clean spell lasts until every label shows a state set after the fault was cleared, at most three
    // passes (when the judge's rules have had their say).
    const int faultPasses = transport == QLatin1String("serial") ? 4 : 1;
    constexpr int CleanPassesAtMost = 3;
    const std::vector<FaultPick> schedule = faultSchedule(transport, 20);
    std::size_t nextFault = 0;
    // Learning: two clean passes per state, the third read; state 0 twice to leave out what changes by
    // itself (clocks, counters).
    const std::vector<int> learnOrder = {0, 1, 2, 0};
    std::vector<Shown> learned(learnOrder.size());
    std::size_t learnStep = 0;
    int learnPass = 0;
    std::map<QString, std::array<QString, StateCount>> texts; // judged labels: their text per state
    QElapsedTimer run;
    run.start();
    qint64 firstLearnEndMs = -1;
    qint64 passMs = 0; // a clean pass's time on this transport

    int passes = 0, judgedPasses = 0, wrong = 0, wrongBeforeSighting = 0, unsighted = 0;
    int state = 0, passesSinceChange = 100, passesSinceUsable = 100;
    bool faultActive = false;
    FaultPick fault;
    int faultPass = 0;
    int spellPasses = 0;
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

    const auto nextState = [&] {
        state = (state + 1) % StateCount;
        setState(state);
        passesSinceChange = 0;
    };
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
    const auto clearFault = [&](const char *why) {
        command("clear");
        faultActive = false;
        checkSighting(true);
        recovering = fault.Kind;
        clearedAtMs = soak.elapsed();
        passesSinceUsable = 0;
        spellPasses = 0;
        // Values that change after the fault ended show whether the labels are live again.
        nextState();
        std::printf("pass %d at %lld: clear%s\n", passes, static_cast<long long>(soak.elapsed()), why);
    };

    QElapsedTimer faultSpell;
    QTimer spellCap;
    QObject::connect(&spellCap, &QTimer::timeout, [&] {
        if (faultActive && passMs > 0 && faultSpell.elapsed() >= faultPasses * passMs * 5 / 4)
            clearFault(" (time limit)");
    });
    spellCap.start(500);
    form.RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        ++passes;
        const Shown now = shownValues(form);
        if (learnStep < learnOrder.size()) {
            if (firstLearnEndMs < 0)
                firstLearnEndMs = run.elapsed();
            if (learnPass == 0)
                setState(learnOrder[learnStep]);
            if (++learnPass == 3) {
                learned[learnStep] = now;
                learnPass = 0;
                if (++learnStep == learnOrder.size()) {
                    for (const auto &[name, text] : learned[0]) {
                        if (noReading(text) || learned[3].at(name) != text)
                            continue;
                        texts[name] = {learned[0].at(name), learned[1].at(name), learned[2].at(name)};
                    }
                    passMs = (run.elapsed() - firstLearnEndMs) / (passes - 1);
                    state = 0;
                    soak.start();
                    std::printf(
                        "soak %s: %zu labels judged, %zu change with the state, a clean pass %lld ms\n",
                        qPrintable(transport), texts.size(),
                        static_cast<std::size_t>(std::count_if(texts.begin(), texts.end(),
                                                               [](const auto &t) {
                                                                   return t.second[0] != t.second[1] ||
                                                                          t.second[1] != t.second[2];
                                                               })),
                        static_cast<long long>(passMs));
                }
            }
            return 0;
        }
        ++judgedPasses;
        ++passesSinceChange;
        ++passesSinceUsable;
        ++spellPasses;
        checkSighting(false);

        bool allLive = true;
        for (const auto &[name, byState] : texts) {
            const QString &seen = now.at(name);
            const QString &current = byState[static_cast<std::size_t>(state)];
            const bool usable = !faultActive;
            QString why;
            if (noReading(seen)) {
                allLive = allLive && noReading(current);
                if (usable && passesSinceUsable >= 3 && !noReading(current))
                    why = QStringLiteral("still no reading three passes after replies became usable");
            } else if (std::find(byState.begin(), byState.end(), seen) == byState.end()) {
                why = QStringLiteral("a text no state showed");
                allLive = false;
            } else {
                allLive = allLive && seen == current;
                if (usable && passesSinceUsable > 2 && passesSinceChange > 2 && seen != current)
                    why = QStringLiteral("an old state more than two passes after the change");
            }
            if (why.isEmpty())
                continue;
            const std::string kind = faultActive ? fault.Kind : (recovering.empty() ? "none" : recovering);
            if (!sighted) {
                ++wrongBeforeSighting;
                ++kinds[kind].WrongBeforeSighting;
                continue;
            }
            ++wrong;
            ++kinds[kind].Wrong;
            if (++wrongByLabel[name] <= 3)
                std::printf("wrong: pass %d at %lld under '%s', state %d: %s shows '%s' (%s)\n", passes,
                            static_cast<long long>(soak.elapsed()),
                            faultActive ? fault.Command.c_str() : "no fault", state, qPrintable(name),
                            qPrintable(seen), qPrintable(why));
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
        if (judgedPasses % 3 == 0)
            nextState();
        if (faultActive) {
            if (spellPasses >= faultPasses)
                clearFault("");
            return 0;
        }
        if (!recovering.empty() && spellPasses < CleanPassesAtMost)
            return 0;
        if (!recovering.empty()) {
            ++kinds[recovering].NotRecovered;
            recovering.clear();
        }
        fault = schedule[nextFault++ % schedule.size()];
        command(fault.Command);
        faultActive = true;
        faultPass = passes;
        spellPasses = 0;
        faultSpell.start();
        ++kinds[fault.Kind].Switches;
        targetsDrawn.insert(fault.Target);
        if (fault.LateMs > 0)
            latenessDrawn.insert(fault.LateMs);
        // Only on the serial line does a lateness beyond the longest read wait show in the log.
        latenessAtSwitch = loggedLateness(form);
        noReplyAtSwitch = form.Bus.NoReplyCount;
        sighted = !(transport == QLatin1String("serial") && fault.LateMs >= 450);
        std::printf("pass %d at %lld: %s\n", passes, static_cast<long long>(soak.elapsed()),
                    fault.Command.c_str());
        return 0;
    });
    command("clear");
    form.OpenPortClick();
    done = true;
    watchdog.join();

    std::printf("\nsoak %s: %lld s, %d passes judged, %zu labels judged, %d control commands, no reply %d, "
                "errors %d, late replies dropped %d, wrong values %d (before sighting %d), lateness not "
                "sighted %d, loop ended by %s\n",
                qPrintable(transport), static_cast<long long>(soak.elapsed() / 1000), judgedPasses,
                texts.size(), Commands, form.Bus.NoReplyCount, form.Bus.ErrorCount, form.Bus.LateReplyCount,
                wrong, wrongBeforeSighting, unsighted, ended ? "the soak's end" : "a failure");
    std::printf("| transport | fault kind | switches | wrong | wrong before sighting | recoveries | recovery "
                "mean ms | recovery max ms | not recovered by next switch |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const auto &[kind, r] : kinds)
        std::printf("| %s | %s | %d | %d | %d | %d | %lld | %lld | %d |\n", qPrintable(transport),
                    kind.c_str(), r.Switches, r.Wrong, r.WrongBeforeSighting, r.Recoveries,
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
    EXPECT_GE(texts.size(), 40u);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(unsighted, 0);
}
