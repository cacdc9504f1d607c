// The first connection as the README tells it: the start script places the configuration, starts
// helvarion-sim and runs the program in its folder; the port path the README says to type opens the
// simulated line from there.
#include "mainwindow/form_main.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString Source = QStringLiteral(HVN_SOURCE_DIR);

// The path the README tells the technician to type into the port box.
QString readmePortPath() {
    QFile f(Source + "/README.md");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    const QRegularExpression typed(QStringLiteral("type `([^`]+)`\\s+into the port box"));
    return typed.match(text).captured(1);
}

// A stand-in for the program: notes the folder it was started in and runs until its input closes.
void writeStandIn(const QString &build) {
    QDir().mkpath(build + "/sim");
    ASSERT_TRUE(QFile::link(QStringLiteral(HVN_SIM_PROGRAM), build + "/sim/helvarion-sim"));
    QFile program(build + "/helvarion");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\npwd -P > started.tmp && mv started.tmp started\nread line\n");
    program.close();
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
}

class CurrentDir {
public:
    explicit CurrentDir(const QString &dir) : Previous(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~CurrentDir() { QDir::setCurrent(Previous); }

private:
    QString Previous;
};

} // namespace

TEST(ReadmeFirstConnection, ThePortPathTheReadmeGivesOpensTheSimulatedLineWhereTheStartScriptRunsTheProgram) {
    const QString typed = readmePortPath();
    ASSERT_FALSE(typed.isEmpty()) << "README.md names no path to type into the port box";

    QTemporaryDir dir;
    const QString build = QFileInfo(dir.path()).canonicalFilePath();
    writeStandIn(build);
    // Another simulator may hold the Wi-Fi module's usual port; the script is told to take a free one.
    QTcpServer usualPort;
    usualPort.listen(QHostAddress::LocalHost, 5001);
    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HVN_SIM_TCP_PORT"), QStringLiteral("0"));
    start.setProcessEnvironment(env);
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start(QStringLiteral("bash"), {Source + "/tools/start.sh", build});
    ASSERT_TRUE(start.waitForStarted(5000));
    const QString startedFile = build + "/started";
    QString output;
    const QDeadlineTimer startLimit(60000);
    while (!QFileInfo::exists(startedFile) && !startLimit.hasExpired()) {
        start.waitForReadyRead(100);
        output += QString::fromUtf8(start.readAll());
    }
    ASSERT_TRUE(QFileInfo::exists(startedFile)) << output.toStdString();
    QFile started(startedFile);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    const QString programDir = QString::fromUtf8(started.readAll()).trimmed();
    EXPECT_EQ(programDir, build);
    EXPECT_TRUE(output.contains(QStringLiteral("Simulated inverters"))) << output.toStdString();

    bool opened = false;
    QString version;
    {
        CurrentDir inProgramDir(programDir);
        hvn::ScriptedDialogs dialogs;
        hvn::ScopedDialogs useDialogs(dialogs);
        auto form = std::make_unique<hvn::TForm_Main>(programDir);
        form->FormShow();
        const int standard = form->Combo_SelectMode->findText(QStringLiteral("Standard"));
        ASSERT_GE(standard, 0);
        form->Combo_SelectMode->setCurrentIndex(standard);
        emit form->Combo_SelectMode->activated(standard);
        form->Combo_COM->setEditText(typed);

        // A busy machine may cost a pass its reply: the version is awaited over a few passes.
        int passes = 0;
        form->RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
            if (stop == 1)
                return 1;
            opened = form->statusText(4) == QStringLiteral("COM Open");
            version = form->findChild<QLabel *>(QStringLiteral("Label_Display_Rev"))->text();
            if (++passes >= 20 || (!version.isEmpty() && version != QStringLiteral("??")))
                form->ClosePortClick();
            return 0;
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] { form->ClosePortClick(); });
        watchdog.start(60000);
        form->OpenPortClick();
        EXPECT_TRUE(dialogs.Messages.isEmpty()) << dialogs.Messages.join("; ").toStdString();
    }
    EXPECT_TRUE(opened);
    EXPECT_NE(version, QStringLiteral("??"));
    EXPECT_FALSE(version.isEmpty());

    start.closeWriteChannel();
    // Only a hang guard: the script ends when the program does.
    EXPECT_TRUE(start.waitForFinished(60000));
    EXPECT_FALSE(QFileInfo::exists(build + "/" + typed)) << "the simulator's line outlived the script";
}

// The chain for the "Auto ID" page: three devices that Modbus cannot tell apart (one ID, one speed), told
// apart only by their serial numbers.
TEST(ReadmeFirstConnection, AutoIdChainHoldsThreeInvertersOnOneIdAndOneSpeed) {
    std::vector<hvn::sim::SimDevice> devices;
    std::string error;
    ASSERT_TRUE(
        hvn::sim::loadChainFile((Source + "/resources/sim/autoid_chain.ini").toStdString(), devices, error))
        << error;
    ASSERT_EQ(devices.size(), 3u);
    std::set<std::string> serials;
    for (const hvn::sim::SimDevice &d : devices) {
        EXPECT_EQ(d.Id, devices.front().Id);
        EXPECT_EQ(d.BaudCode, 3);
        serials.insert(d.Serial);
    }
    EXPECT_EQ(serials.size(), 3u);
}

namespace {

// A free port on 127.0.0.1 as the system hands one out.
int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Reads the process's output until it holds the text or the process ends.
bool readUntil(QProcess &process, const QString &text, QString &output) {
    for (int i = 0; i < 600 && !output.contains(text); ++i) {
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(100);
        output += QString::fromUtf8(process.readAll());
    }
    return output.contains(text);
}

// Reads until the output holds one of the texts or the process ends; the text found, or an empty one.
QString readUntilOneOf(QProcess &process, const QStringList &texts, QString &output) {
    for (int i = 0; i < 600; ++i) {
        for (const QString &text : texts)
            if (output.contains(text))
                return text;
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(100);
        output += QString::fromUtf8(process.readAll());
    }
    return {};
}

} // namespace

