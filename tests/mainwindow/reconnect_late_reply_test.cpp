// Disconnect and Connect again on a line whose device answers its one-word reads late: the reply the last
// connection left due never passes for a read of the next one.
#include "tests/support/window_on_line.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace hvn {
namespace {

// The one-word reads (function 3) the identity and status panels make of an inverter on the native map.
constexpr int OneWordReads[] = {802, 25338, 60673, 33595, 25411};
constexpr int PreSendMs = 30; // every request waits this long before it goes out
constexpr int FullListenMs = 1500;

struct Moment {
    const char *Name;
    const char *What;
    int Register;
    bool EndsAnswered; // the connection's last request got its reply
};
// The identity panel reads to its end after a Disconnect, so its connection ends on the radio module's
// one-word read, whose reply is still due; the status panel's ends on a read the device refuses at once.
const Moment Moments[] = {{"DuringTheProtocolRead", "the protocol read", 802, false},
                          {"DuringTheRadioModulesRead", "the radio module's read", 60673, false},
                          {"DuringTheMaximumPowerRead", "the maximum power read", 33595, true}};

// The window polling the identity and status panels of one inverter on the native map.
class LateDeviceWindow : public test::WindowOnLine {
protected:
    void SetUp() override {
        addMainPageDevice(1);
        answer = link.Serial->OnWrite;
    }
    void newWindow() {
        createPolledWindow(panels);
        listDevice1ForConnect();
        form->Combo_COM->setEditText(QStringLiteral("sim"));
    }
    // "Connect"; the loop runs until a Disconnect or the end of pass `count`.
    void connect(int count) {
        passes = 0;
        lastPass = count;
        form->OpenPortClick();
        lastPassLabels.putBack();
    }
    // "Disconnect" clicked while the next request to reg waits for its reply.
    void disconnectDuring(int reg) {
        link.Serial->OnWrite = [this, reg, clicked = false](test::ScriptedSerial &port,
                                                            const QByteArray &frame) mutable {
            answer(port, frame);
            const auto *b = reinterpret_cast<const std::uint8_t *>(frame.constData());
            if (clicked || ((b[2] << 8) | b[3]) + 1 != reg)
                return;
            clicked = true;
            clock.at(clock.nowMs() + 50, [this] { form->ClosePortClick(); });
        };
    }
    // Every label the window shows in a live colour, with its text.
    std::map<QString, QString> liveLabels() const {
        std::map<QString, QString> out;
        for (const QLabel *l : form->findChildren<QLabel *>()) {
            const ValueColour c = GetValueColour(l);
            if (c == ValueColour::Blue || c == ValueColour::Green)
                out[l->objectName()] = l->text();
        }
        return out;
    }

    std::map<QString, QString> answeredWindow();
    std::map<QString, QString> onePass();
    // The device's one-word reads get the fault (late, or no reply) from now on.
    void oneWordReads(sim::FaultKind fault, int lateMs);

    // What the window may show live for the device: what an answered pass shows, what a fresh window shows
    // before any read, and what a pass shows without the one-word reads' replies (and without the version
    // block's). Leaves a fresh window.
    struct Shown {
        std::map<QString, QString> Given;
        std::map<QString, QString> Unread;
        std::vector<std::map<QString, QString>> Unanswered;
        bool has(const QString &name, const QString &text) const {
            const auto in = [&](const std::map<QString, QString> &pass) {
                const auto it = pass.find(name);
                return it != pass.end() && it->second == text;
            };
            return text == QStringLiteral("??") || in(Given) || in(Unread) ||
                   std::any_of(Unanswered.begin(), Unanswered.end(), in);
        }
    };
    Shown shownByDevice();
    // Every label shown live with a text the device does not give, named with the pass.
    std::vector<std::string> wrongLive(const Shown &shown, int pass) const {
        std::vector<std::string> wrong;
        for (const auto &[name, text] : liveLabels())
            if (!shown.has(name, text))
                wrong.push_back("pass " + std::to_string(pass) + ": " + name.toStdString() + " = " +
                                text.toStdString());
        return wrong;
    }

