// A soak, run by tools/soak.sh and never by the suite: the window polls the bundled chain served by the
// simulator program over a pseudo-terminal while faults are switched on and off through its control FIFO.
// The devices' values stay as they are, so any value label that shows a text other than the one of a
// clean pass (or the mark of a missing reply) shows a value the device did not hold there.
#include "mainwindow/form_main.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "tests/support/bundled_config.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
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

// One fault switch as the control FIFO takes it; every kind that can spoil a serial reply (HVN_SOAK_KINDS,
// a list of the kind numbers below, narrows them down).
std::string randomFault(std::mt19937 &rng) {
    const auto pick = [&rng](std::initializer_list<int> values) {
        std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
        return *(values.begin() + d(rng));
    };
    const std::string target = pick({0, 1}) ? " id=1" : "";
    const std::string count = " count=" + std::to_string(pick({1, 3, 10, -1}));
    static const QString only = qEnvironmentVariable("HVN_SOAK_KINDS");
    int kind = pick({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    while (!only.isEmpty() && !only.contains(QString::number(kind)))
        kind = pick({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    switch (kind) {
    case 0:
        return "fault NoReply" + target + count;
    case 1:
        // Late by at most what can be told from the next reply: the shortest read wait (160 ms) and the
        // link's late window (250 ms); a reply later than that looks like the next one to any master.
        return "fault LateReply value=" + std::to_string(pick({80, 150, 230, 260, 300, 380})) + target +
               count;
    case 2:
        return "fault BadCrc" + target + count;
    case 3:
        return "fault WrongSlaveId" + target + count;
    case 4:
        return "fault WrongFunction" + target + count;
    case 5:
        return "fault ExceptionReply value=" + std::to_string(pick({2, 4})) + target + count;
    case 6:
        return "fault LeadingByte value=" + std::to_string(pick({0, 255})) + target + count;
    case 7:
        return "fault SplitReply value=" + std::to_string(pick({2, 3, 4})) +
               " pause=" + std::to_string(pick({5, 30, 150, 400})) + target + count;
    case 8:
        return "fault TruncatedReply value=" + std::to_string(pick({1, 2, 3})) + target + count;
    default:
        return "fault TrailingBytes value=" + std::to_string(pick({1, 2})) + target + count;
    }
}

class FaultSoak : public ::testing::Test {
protected:
    void TearDown() override {
        if (Sim.state() != QProcess::NotRunning) {
            Sim.terminate();
            Sim.waitForFinished(5000);
        }
    }

    // Starts the simulator program on the bundled chain and waits until it serves the line and the FIFO.
    void startSimulator() {
        Line = QDir(Program.path()).filePath(QStringLiteral("ttyHVN0"));
        Control = QDir(Program.path()).filePath(QStringLiteral("control"));
        Sim.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{"--pty",     Line,   "--chain", hvn::test::bundledResources() + "/sim/chain.ini",
                         "--control", Control};
        if (!qEnvironmentVariableIsEmpty("HVN_SOAK_SIMLOG"))
            args << QStringLiteral("--log") << qEnvironmentVariable("HVN_SOAK_SIMLOG");
        Sim.start(QStringLiteral(HVN_SIM_PROGRAM), args);
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (!out.contains("control") && t.elapsed() < 10000 && Sim.waitForReadyRead(500))
            out += Sim.readAll();
        ASSERT_TRUE(out.contains("control")) << out.toStdString();
    }

    void command(const std::string &line) {
        const int fd = ::open(Control.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << "control FIFO";
        const std::string text = line + "\n";
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
        ++Commands;
    }

    QTemporaryDir Program;
    QProcess Sim;
    QString Line;
    QString Control;
    int Commands = 0;
    hvn::ScriptedDialogs Dialogs;
    hvn::ScopedDialogs UseDialogs{Dialogs};
};

} // namespace

TEST_F(FaultSoak, DISABLED_NoWrongValueWhileFaultsComeAndGo) {
    const qint64 soakMs = qEnvironmentVariableIntValue("HVN_SOAK_SECONDS") > 0
                              ? qEnvironmentVariableIntValue("HVN_SOAK_SECONDS") * 1000LL
                              : 600000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // the fault switches show as they happen
    hvn::test::placeBundledConfiguration(Program.path());
    startSimulator();

    hvn::TForm_Main form(Program.path());
    form.FormShow();
    const int index = form.Combo_SelectMode->findText(QStringLiteral("Standard"));
    ASSERT_GE(index, 0);
    form.Combo_SelectMode->setCurrentIndex(index);
    emit form.Combo_SelectMode->activated(index);
    form.Combo_COM->setEditText(Line);

    // Passes 2 and 3 are clean: what they agree on is what the devices hold; what differs between them
    // (clocks, counters) is not judged.
    std::mt19937 rng(20261214);
    Shown clean;
    std::map<QString, int> wrongByLabel;
    int passes = 0, judgedPasses = 0, wrong = 0;
    QElapsedTimer soak, sinceSwitch;
    form.RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        ++passes;
        const Shown now = shownValues(form);
        if (passes == 2)
            clean = now;
        if (passes == 3) {
            for (auto it = clean.begin(); it != clean.end();)
                it = now.at(it->first) == it->second ? std::next(it) : clean.erase(it);
            soak.start();
            sinceSwitch.start();
        }
        if (passes <= 3)
            return 0;
        ++judgedPasses;
        for (const auto &[name, text] : clean) {
            const QString &seen = now.at(name);
            if (seen == text || noReading(seen))
                continue;
            ++wrong;
            if (++wrongByLabel[name] <= 3)
                std::printf("wrong: pass %d at %lld %s shows '%s', held '%s'\n", passes,
                            static_cast<long long>(soak.elapsed()), qPrintable(name), qPrintable(seen),
                            qPrintable(text));
        }
        if (soak.elapsed() >= soakMs) {
            form.ClosePortClick();
            return 0;
        }
        if (sinceSwitch.elapsed() >= 2000) {
            sinceSwitch.restart();
            std::uniform_int_distribution<int> d(0, 3);
            const std::string next = d(rng) == 0 ? std::string("clear") : randomFault(rng);
            std::printf("pass %d at %lld: %s\n", passes, static_cast<long long>(soak.elapsed()),
                        next.c_str());
            command(next);
        }
        return 0;
    });
    form.OpenPortClick();
    command("clear");

    std::printf("soak: %lld s, %d passes judged, %zu labels judged, %d control commands, no reply %d, "
                "errors %d, late replies dropped %d, wrong values shown %d\n",
                static_cast<long long>(soak.elapsed() / 1000), judgedPasses, clean.size(), Commands,
                form.Bus.NoReplyCount, form.Bus.ErrorCount, form.Bus.LateReplyCount, wrong);
    EXPECT_GT(judgedPasses, 0);
    EXPECT_GE(clean.size(), 40u);
    EXPECT_EQ(wrong, 0);
}