// A language change ends the program after it started the program again. The start script keeps the
// simulator for the new program and stops it when that one ends. The stand-in is a shell placed as the
// program, so the new start runs from the build folder as the real one does.
TEST(ReadmeFirstConnection, TheSimulatorOutlivesALanguageRestartAndEndsWithTheLastProgram) {
    QTemporaryDir dir;
    const QString build = QFileInfo(dir.path()).canonicalFilePath();
    QDir().mkpath(build + "/sim");
    ASSERT_TRUE(QFile::link(QStringLiteral(HVN_SIM_PROGRAM), build + "/sim/helvarion-sim"));
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), build + "/helvarion"));
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);

    QProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HVN_SIM_TCP_PORT"), QString::number(port));
    start.setProcessEnvironment(env);
    start.start(QStringLiteral("bash"), {Source + "/tools/start.sh", build});
    ASSERT_TRUE(start.waitForStarted(5000));
    QString output;
    ASSERT_TRUE(readUntil(start, QStringLiteral("Frame log: ") + build + "/sim-frames.log", output))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("write commands to ") + build + "/sim-control"))
        << output.toStdString();

    // The program starts itself again and ends.
    const QString stop = build + "/stop";
    start.write(QStringLiteral("\"%1/helvarion\" -c 'while [ ! -e \"%2\" ]; do sleep 0.1; done' </dev/null "
                               ">/dev/null 2>&1 &\nexit\n")
                    .arg(build, stop)
                    .toUtf8());
    start.closeWriteChannel();
    ASSERT_TRUE(readUntil(start, QStringLiteral("started again"), output)) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(build + "/ttyHVN0")) << "the line went with the first program";
    {
        QFile control(build + "/sim-control");
        ASSERT_TRUE(control.open(QIODevice::WriteOnly)) << "the simulator's control FIFO is gone";
        control.write("set 1 hr 40000 7\n");
    }
    EXPECT_TRUE(readUntil(start, QStringLiteral("control set 1 hr 40000 7: ok"), output))
        << output.toStdString();

    QFile(stop).open(QIODevice::WriteOnly);
    EXPECT_TRUE(start.waitForFinished(30000)) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(build + "/ttyHVN0")) << "the simulator outlived the last program";
    EXPECT_FALSE(QFileInfo::exists(build + "/sim-control"));
}

// Another program holds the Wi-Fi module's port: the start script still gets the line and the radio
// modem, and the simulator says why the module is off.
TEST(ReadmeFirstConnection, TheSimulatorKeepsTheLineAndTheRadioWhenTheWifiPortIsTaken) {
    QTemporaryDir dir;
    const QString build = QFileInfo(dir.path()).canonicalFilePath();
    QDir().mkpath(build + "/sim");
    ASSERT_TRUE(QFile::link(QStringLiteral(HVN_SIM_PROGRAM), build + "/sim/helvarion-sim"));
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), build + "/helvarion"));
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(taken.serverPort());

    QProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HVN_SIM_TCP_PORT"), port);
    start.setProcessEnvironment(env);
    start.start(QStringLiteral("bash"), {Source + "/tools/start.sh", build});
    ASSERT_TRUE(start.waitForStarted(5000));
    QString output;
    // The script and the simulator write at once: each line is awaited on its own.
    EXPECT_TRUE(readUntil(start,
                          "helvarion-sim: the Wi-Fi module is off: cannot listen on 127.0.0.1:" + port +
                              ": Address already in use",
                          output))
        << output.toStdString();
    ASSERT_TRUE(readUntil(start, QStringLiteral("Frame log: "), output)) << output.toStdString();
    // The simulator's last start-up line: its control FIFO is there.
    ASSERT_TRUE(readUntil(start, QStringLiteral("\ndevices "), output)) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Simulated inverters"))) << output.toStdString();
    for (const char *line : {"/ttyHVN0", "/ttyHVN1"})
        EXPECT_TRUE(QFileInfo(build + line).symLinkTarget().startsWith(QStringLiteral("/dev/pts/"))) << line;
    {
        QFile control(build + "/sim-control");
        ASSERT_TRUE(control.open(QIODevice::WriteOnly)) << "the simulator's control FIFO is missing";
        control.write("set 1 hr 40000 7\n");
    }
    EXPECT_TRUE(readUntil(start, QStringLiteral("control set 1 hr 40000 7: ok"), output))
        << output.toStdString();

    start.write("exit\n");
    start.closeWriteChannel();
    EXPECT_TRUE(start.waitForFinished(30000)) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(build + "/ttyHVN0")) << "the simulator outlived the program";
}

namespace {

// The stand-in program is a shell reading its commands from the script's input, as in the test above.
void placeShellProgram(const QString &build) {
    QDir().mkpath(build + "/sim");
    ASSERT_TRUE(QFile::link(QStringLiteral(HVN_SIM_PROGRAM), build + "/sim/helvarion-sim"));
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), build + "/helvarion"));
}

// A start script that a failed check leaves running is stopped as Ctrl-C stops it, simulator and all.
class StartScript : public QProcess {
public:
    ~StartScript() override {
        if (state() == QProcess::NotRunning)
            return;
        closeWriteChannel();
        terminate();
        waitForFinished(30000);
    }
};

void startScript(QProcess &start, const QString &build, int port,
                 const QProcessEnvironment &extra = QProcessEnvironment()) {
    start.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HVN_SIM_TCP_PORT"), QString::number(port));
    env.insert(extra);
    start.setProcessEnvironment(env);
    start.start(QStringLiteral("bash"), {Source + "/tools/start.sh", build});
}

// What identifies a file the simulator made: the inode of the name itself and, for a link, its target.
struct FileMark {
    ino_t Inode = 0;
    QString Target;
    bool operator==(const FileMark &o) const { return Inode == o.Inode && Target == o.Target; }
};

FileMark markOf(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, QFileInfo(path).symLinkTarget()};
}