    std::function<void(test::ScriptedSerial &, const QByteArray &)> answer;
    QStringList panels = {QStringLiteral("Group_Version"), QStringLiteral("Group_Status")};
};

class ReconnectWindow : public LateDeviceWindow,
                        public ::testing::WithParamInterface<std::tuple<int, int>> {};

// A new window that has made one pass over the device while it answered every read at once; what it
// showed live.
std::map<QString, QString> LateDeviceWindow::answeredWindow() {
    clock.sleepMs(3000); // whatever an earlier window left due has come and gone
    newWindow();
    chain.clearFaults();
    return onePass();
}

// One connection of one pass; what it showed live at the pass's end.
std::map<QString, QString> LateDeviceWindow::onePass() {
    std::map<QString, QString> shown;
    betweenPasses = [&](int) { shown = liveLabels(); };
    connect(1);
    return shown;
}

LateDeviceWindow::Shown LateDeviceWindow::shownByDevice() {
    Shown shown;
    shown.Given = answeredWindow();
    for (const int reg : {0, 40963}) {
        answeredWindow();
        oneWordReads(sim::FaultKind::NoReply, 0);
        if (reg != 0)
            chain.addFault({sim::FaultKind::NoReply, 1, -1, 0, 0, reg, 4});
        shown.Unanswered.push_back(onePass());
    }
    clock.sleepMs(3000);
    chain.clearFaults();
    newWindow();
    shown.Unread = liveLabels();
    return shown;
}

void LateDeviceWindow::oneWordReads(sim::FaultKind fault, int lateMs) {
    chain.clearFaults();
    for (const int reg : OneWordReads)
        chain.addFault({fault, 1, -1, lateMs, 0, reg, 3});
}

// A pass shows in a live colour what the device gives or, for a read that got no reply, what the panel
// shows then. Each pass after the device began to answer its one-word reads late, before and after a
// reconnect, does so too: the protocol read never takes the model type (0x1203) or the radio module's
// version (0x0102), shown as "???" with the picture that offers the switch back to the native map.
TEST_P(ReconnectWindow, AReplyTheLastConnectionLeftDueNeverPassesForTheNextOnesRead) {
    const int lateMs = std::get<0>(GetParam());
    const std::map<QString, QString> given = answeredWindow();
    ASSERT_EQ(given.at(QStringLiteral("Label_InvProtocol")), QStringLiteral("Kavel"));
    ASSERT_EQ(given.at(QStringLiteral("Label_ModelName")), QStringLiteral("HV-10K-3P"));
    answeredWindow();
    oneWordReads(sim::FaultKind::NoReply, 0);
    const std::map<QString, QString> unanswered = onePass();
    const auto isGiven = [&](const QString &name, const QString &text) {
        const auto in = [&](const std::map<QString, QString> &pass) {
            const auto it = pass.find(name);
            return it != pass.end() && it->second == text;
        };
        return text == QStringLiteral("??") || in(given) || in(unanswered);
    };

    const Moment &m = Moments[std::get<1>(GetParam())];
    // Each lateness has a pause after which its last reply comes in the new connection's first wait.
    for (const int pauseMs : {0, 100, 600, 1100}) {
        SCOPED_TRACE(testing::Message() << lateMs << " ms late, Disconnect during " << m.What << ", Connect "
                                        << pauseMs << " ms later");
        answeredWindow();
        oneWordReads(sim::FaultKind::LateReply, lateMs);
        std::vector<std::string> wrong;
        bool switchOffered = false;
        int connection = 1;
        betweenPasses = [&](int pass) {
            for (const auto &[name, text] : liveLabels())
                if (!isGiven(name, text))
                    wrong.push_back("connection " + std::to_string(connection) + ", pass " +
                                    std::to_string(pass) + ": " + name.toStdString() + " = " +
                                    text.toStdString());
            switchOffered = switchOffered || !child<QWidget>("Image_SunKavel")->isHidden();
        };
        disconnectDuring(m.Register);
        connect(2);
        ASSERT_EQ(form->Bus.ReplyUsable(), m.EndsAnswered);
        const qint64 endedAt = clock.nowMs();
        clock.sleepMs(pauseMs);
        link.Serial->OnWrite = answer;
        const std::size_t first = link.Serial->Writes.size();
        const qint64 connectAt = clock.nowMs();
        connection = 2;
        connect(1);

        ASSERT_GT(link.Serial->Writes.size(), first);
        const qint64 sentAt = link.Serial->Writes[first].atMs;
        if (m.EndsAnswered)
            EXPECT_EQ(sentAt, connectAt + PreSendMs);
        else
            EXPECT_GE(sentAt, endedAt + FullListenMs);
        EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
        EXPECT_FALSE(switchOffered);
    }
}

// A device on a line through a proxy that drops every other reply of it, the first one included, and
// holds the others 400 ms: a fresh window's first passes show in a live colour only what the device gives
// for each read, or what the window shows for a read that got no reply. (The radio module's version read
// took the model type's late reply: "V18.03".)
TEST_F(LateDeviceWindow, RepliesHeldAndDroppedInTurnNeverShowAnotherReadsValue) {
    const Shown shown = shownByDevice();
    ASSERT_EQ(shown.Given.at(QStringLiteral("Label_Sub1G_Rev")), QStringLiteral("V1.02"));
    link.Serial->LineBitsPerSecond = 38400;
    link.Serial->OnWrite = [this, k = 0](test::ScriptedSerial &port, const QByteArray &frame) mutable {
        if (k++ % 2 == 0)
            return;
        const std::vector<std::uint8_t> request(frame.begin(), frame.end());
        const std::vector<std::uint8_t> reply =
            chain.handleFrame(sim::Channel::Serial, request, link.baudCode()).bytes();
        const qint64 requestEnd = clock.nowMs() + port.lineMs(frame.size());
        port.deliverFrom(requestEnd + 400, QByteArray(reinterpret_cast<const char *>(reply.data()),
                                                      static_cast<int>(reply.size())));
    };
    std::vector<std::string> wrong;
    betweenPasses = [&](int pass) {
        const std::vector<std::string> seen = wrongLive(shown, pass);
        wrong.insert(wrong.end(), seen.begin(), seen.end());
    };
    connect(2);
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

// The first reads of the registers listed get their replies in turn that late (-1: lost); the reads before
// the list is used up are answered at once, and every read after it thenMs late. A read whose wait ended on
// another read's late reply is a miss, a device heard late is listened out in full after its first misses,
// and a reply taken after a miss is confirmed before it counts, so no pass shows live what another read
// answered: the radio module's version never shows the model type
// (0x1203, "V18.03"), the maximum temperatures never the temperatures now.
TEST_F(LateDeviceWindow, NoReadTakesAnotherReadsLateReplyAfterALostOne) {
    const struct {
        const char *What;
        std::vector<std::pair<int, int>> First; // register, delay
        int ThenMs;
    } cases[] = {
        {"the version block lost, the model 750 ms late, the model type 200 ms late, the radio module lost",
         {{40963, -1}, {44032, 750}, {25338, 200}, {60673, -1}},
         0},
        {"learned at 300 ms, two lost, then every reply 450 ms late",
         {{802, 300}, {40963, 300}, {44032, 300}, {25338, -1}, {60673, -1}},
         450},
        {"the radio module lost, the temperature maxima 550 ms late, the next three blocks 150 ms late",
         {{60673, -1}, {1080, 550}, {1152, 150}, {1084, 150}, {1156, 150}},
         0},
    };
    panels.append(QStringLiteral("Group_Temper1"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const Shown shown = shownByDevice();
        ASSERT_EQ(shown.Given.at(QStringLiteral("Label_Sub1G_Rev")), QStringLiteral("V1.02"));
        ASSERT_TRUE(shown.Given.count(QStringLiteral("Label_MaxTemp11")));
        link.Serial->LineBitsPerSecond = 38400;
        link.Serial->OnWrite = [this, &c, next = std::size_t{0}](test::ScriptedSerial &port,
                                                                 const QByteArray &frame) mutable {
            const auto *b = reinterpret_cast<const std::uint8_t *>(frame.constData());
            const int reg = ((b[2] << 8) | b[3]) + 1;
            int delayMs = next < c.First.size() ? 0 : c.ThenMs;
            if (next < c.First.size() && c.First[next].first == reg)
                delayMs = c.First[next++].second;
            if (delayMs < 0)
                return;
            const std::vector<std::uint8_t> request(frame.begin(), frame.end());
            const std::vector<std::uint8_t> reply =
                chain.handleFrame(sim::Channel::Serial, request, link.baudCode()).bytes();
            const qint64 requestEnd = clock.nowMs() + port.lineMs(frame.size());
            port.deliverFrom(requestEnd + delayMs, QByteArray(reinterpret_cast<const char *>(reply.data()),
                                                              static_cast<int>(reply.size())));
        };
        std::vector<std::string> wrong;
        betweenPasses = [&](int pass) {
            const std::vector<std::string> seen = wrongLive(shown, pass);
            wrong.insert(wrong.end(), seen.begin(), seen.end());
        };
        connect(3);
        EXPECT_EQ(passes, 3);
        EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
        link.Serial->OnWrite = answer;
        link.Serial->LineBitsPerSecond = 0;
    }
}

// Device 1 answers 430 ms late for two passes and then falls silent; device 2 is chosen in the tree while
// the version item reads device 1, at its start, after its first read and after its third. The item ends on
// device 1, whose misses in a row are listened out no longer than its learned lateness asks, and device 2
// is asked without waiting for device 1: its first request follows the double click within the time of
// the item's reads left.
TEST_F(LateDeviceWindow, ADeviceChangeAwayFromASilentDeviceHeardLateIsNotHeldUp) {
    // A read of the silent device, its miss listened out for its learned lateness, its reply's time and
    // 100 ms after its request, and the 30 ms before the next request.
    constexpr int ReadAtTheLearnedLatenessMs = 600;
    const struct {
        const char *What;
        int ReadsBefore; // of the version item's five, before the double click
        int ReadsLeft;   // the read under way included
    } moments[] = {{"at the start of the version item", 0, 5},
                   {"after its first read", 1, 4},
                   {"after its third", 3, 2}};
    addMainPageDevice(2);
    for (const auto &m : moments) {
        SCOPED_TRACE(m.What);
        clock.sleepMs(3000);
        newWindow();
        form->DeviceList.Count = 2;
        form->DeviceList.Ids[1] = 2;
        form->DeviceList.BaudCodes[1] = 3;
        form->Bus.BaudCodeById[2] = 3;
        form->BuildIdTree();
        link.Serial->LineBitsPerSecond = 38400;
        qint64 clickAt = -1;
        int versionReads = -1; // of device 1 while silent, from its protocol read on
        link.Serial->OnWrite = [&, this](test::ScriptedSerial &port, const QByteArray &frame) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(frame.constData());
            if (b[0] != 1)
                return answer(port, frame);
            const bool silent = passes >= 2;
            if (silent && ((b[2] << 8) | b[3]) + 1 == 802 && versionReads < 0)
                versionReads = 0;
            if (versionReads >= 0 && versionReads++ == m.ReadsBefore && clickAt < 0) {
                clickAt = clock.nowMs();
                clock.at(clickAt + 1, [this] {
                    form->TreeView->setCurrentItem(form->IdTreeRoot->child(1));
                    form->TreeViewDblClick();
                });
            }
            if (silent)
                return;
            const std::vector<std::uint8_t> request(frame.begin(), frame.end());
            const std::vector<std::uint8_t> reply =
                chain.handleFrame(sim::Channel::Serial, request, link.baudCode()).bytes();
            port.deliverFrom(
                clock.nowMs() + port.lineMs(frame.size()) + 430,
                QByteArray(reinterpret_cast<const char *>(reply.data()), static_cast<int>(reply.size())));
        };
        const std::size_t firstWrite = link.Serial->Writes.size();
        connect(5);
        ASSERT_GE(clickAt, 0);
        const auto toSecond =
            std::find_if(link.Serial->Writes.begin() + static_cast<std::ptrdiff_t>(firstWrite),
                         link.Serial->Writes.end(), [](const auto &w) { return w.bytes.at(0) == 2; });
        ASSERT_NE(toSecond, link.Serial->Writes.end());
        EXPECT_LE(toSecond->atMs - clickAt, m.ReadsLeft * ReadAtTheLearnedLatenessMs);
        link.Serial->OnWrite = answer;
        link.Serial->LineBitsPerSecond = 0;
    }
}

// One test per lateness and moment, so each stays short under the sanitizers on a busy machine.
INSTANTIATE_TEST_SUITE_P(LatenessesAndMoments, ReconnectWindow,
                         ::testing::Combine(::testing::Values(400, 900, 1400), ::testing::Range(0, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                             return "Late" + std::to_string(std::get<0>(info.param)) + "ms" +
                                    Moments[std::get<1>(info.param)].Name;
                         });

} // namespace
} // namespace hvn
