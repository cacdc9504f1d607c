// The helvarion-sim program: options, serving until SIGTERM, its links and its log file.
#include "line_ends.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using simtest::hex;
using simtest::PtyEnd;
using simtest::request;
using simtest::TcpEnd;
using simtest::withCrc;

namespace {

// Reads the program's start-up lines up to "devices N"; the TCP port from "tcp 127.0.0.1:PORT".
QString startupText(QProcess &p) {
    // The loop stops once "devices" has appeared, or after 5 s with no output. In the second case
    // the text may lack the port line, which tcpPortIn then reads as 0.
    QString text;
    while (!text.contains("devices") && p.waitForReadyRead(5000)) {
        text += QString::fromUtf8(p.readAllStandardOutput());
    }
    return text;
}

// Reads the program's output until a line holding what turns up.
bool outputShows(QProcess &p, QString &text, const QString &what) {
    // text carries over between calls, so output read while looking for one line is still there
    // for the next search.
    while (!text.contains(what) && p.waitForReadyRead(5000)) {
        text += QString::fromUtf8(p.readAllStandardOutput());
    }
    return text.contains(what);
}

int tcpPortIn(const QString &text) {
    const int at = text.indexOf("tcp 127.0.0.1:");
    return at < 0 ? 0 : text.mid(at + 14).section('\n', 0, 0).toInt();
}

} // namespace

TEST(SimProgram, ServesTheChainFileUntilTerminatedAndLeavesItsLog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chain = dir.filePath("chain.ini");
    {
        QFile f(chain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file describes one device, with ID 5, baud code 3 and register 100 holding 0x0A0B.
        f.write("[Device1]\nId=5\nBaudCode=3\nHR.100=0x0A0B\n");
    }
    const QString link = dir.filePath("line");
    const QString log = dir.filePath("frames.log");
    QProcess p;
    // "--tcp 0" lets the system choose the port, which the program then prints at start-up.
    p.start(HVN_SIM_PROGRAM, {"--pty", link, "--tcp", "0", "--chain", chain, "--log", log});
    ASSERT_TRUE(p.waitForStarted(5000));
    const QString text = startupText(p);
    const int port = tcpPortIn(text);
    ASSERT_GT(port, 0) << text.toStdString();
    EXPECT_TRUE(text.contains("devices 1"));
    {
        TcpEnd module(port);
        // Over TCP, slave 255 reaches device 5, and the reply carries 0xFF as its address.
        module.send(request(255, 3, 100, 1));
        EXPECT_EQ(hex(module.receive(7, 2000)), hex(withCrc({0xFF, 0x03, 0x02, 0x0A, 0x0B})));
        PtyEnd line(link.toStdString());
        line.send(request(5, 3, 100, 1));
        EXPECT_EQ(hex(line.receive(7, 2000)), hex(withCrc({0x05, 0x03, 0x02, 0x0A, 0x0B})));
    }
    // QProcess::terminate sends SIGTERM, and the program must still exit normally with code 0.
    // Both ends were closed when the block above ended.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    struct stat st {};
    // lstat fails because the program removed its pseudo-terminal link on exit.
    EXPECT_NE(lstat(link.toLocal8Bit().constData(), &st), 0);

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(f.readAll());
    // The log file writes each frame as its channel, its direction and the frame's hex.
    const QString rx = QString::fromStdString("serial rx " + hex(request(5, 3, 100, 1)));
    const QString tx = QString::fromStdString("tcp tx " + hex(withCrc({0xFF, 0x03, 0x02, 0x0A, 0x0B})));
    EXPECT_TRUE(lines.contains(rx)) << lines.toStdString();
    EXPECT_TRUE(lines.contains(tx)) << lines.toStdString();
    EXPECT_TRUE(lines.contains("serial event port opened")) << lines.toStdString();
}

namespace {

// A port of 127.0.0.1 that another program listens on.
class TakenPort {
public:
    // Binding to port 0 lets the system pick a free loopback port, which getsockname reads back;
    // if any step fails, Port stays 0. SOCK_CLOEXEC keeps the started simulator from inheriting
    // the socket.
    TakenPort() : Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(Fd, 1) == 0 &&
            ::getsockname(Fd, reinterpret_cast<sockaddr *>(&a), &len) == 0) {
            Port = ntohs(a.sin_port);
        }
    }
    ~TakenPort() { ::close(Fd); }
    TakenPort(const TakenPort &) = delete;
    TakenPort &operator=(const TakenPort &) = delete;

    int Fd;
    int Port = 0;
};

} // namespace