// The ids of the processes running the program file, and naming the argument on their command line when
// one is given.
std::vector<pid_t> idsOf(const QString &program, const QByteArray &argument = {}) {
    struct stat file {};
    if (::stat(QFile::encodeName(program).constData(), &file) != 0)
        return {};
    std::vector<pid_t> ids;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        struct stat exe {};
        if (::stat(QFile::encodeName("/proc/" + pid + "/exe").constData(), &exe) != 0 ||
            exe.st_dev != file.st_dev || exe.st_ino != file.st_ino)
            continue;
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (argument.isEmpty() ||
            (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(argument)))
            ids.push_back(pid.toInt());
    }
    return ids;
}

int processesOf(const QString &program, const QByteArray &argument = {}) {
    return static_cast<int>(idsOf(program, argument).size());
}

std::vector<pid_t> simulatorsOf(const QString &build) {
    return idsOf(QStringLiteral(HVN_SIM_PROGRAM), QFile::encodeName(build + "/sim-control"));
}

int simulatorsServing(const QString &build) {
    return static_cast<int>(simulatorsOf(build).size());
}

// A killed process leaves /proc before it has closed its files: its lock goes a moment later.
bool simLockFree(const QString &build) {
    const int fd = ::open(QFile::encodeName(build + "/sim.lock").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Starts the first script and waits until its simulator is up and its frame log holds a line.
void startServing(QProcess &start, const QString &build, int port, QString &output, QTcpSocket &client) {
    startScript(start, build, port);
    ASSERT_TRUE(start.waitForStarted(5000));
    ASSERT_TRUE(readUntil(start, QStringLiteral("\ndevices "), output)) << output.toStdString();
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(client.waitForConnected(10000));
    const QDeadlineTimer limit(30000);
    while (QFileInfo(build + "/sim-frames.log").size() == 0 && !limit.hasExpired())
        QThread::msleep(20);
    ASSERT_GT(QFileInfo(build + "/sim-frames.log").size(), 0);
}

// What a start whose program has ended says while another program of the build folder keeps its
// simulator, and what it adds only after a language change.
const QString StayLine = QStringLiteral("the simulated inverters stay until it ends");
const QString LanguageLine = QStringLiteral("started again (a language change)");

bool controlAnswers(QProcess &start, const QString &build, QString &output) {
    QFile control(build + "/sim-control");
    if (!control.open(QIODevice::WriteOnly))
        return false;
    control.write("set 1 hr 40000 7\n");
    control.close();
    return readUntil(start, QStringLiteral("control set 1 hr 40000 7: ok"), output);
}

} // namespace

// A second start while the first runs (the README: it brings the running window to the front) leaves
// the running simulator and everything it made in the build folder as it is.
TEST(ReadmeFirstConnection, TheSimulatorOfARunningStartIsLeftAloneByASecondStart) {
    QTemporaryDir dir;
    const QString build = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_NO_FATAL_FAILURE(placeShellProgram(build));
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    StartScript first;
    QString firstOutput;
    QTcpSocket client;
    ASSERT_NO_FATAL_FAILURE(startServing(first, build, port, firstOutput, client));

    const QStringList names = {"/ttyHVN0", "/ttyHVN1", "/sim-control", "/sim-frames.log"};
    std::vector<FileMark> before;
    for (const QString &name : names)
        before.push_back(markOf(build + name));
    const qint64 logSize = QFileInfo(build + "/sim-frames.log").size();

    // The second program ends at once, as the real one does when another holds the window.
    StartScript second;
    startScript(second, build, port);
    ASSERT_TRUE(second.waitForStarted(5000));
    second.write("exit\n");
    second.closeWriteChannel();
    const bool secondEnded = second.waitForFinished(30000);
    const QString secondOutput = QString::fromUtf8(second.readAll());
    EXPECT_TRUE(secondEnded) << secondOutput.toStdString();
    EXPECT_EQ(secondOutput.trimmed().count(QLatin1Char('\n')), 0) << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains(QStringLiteral("started again"))) << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains(QStringLiteral("Frame log"))) << secondOutput.toStdString();
    EXPECT_EQ(simulatorsServing(build), 1);

    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(markOf(build + names[int(i)]) == before[i]) << names[int(i)].toStdString();
    // The running simulator logs on where it was: a truncated log would now begin with NUL bytes.
    client.disconnectFromHost();
    QByteArray frames;
    const QDeadlineTimer limit(30000);
    while (!frames.contains("closed by the peer") && !limit.hasExpired()) {
        QThread::msleep(20);
        QFile log(build + "/sim-frames.log");
        if (log.open(QIODevice::ReadOnly))
            frames = log.readAll();
    }
    EXPECT_GE(frames.size(), logSize);
    EXPECT_FALSE(frames.contains('\0')) << "the frame log was truncated under the running simulator";
    EXPECT_TRUE(controlAnswers(first, build, firstOutput)) << firstOutput.toStdString();

    second.terminate();
    second.waitForFinished(30000);
    first.write("exit\n");
    first.closeWriteChannel();
    EXPECT_TRUE(first.waitForFinished(30000)) << firstOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(build + "/ttyHVN0")) << "the simulator outlived the last program";
}

// A second start whose program runs beside the first start's; then the first program ends, and the
// second start's program is the one left.
void firstProgramEndsWhileTheSecondRuns(StartScript &first, StartScript &second, const QString &build,
                                        int port) {
    startScript(second, build, port);
    ASSERT_TRUE(second.waitForStarted(5000));
    const QString secondRuns = build + "/second-runs";
    second.write(QStringLiteral(": > \"%1\"\n").arg(secondRuns).toUtf8());
    const QDeadlineTimer limit(60000);
    while (!QFileInfo::exists(secondRuns) && !limit.hasExpired())
        second.waitForReadyRead(100);
    ASSERT_TRUE(QFileInfo::exists(secondRuns)) << second.readAll().toStdString();
    first.write("exit\n");
    first.waitForBytesWritten(30000);
    first.closeWriteChannel();
    const QDeadlineTimer firstEnds(60000);
    while (processesOf(build + "/helvarion") > 1 && !firstEnds.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(processesOf(build + "/helvarion"), 1);
}

// When the first start's program ends while the second start's runs, the simulator serves on and goes
// with the last program.
TEST(ReadmeFirstConnection, TheSimulatorStaysForTheSecondStartsProgramAndEndsWithIt) {
    QTemporaryDir dir;
    const QString build = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_NO_FATAL_FAILURE(placeShellProgram(build));
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    StartScript first;
    QString firstOutput;
    QTcpSocket client;
    ASSERT_NO_FATAL_FAILURE(startServing(first, build, port, firstOutput, client));

    StartScript second;
    ASSERT_NO_FATAL_FAILURE(firstProgramEndsWhileTheSecondRuns(first, second, build, port));
    EXPECT_TRUE(controlAnswers(first, build, firstOutput)) << firstOutput.toStdString();
    EXPECT_TRUE(QFileInfo::exists(build + "/ttyHVN0"));

    second.write("exit\n");
    second.closeWriteChannel();
    EXPECT_TRUE(second.waitForFinished(30000));
    EXPECT_TRUE(first.waitForFinished(30000)) << firstOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(build + "/ttyHVN0")) << "the simulator outlived the last program";
    EXPECT_FALSE(QFileInfo::exists(build + "/sim-control"));
}

// The first start's program ends while the second start's runs: the first start waits for that program.
// A third start then finds the simulator serving and starts its program at once, waiting for no other
// start.
TEST(ReadmeFirstConnection, AThirdStartWhileTheFirstWaitsForTheSecondsProgramStartsAtOnce) {
    QTemporaryDir dir;
    const QString build = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_NO_FATAL_FAILURE(placeShellProgram(build));
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    StartScript first;
    QString firstOutput;
    QTcpSocket client;
    ASSERT_NO_FATAL_FAILURE(startServing(first, build, port, firstOutput, client));

    StartScript second;
    ASSERT_NO_FATAL_FAILURE(firstProgramEndsWhileTheSecondRuns(first, second, build, port));
    ASSERT_EQ(first.state(), QProcess::Running);

    StartScript third;
    startScript(third, build, port);
    ASSERT_TRUE(third.waitForStarted(5000));
    const QString thirdRuns = build + "/third-runs";
    third.write(QStringLiteral(": > \"%1\"\n").arg(thirdRuns).toUtf8());
    QString thirdOutput;
    const QString waiting = QStringLiteral("Another start is starting the simulated inverters");
    const QString alreadyRun = QStringLiteral("Simulated inverters already run for ") + build;
    ASSERT_EQ(readUntilOneOf(third, {waiting, alreadyRun}, thirdOutput).toStdString(),
              alreadyRun.toStdString())
        << thirdOutput.toStdString();
    // Its program runs while the second start's does.
    const QDeadlineTimer runs(60000);
    while (!QFileInfo::exists(thirdRuns) && !runs.hasExpired())
        third.waitForReadyRead(100);
    EXPECT_TRUE(QFileInfo::exists(thirdRuns)) << thirdOutput.toStdString();
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_EQ(processesOf(build + "/helvarion"), 2);
    EXPECT_TRUE(controlAnswers(first, build, firstOutput)) << firstOutput.toStdString();

    for (StartScript *script : {&second, &third}) {
        script->write("exit\n");
        script->waitForBytesWritten(30000);
        script->closeWriteChannel();
    }
    for (StartScript *script : {&second, &third})
        EXPECT_TRUE(script->waitForFinished(30000));
    EXPECT_TRUE(first.waitForFinished(30000)) << firstOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(build + "/ttyHVN0")) << "the simulator outlived the last program";
}

// The simulator alone died (killed) while the first start's program runs. The next start finds no
// simulator serving the build folder: it starts one, its program ends at once (the running window comes to
// the front), and it keeps its simulator for the running program, until that one ends; no language changed.
TEST(ReadmeFirstConnection, AStartAfterTheSimulatorAloneDiedServesTheRunningProgramAndNamesNoLanguageChange) {
    QTemporaryDir dir;
    const QString build = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_NO_FATAL_FAILURE(placeShellProgram(build));
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    StartScript first;
    QString firstOutput;
    QTcpSocket client;
    ASSERT_NO_FATAL_FAILURE(startServing(first, build, port, firstOutput, client));
    const std::vector<pid_t> simulator = simulatorsOf(build);
    ASSERT_EQ(simulator.size(), 1u);
    ASSERT_EQ(::kill(simulator.front(), SIGKILL), 0);
    const QDeadlineTimer gone(30000);
    while ((simulatorsServing(build) > 0 || !simLockFree(build)) && !gone.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(simulatorsServing(build), 0);
    ASSERT_TRUE(simLockFree(build));

    StartScript second;
    const int secondPort = freeLoopbackPort();
    ASSERT_NE(secondPort, 0);
    startScript(second, build, secondPort);
    ASSERT_TRUE(second.waitForStarted(5000));
    second.write("exit\n");
    second.closeWriteChannel();
    QString secondOutput;
    ASSERT_TRUE(readUntil(second, StayLine, secondOutput)) << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains(LanguageLine)) << secondOutput.toStdString();
    EXPECT_TRUE(secondOutput.contains("A program of " + build + " still runs")) << secondOutput.toStdString();
    EXPECT_TRUE(secondOutput.contains(QStringLiteral("Simulated inverters ("))) << secondOutput.toStdString();
    EXPECT_EQ(simulatorsServing(build), 1);
    EXPECT_TRUE(controlAnswers(second, build, secondOutput)) << secondOutput.toStdString();

    first.write("exit\n");
    first.closeWriteChannel();
    EXPECT_TRUE(first.waitForFinished(30000)) << firstOutput.toStdString();
    EXPECT_TRUE(second.waitForFinished(30000)) << secondOutput.toStdString();
    secondOutput += QString::fromUtf8(second.readAll());
    EXPECT_FALSE(secondOutput.contains(LanguageLine)) << secondOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(build + "/ttyHVN0")) << "the simulator outlived the last program";
    EXPECT_FALSE(QFileInfo::exists(build + "/sim-control"));
}