TEST(SimProgram, ATakenWifiPortLeavesOnlyTheModuleOffAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chain = dir.filePath("chain.ini");
    {
        QFile f(chain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Device1]\nId=5\nBaudCode=3\nHR.100=0x0A0B\n");
    }
    TakenPort taken;
    ASSERT_GT(taken.Port, 0);
    const QString port = QString::number(taken.Port);
    // The full standard error text expected, ending with the system's message for EADDRINUSE.
    const QString off = "helvarion-sim: the Wi-Fi module is off: cannot listen on 127.0.0.1:" + port + ": " +
                        QString::fromLocal8Bit(std::strerror(EADDRINUSE)) + "\n";
    const QString link = dir.filePath("line");
    const QString radio = dir.filePath("radio");
    QProcess p;
    p.start(HVN_SIM_PROGRAM, {"--pty", link, "--radio-pty", radio, "--tcp", port, "--chain", chain});
    ASSERT_TRUE(p.waitForStarted(5000));
    const QString text = startupText(p);
    EXPECT_TRUE(text.contains("devices 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("radio " + radio + " -> /dev/")) << text.toStdString();
    // The program prints no tcp line, so tcpPortIn gives 0.
    EXPECT_EQ(tcpPortIn(text), 0) << text.toStdString();
    {
        PtyEnd line(link.toStdString());
        line.send(request(5, 3, 100, 1));
        EXPECT_EQ(hex(line.receive(7, 2000)), hex(withCrc({0x05, 0x03, 0x02, 0x0A, 0x0B})));
        // The radio link still opens even though the Wi-Fi module is off.
        EXPECT_TRUE(PtyEnd(radio.toStdString()).ok());
    }
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0);
    // The Wi-Fi message is the only output on standard error, and the exit code is still 0.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), off);

    // With nothing else to serve, the module's port is the start's failure.
    QProcess alone;
    alone.start(HVN_SIM_PROGRAM, {"--tcp", port, "--chain", chain});
    ASSERT_TRUE(alone.waitForFinished(5000));
    // Without --pty or --radio-pty there is nothing left to serve, so the taken port makes the
    // start fail with exit code 1.
    EXPECT_EQ(alone.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(alone.readAllStandardError()),
              "helvarion-sim: cannot listen on 127.0.0.1:" + port + ": " +
                  QString::fromLocal8Bit(std::strerror(EADDRINUSE)) + "\n");
}

TEST(SimProgram, RefusesBadOptionsAndBadChainFiles) {
    QTemporaryDir dir;
    const QString chain = dir.filePath("bad.ini");
    {
        QFile f(chain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Device1]\nId=1\nHR.100=banana\n");
    }
    struct Case {
        QStringList args;
        int exitCode;
        const char *message;
    };
    const Case cases[] = {
        {{}, 2, "usage"},
        {{"--tcp", "70000"}, 2, "usage"},
        {{"--serial"}, 2, "usage"},
        {{"--tcp", "0", "--ready", "250"}, 2, "usage"},
        {{"--tcp", "0", "--chain", chain}, 1, "line 3"},
        {{"--tcp", "0", "--chain", dir.filePath("missing.ini")}, 1, "cannot read"},
    };
    for (const Case &c : cases) {
        QProcess p;
        p.start(HVN_SIM_PROGRAM, c.args);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(c.message))
            << c.args.join(' ').toStdString();
    }
}

TEST(SimProgram, FaultsAndValuesSwitchAtRunTimeThroughTheControlFifo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chain = dir.filePath("chain.ini");
    {
        QFile f(chain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Device1]\nId=5\nHR.100=0x0A0B\n");
    }
    const QString control = dir.filePath("control");
    QProcess p;
    // --control names a FIFO that the program reads commands from. At start-up it prints the
    // FIFO's path, and at the end it removes it.
    p.start(HVN_SIM_PROGRAM, {"--tcp", "0", "--chain", chain, "--control", control});
    ASSERT_TRUE(p.waitForStarted(5000));
    QString text = startupText(p);
    const int port = tcpPortIn(text);
    ASSERT_GT(port, 0) << text.toStdString();
    EXPECT_TRUE(text.contains("control " + control));
    TcpEnd module(port);
    ASSERT_TRUE(module.ok());

    // A null command means the step only sends a request. outcome is what the program prints after
    // "control <command>: ".
    struct Step {
        const char *command; // written to the FIFO first, when there is one
        const char *outcome;
        int reg;
        simtest::Bytes reply;
    };
    // NoReply with count=1 silences just the next request, so the step after it is answered again.
    // The exception on register 101 leaves register 100 unaffected. clear removes the exception.
    // An unknown kind and an unknown ID are refused, and register 101 still answers 0x1234.
    const Step steps[] = {
        {"fault NoReply id=5 count=1", "ok", 100, {}},
        {nullptr, nullptr, 100, withCrc({0x05, 0x03, 0x02, 0x0A, 0x0B})},
        {"set 5 hr 101 0x1234", "ok", 101, withCrc({0x05, 0x03, 0x02, 0x12, 0x34})},
        {"fault ExceptionReply value=2 register=101", "ok", 101, withCrc({0x05, 0x83, 0x02})},
        {nullptr, nullptr, 100, withCrc({0x05, 0x03, 0x02, 0x0A, 0x0B})},
        {"clear", "ok", 101, withCrc({0x05, 0x03, 0x02, 0x12, 0x34})},
        {"fault Sulk", "unknown fault kind 'Sulk'", 101, withCrc({0x05, 0x03, 0x02, 0x12, 0x34})},
        {"set 9 hr 101 1", "no device with ID 9", 101, withCrc({0x05, 0x03, 0x02, 0x12, 0x34})},
    };
    for (const Step &s : steps) {
        if (s.command) {
            QFile fifo(control);
            ASSERT_TRUE(fifo.open(QIODevice::WriteOnly));
            fifo.write(QByteArray(s.command) + "\n");
            fifo.close();
            // The test waits for the echo, e.g. "control set 5 hr 101 0x1234: ok", before sending
            // the request, so the command has already taken effect.
            const QString shown = QString("control %1: %2").arg(s.command, s.outcome);
            ASSERT_TRUE(outputShows(p, text, shown)) << text.toStdString();
        }
        module.send(request(5, 3, s.reg, 1));
        // When silence is expected, waiting 300 ms for even one byte is enough to show that
        // nothing came.
        EXPECT_EQ(hex(module.receive(s.reply.empty() ? 1 : 7, s.reply.empty() ? 300 : 2000)), hex(s.reply))
            << (s.command ? s.command : "(no command)");
    }
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_FALSE(QFile::exists(control)) << "the FIFO is removed at the end";
}