namespace {

// Stand-ins for the commands named, first in the PATH the returned environment gives a start script: each
// runs the real command and then notes "<exit status> <arguments>" as a line in the file notes.
QProcessEnvironment notingCommands(const QString &folder, const QStringList &commands, const QString &notes) {
    QDir().mkpath(folder);
    for (const QString &command : commands) {
        QFile standIn(folder + "/" + command);
        if (!standIn.open(QIODevice::WriteOnly))
            return {};
        standIn.write(QStringLiteral("#!/bin/sh\n\"%1\" \"$@\"\nstatus=$?\necho \"$status $*\" >> \"%2\"\n"
                                     "exit $status\n")
                          .arg(QStandardPaths::findExecutable(command), notes)
                          .toUtf8());
        standIn.close();
        standIn.setPermissions(standIn.permissions() | QFileDevice::ExeOwner);
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), folder + ":" + qEnvironmentVariable("PATH"));
    return env;
}

// The lines noted that begin with the text.
int notedLines(const QString &notes, const QString &begin) {
    QFile file(notes);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const QString &line) { return line.startsWith(begin); }));
}

// A FIFO whose buffer is full, held open here: a process writing to it waits until it is drained.
class FullFifo {
public:
    explicit FullFifo(const QString &path) {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            return;
        Fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const char byte = '.';
        while (Fd >= 0 && ::write(Fd, &byte, 1) == 1) {
        }
        Full = Fd >= 0 && errno == EAGAIN;
    }
    ~FullFifo() {
        if (Fd >= 0)
            ::close(Fd);
    }
    FullFifo(const FullFifo &) = delete;
    FullFifo &operator=(const FullFifo &) = delete;

    bool full() const { return Full; }
    void drain() const {
        char bytes[4096];
        while (::read(Fd, bytes, sizeof bytes) > 0) {
        }
    }

private:
    int Fd = -1;
    bool Full = false;
};

} // namespace

// The start that runs the simulator waits for start.lock at its end. A second start that has chosen the
// running simulator holds that lock until it ends, so the simulator stays between that choice and the
// second program, even when the first program ends in between and the first start has looked for
// programs since. The second start is held after its choice by its output: a full FIFO.
TEST(ReadmeFirstConnection, ASecondStartThatChoseTheRunningSimulatorKeepsItUntilItsProgramRuns) {
    QTemporaryDir dir;
    const QString build = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_NO_FATAL_FAILURE(placeShellProgram(build));
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    const QString firstNotes = dir.filePath(QStringLiteral("first-notes"));
    const QString secondNotes = dir.filePath(QStringLiteral("second-notes"));
    const QProcessEnvironment firstEnv = notingCommands(dir.filePath("first-bin"), {"sleep"}, firstNotes);
    const QProcessEnvironment secondEnv = notingCommands(dir.filePath("second-bin"), {"flock"}, secondNotes);
    ASSERT_FALSE(firstEnv.isEmpty() || secondEnv.isEmpty());

    StartScript first;
    QString firstOutput;
    startScript(first, build, port, firstEnv);
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(readUntil(first, QStringLiteral("\ndevices "), firstOutput)) << firstOutput.toStdString();
    // The simulator says it is up before the first start has started its program.
    const QDeadlineTimer firstRuns(60000);
    while (processesOf(build + "/helvarion") == 0 && !firstRuns.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(processesOf(build + "/helvarion"), 1);

    const FullFifo secondOut(dir.filePath(QStringLiteral("second-out")));
    ASSERT_TRUE(secondOut.full());
    StartScript second;
    second.setStandardOutputFile(dir.filePath(QStringLiteral("second-out")));
    startScript(second, build, port, secondEnv);
    ASSERT_TRUE(second.waitForStarted(5000));
    // The second start found sim.lock held: it has chosen the running simulator.
    const QDeadlineTimer chosen(60000);
    while (notedLines(secondNotes, QStringLiteral("1 -n 9")) == 0 && !chosen.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(notedLines(secondNotes, QStringLiteral("1 -n 9")), 1);
    ASSERT_EQ(processesOf(build + "/helvarion"), 1);

    // The first program ends. Two of the first start's waits ending after that put one look for programs
    // between them, unless the first start ended.
    first.write("exit\n");
    first.waitForBytesWritten(30000);
    first.closeWriteChannel();
    const QDeadlineTimer firstEnds(60000);
    while (processesOf(build + "/helvarion") > 0 && !firstEnds.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(processesOf(build + "/helvarion"), 0);
    const int waited = notedLines(firstNotes, QStringLiteral("0 1"));
    const QDeadlineTimer looked(60000);
    while (first.state() != QProcess::NotRunning &&
           notedLines(firstNotes, QStringLiteral("0 1")) < waited + 2 && !looked.hasExpired())
        first.waitForFinished(100);
    firstOutput += QString::fromUtf8(first.readAll());
    EXPECT_EQ(first.state(), QProcess::Running) << firstOutput.toStdString();

    // The second program runs: the simulator still serves the folder.
    secondOut.drain();
    const QDeadlineTimer runs(60000);
    while (processesOf(build + "/helvarion") == 0 && !runs.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(processesOf(build + "/helvarion"), 1);
    EXPECT_EQ(simulatorsServing(build), 1);
    EXPECT_TRUE(controlAnswers(first, build, firstOutput)) << firstOutput.toStdString();

    second.write("exit\n");
    second.closeWriteChannel();
    EXPECT_TRUE(second.waitForFinished(30000));
    EXPECT_TRUE(first.waitForFinished(30000)) << firstOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(build + "/ttyHVN0")) << "the simulator outlived the last program";
}

namespace {

// What stands at the simulator's control name before a start: a plain file (a README command written
// while no simulator ran) is replaced by the FIFO; anything else is the user's and the simulator refuses it.
enum class LeftAtControl { PlainFile, Folder, LinkToAFileElsewhere };

} // namespace

TEST(ReadmeFirstConnection, TheSimulatorTakesItsControlNameOnlyFromALeftoverPlainFile) {
    struct Case {
        const char *name;
        LeftAtControl left;
    };
    for (const Case c :
         {Case{"folder", LeftAtControl::Folder}, Case{"link", LeftAtControl::LinkToAFileElsewhere},
          Case{"plain file", LeftAtControl::PlainFile}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString build = QFileInfo(dir.path()).canonicalFilePath() + "/build";
        ASSERT_NO_FATAL_FAILURE(placeShellProgram(build));
        const QString control = build + "/sim-control";
        const QString elsewhere = dir.filePath(QStringLiteral("notes"));
        const QByteArray written = "fault NoReply id=2 count=5\n";
        if (c.left == LeftAtControl::Folder) {
            ASSERT_TRUE(QDir().mkpath(control + "/kept"));
        } else {
            QFile file(c.left == LeftAtControl::PlainFile ? control : elsewhere);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(written);
        }
        if (c.left == LeftAtControl::LinkToAFileElsewhere) {
            ASSERT_TRUE(QFile::link(elsewhere, control));
        }
        const int port = freeLoopbackPort();
        ASSERT_NE(port, 0);

        StartScript start;
        startScript(start, build, port);
        ASSERT_TRUE(start.waitForStarted(5000));
        QString output;
        const QString refused = control + " exists and is no FIFO";
        const QString served = QStringLiteral("\ndevices ");
        const QString replacedLine =
            "Replaced the plain file " + control + " by the simulator's control FIFO.";
        const std::string found = readUntilOneOf(start, {served, refused}, output).toStdString();
        if (c.left == LeftAtControl::PlainFile) {
            ASSERT_EQ(found, served.toStdString()) << output.toStdString();
            EXPECT_TRUE(readUntil(start, replacedLine, output)) << output.toStdString();
            EXPECT_EQ(output.count(QStringLiteral("Replaced the plain file")), 1) << output.toStdString();
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(control).constData(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            EXPECT_TRUE(controlAnswers(start, build, output)) << output.toStdString();
        } else {
            EXPECT_EQ(found, refused.toStdString()) << output.toStdString();
        }

        start.write("exit\n");
        start.closeWriteChannel();
        EXPECT_TRUE(start.waitForFinished(30000)) << output.toStdString();
        output += QString::fromUtf8(start.readAll());
        if (c.left == LeftAtControl::PlainFile)
            continue;
        EXPECT_FALSE(output.contains(QStringLiteral("plain file"))) << output.toStdString();
        if (c.left == LeftAtControl::Folder) {
            EXPECT_TRUE(QFileInfo(control + "/kept").isDir());
        } else {
            EXPECT_TRUE(QFileInfo(control).isSymLink());
            EXPECT_EQ(QFileInfo(control).canonicalFilePath(), QFileInfo(elsewhere).canonicalFilePath());
            QFile notes(elsewhere);
            ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
            EXPECT_EQ(notes.readAll(), written);
        }
    }
}

namespace {

const QString DidNotStart = QStringLiteral("The simulated inverters did not start");

// Whether anything stands at the path, a link to nothing included.
bool anyFileAt(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A terminal of another program: a pseudo-terminal held open on both ends, raw, so that whatever is
// written to its device can be read back whole.
class HeldTerminal {
public:
    HeldTerminal() {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0 ||
            ::ptsname_r(Master, name, sizeof name) != 0)
            return;
        Device = QString::fromLocal8Bit(name);
        Slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (Slave < 0 || ::tcgetattr(Slave, &t) != 0)
            return;
        ::cfmakeraw(&t);
        Ready = ::tcsetattr(Slave, TCSANOW, &t) == 0 && ::fcntl(Master, F_SETFL, O_NONBLOCK) == 0;
    }
    ~HeldTerminal() {
        if (Slave >= 0)
            ::close(Slave);
        if (Master >= 0)
            ::close(Master);
    }
    HeldTerminal(const HeldTerminal &) = delete;
    HeldTerminal &operator=(const HeldTerminal &) = delete;

    bool ready() const { return Ready; }
    const QString &device() const { return Device; }
    QByteArray received() const {
        QByteArray bytes;
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(Master, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<int>(n));
        return bytes;
    }

private:
    int Master = -1;
    int Slave = -1;
    QString Device;
    bool Ready = false;
};

// The shell script as the build folder's simulator, and a shell as its program (which ends on "exit").
void placeStandInSimulator(const QString &build, const char *script) {
    QDir().mkpath(build + "/sim");
    QFile simulator(build + "/sim/helvarion-sim");
    ASSERT_TRUE(simulator.open(QIODevice::WriteOnly));
    simulator.write(script);
    simulator.close();
    simulator.setPermissions(simulator.permissions() | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), build + "/helvarion"));
}

// A stand-in for a simulator refused after making its links that is slow to go: it keeps them until the
// program runs (a file "started" in the build folder), or 2 s at most, and then ends as the simulator does.
void placeSlowRefusedSimulator(const QString &build) {
    placeStandInSimulator(build, R"(#!/bin/sh
while [ $# -gt 0 ]; do
  case $1 in
    --pty) line=$2 ;;
    --radio-pty) radio=$2 ;;
    --control) control=$2 ;;
  esac
  shift
done
ln -s /dev/null "$line" && ln -s /dev/null "$radio" || exit 1
echo "helvarion-sim: $control exists and is no FIFO" >&2
i=0
while [ ! -e "${line%/*}/started" ] && [ $i -lt 20 ]; do sleep 0.1; i=$((i + 1)); done
rm -f "$line" "$radio"
exit 1
)");
}

// A stand-in for a simulator that makes its links and then hangs without ever saying "ready"; it notes its
// process id in the file "sim.pid" of the build folder.
void placeSilentSimulator(const QString &build) {
    placeStandInSimulator(build, R"(#!/bin/sh
while [ $# -gt 0 ]; do
  case $1 in
    --pty) line=$2 ;;
    --radio-pty) radio=$2 ;;
  esac
  shift
done
ln -s /dev/null "$line" && ln -s /dev/null "$radio" || exit 1
echo $$ > "${line%/*}/sim.pid"
exec sleep 600
)");
}

// The process whose id the file holds, while it runs; 0 otherwise.
pid_t runningFrom(const QString &pidFile) {
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const pid_t pid = file.readAll().trimmed().toInt();
    return pid > 0 && ::kill(pid, 0) == 0 ? pid : 0;
}

} // namespace

// A folder at the control name: the simulator makes its links, is refused and removes them as it ends; or a
// simulator makes its links and never says "ready". However long that takes, the script shows the refusal,
// says the simulator did not start, never announces it and leaves neither a simulator, its lock nor a link.
TEST(ReadmeFirstConnection, ASimulatorRefusedAfterMakingItsLinksIsNeverAnnounced) {
    enum class Simulator { Real, SlowToGo, NeverReady };
    struct Case {
        const char *name;
        Simulator simulator;
    };
    for (const Case c :
         {Case{"the simulator", Simulator::Real}, Case{"a simulator slow to go", Simulator::SlowToGo},
          Case{"a simulator that never says ready", Simulator::NeverReady}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString build = QFileInfo(dir.path()).canonicalFilePath();
        QProcessEnvironment extra;
        if (c.simulator == Simulator::SlowToGo) {
            ASSERT_NO_FATAL_FAILURE(placeSlowRefusedSimulator(build));
        } else if (c.simulator == Simulator::NeverReady) {
            ASSERT_NO_FATAL_FAILURE(placeSilentSimulator(build));
            extra.insert(QStringLiteral("HVN_SIM_READY_WAIT"), QStringLiteral("1"));
        } else {
            ASSERT_NO_FATAL_FAILURE(placeShellProgram(build));
        }
        const QString control = build + "/sim-control";
        ASSERT_TRUE(QDir().mkpath(control));
        const int port = freeLoopbackPort();
        ASSERT_NE(port, 0);

        StartScript script;
        startScript(script, build, port, extra);
        ASSERT_TRUE(script.waitForStarted(5000));
        script.write(": > started\nexit\n");
        script.closeWriteChannel();
        ASSERT_TRUE(script.waitForFinished(60000));
        const QString output = QString::fromUtf8(script.readAll());
        if (c.simulator != Simulator::NeverReady) {
            EXPECT_TRUE(output.contains(control + " exists and is no FIFO")) << output.toStdString();
        }
        EXPECT_TRUE(output.contains(DidNotStart)) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("Simulated inverters"))) << output.toStdString();
        EXPECT_FALSE(anyFileAt(build + "/ttyHVN0"));
        EXPECT_FALSE(anyFileAt(build + "/ttyHVN1"));
        EXPECT_TRUE(QFileInfo(control).isDir());
        EXPECT_EQ(simulatorsServing(build), 0);
        const pid_t left = runningFrom(build + "/sim.pid");
        EXPECT_EQ(left, 0) << "the simulator that never said ready still runs";
        EXPECT_TRUE(simLockFree(build));
        if (left != 0)
            ::kill(left, SIGKILL);
    }
}

// A simulator killed earlier left its line or radio link, pointing at a terminal the system has since given
// to another program. A start whose simulator is refused (before it makes its links, or after) neither
// offers that link nor leaves it: the program, connecting as it would be told, finds no line and writes
// nothing to the other terminal.
TEST(ReadmeFirstConnection, ALineLinkLeftByAKilledSimulatorIsRemovedNotOffered) {
    enum class Refused { Chain, ControlName };
    struct Case {
        const char *name;
        Refused refused;
        const char *left;
    };
    for (const Case c : {Case{"chain file, line", Refused::Chain, "ttyHVN0"},
                         Case{"folder at the control name, line", Refused::ControlName, "ttyHVN0"},
                         Case{"chain file, radio", Refused::Chain, "ttyHVN1"},
                         Case{"folder at the control name, radio", Refused::ControlName, "ttyHVN1"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString build = QFileInfo(dir.path()).canonicalFilePath();
        ASSERT_NO_FATAL_FAILURE(placeShellProgram(build));
        const HeldTerminal other;
        ASSERT_TRUE(other.ready());
        const QString left = QLatin1String(c.left);
        ASSERT_TRUE(QFile::link(other.device(), build + "/" + left));
        QProcessEnvironment extra;
        QString refusal;
        if (c.refused == Refused::Chain) {
            const QString chain = dir.filePath(QStringLiteral("chain.ini"));
            QFile file(chain);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Device1]\nId = 1\nNonsense = 3\n");
            extra.insert(QStringLiteral("HVN_SIM_CHAIN"), chain);
            refusal = chain + ": line 3: unknown key Nonsense";
        } else {
            ASSERT_TRUE(QDir().mkpath(build + "/sim-control"));
            refusal = build + "/sim-control exists and is no FIFO";
        }
        const int port = freeLoopbackPort();
        ASSERT_NE(port, 0);

        StartScript script;
        startScript(script, build, port, extra);
        ASSERT_TRUE(script.waitForStarted(5000));
        // The program opens the line it was told of and sends a request.
        script.write(QStringLiteral("[ -e %1 ] && printf '\\001\\003\\000\\000\\000\\001' > %1\nexit\n")
                         .arg(left)
                         .toUtf8());
        script.closeWriteChannel();
        ASSERT_TRUE(script.waitForFinished(60000));
        const QString output = QString::fromUtf8(script.readAll());
        EXPECT_TRUE(output.contains(refusal)) << output.toStdString();
        EXPECT_TRUE(output.contains(DidNotStart)) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("Simulated inverters"))) << output.toStdString();
        EXPECT_FALSE(anyFileAt(build + "/" + left));
        EXPECT_EQ(other.received().toHex().toStdString(), "");
    }
}

namespace {

// A stand-in for a simulator refused while starting: it notes that it runs (the file "sim-runs"), waits
// until the file "refuse" is in the build folder (30 s at most) and 1 s more, then is refused as the
// simulator is, without saying "ready". Each start's simulator is refused so.
void placeLateRefusedSimulator(const QString &build) {
    placeStandInSimulator(build, R"(#!/bin/sh
while [ $# -gt 0 ]; do
  case $1 in
    --pty) line=$2 ;;
    --control) control=$2 ;;
  esac
  shift
done
build=${line%/*}
: > "$build/sim-runs"
i=0
while [ ! -e "$build/refuse" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
sleep 1
echo "helvarion-sim: $control exists and is no FIFO" >&2
exit 1
)");
}

} // namespace

// A second start while the first is still starting the folder's simulator waits for the outcome: the
// simulator is refused, and the second start says so and tries itself, never "already run".
TEST(ReadmeFirstConnection, AStartWhileAnotherIsStartingTheSimulatorWaitsForItsOutcome) {
    QTemporaryDir dir;
    const QString build = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_NO_FATAL_FAILURE(placeLateRefusedSimulator(build));
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);

    StartScript first;
    startScript(first, build, port);
    ASSERT_TRUE(first.waitForStarted(5000));
    const QDeadlineTimer simRuns(60000);
    while (!QFileInfo::exists(build + "/sim-runs") && !simRuns.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(build + "/sim-runs"));

    StartScript second;
    startScript(second, build, port);
    ASSERT_TRUE(second.waitForStarted(5000));
    QString secondOutput;
    const QString waiting = QStringLiteral("Another start is starting the simulated inverters for ") + build;
    const QString alreadyRun = QStringLiteral("Simulated inverters already run");
    const QString found = readUntilOneOf(second, {waiting, alreadyRun}, secondOutput);
    // The first simulator is refused only now.
    QFile(build + "/refuse").open(QIODevice::WriteOnly);
    EXPECT_EQ(found.toStdString(), waiting.toStdString()) << secondOutput.toStdString();

    EXPECT_TRUE(readUntil(second, DidNotStart, secondOutput)) << secondOutput.toStdString();
    // Each program runs from the build folder: each start waits for the other's program too.
    for (StartScript *script : {&first, &second}) {
        script->write("exit\n");
        script->waitForBytesWritten(30000);
        script->closeWriteChannel();
    }
    for (StartScript *script : {&first, &second})
        EXPECT_TRUE(script->waitForFinished(60000));
    secondOutput += QString::fromUtf8(second.readAll());
    const QString firstOutput = QString::fromUtf8(first.readAll());
    EXPECT_TRUE(firstOutput.contains(DidNotStart)) << firstOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains(alreadyRun)) << secondOutput.toStdString();
    EXPECT_TRUE(secondOutput.contains(QStringLiteral("the other start was starting did not start")))
        << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains(QStringLiteral("Simulated inverters (")))
        << secondOutput.toStdString();
}

// The user's program runs already (one per user). A start here starts its simulator and its program, which
// ends at once naming the one that runs, and the start stops its simulator. Where that program runs from
// another folder, the start ends at once and tells to close it; where it runs from this folder (its
// simulator was killed), the start waits for it and, once it has ended, says so.
TEST(ReadmeFirstConnection, AStartWhoseProgramAlreadyRunsSaysWhatBecameOfItsSimulator) {
    struct Case {
        const char *name;
        bool sameFolder;
    };
    for (const Case c : {Case{"a program of another folder", false},
                         Case{"a program of this folder, ended while the start waits", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile(runtime).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
        const QString elsewhere = QFileInfo(dir.path()).canonicalFilePath() + "/elsewhere";
        const QString build = QFileInfo(dir.path()).canonicalFilePath() + "/build";
        for (const QString &folder : {elsewhere, build}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::copy(QStringLiteral(HVN_BINARY_DIR "/helvarion"), folder + "/helvarion"));
        }
        QDir().mkpath(build + "/sim");
        ASSERT_TRUE(QFile::link(QStringLiteral(HVN_SIM_PROGRAM), build + "/sim/helvarion-sim"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        const QString runningFolder = c.sameFolder ? build : elsewhere;
        StartScript running; // stopped as the other start scripts are
        running.setProcessEnvironment(env);
        running.setWorkingDirectory(runningFolder);
        running.setProcessChannelMode(QProcess::MergedChannels);
        running.start(runningFolder + "/helvarion", {});
        ASSERT_TRUE(running.waitForStarted(5000));
        const QDeadlineTimer locked(60000);
        while (!QFileInfo::exists(runtime + "/helvarion.lock") && !locked.hasExpired())
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(runtime + "/helvarion.lock"));

        const int port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        StartScript start;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        startScript(start, build, port, extra);
        ASSERT_TRUE(start.waitForStarted(5000));
        start.closeWriteChannel();
        QString output;
        const QString waits = "A program of " + build + " still runs";
        if (c.sameFolder) {
            ASSERT_TRUE(readUntil(start, waits, output)) << output.toStdString();
            running.terminate();
            EXPECT_TRUE(running.waitForFinished(30000));
        }
        EXPECT_TRUE(start.waitForFinished(60000));
        output += QString::fromUtf8(start.readAll());
        EXPECT_TRUE(output.contains(QStringLiteral("Simulated inverters ("))) << output.toStdString();
        EXPECT_TRUE(output.contains("Helvarion already runs from " + runningFolder + "/helvarion"))
            << output.toStdString();
        const QString stopped =
            "stopped the simulated inverters of " + build + " (" + build + "/ttyHVN0 is gone)";
        EXPECT_TRUE(output.contains(stopped)) << output.toStdString();
        const QString alreadyRuns = QStringLiteral("The program already runs (named above)");
        const QString close = QStringLiteral("Close that program");
        const QString ended = QStringLiteral("That program has ended: ");
        if (c.sameFolder) {
            EXPECT_FALSE(output.contains(alreadyRuns)) << output.toStdString();
            EXPECT_FALSE(output.contains(close)) << output.toStdString();
            EXPECT_TRUE(output.contains(ended + stopped + ".\nStart again here to use them."))
                << output.toStdString();
            EXPECT_LT(output.indexOf(waits), output.indexOf(ended)) << output.toStdString();
        } else {
            EXPECT_TRUE(output.contains(alreadyRuns + ": " + stopped + ".\n" + close))
                << output.toStdString();
            EXPECT_FALSE(output.contains(ended)) << output.toStdString();
            EXPECT_FALSE(output.contains(waits)) << output.toStdString();
            EXPECT_EQ(running.state(), QProcess::Running);
        }
        EXPECT_FALSE(anyFileAt(build + "/ttyHVN0"));
        EXPECT_EQ(simulatorsServing(build), 0);
    }
}
