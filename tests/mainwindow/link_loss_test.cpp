// The end of the poll loop seen from the window: values it filled go stale however it ends, a lost line
// is said once with the port and the reason, and the data log stops with it.
#include "layout/page_window.h"
#include "layout/port_takeover.h"
#include "link/command_codes.h"
#include "logging/data_log.h"
#include "logging/logging_parts.h"
#include "panels/value_label.h"
#include "tests/mainwindow/loop_fixture.h"

#include <QFile>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

using hvn::PollSlot;
using hvn::test::LoopFixture;

namespace {

// Parents the label to the Group_OutputPower panel so it sits inside the window whose values the
// loop fills, with an object name that shows up in failure messages.
hvn::ValueLabel *valueLabel(LoopFixture &fx) {
    auto *label = new hvn::ValueLabel(fx.Form->panel(QStringLiteral("Group_OutputPower")));
    label->setObjectName(QStringLiteral("Label_Test"));
    return label;
}

TEST(LinkLoss, EveryEndOfTheLoopMarksItsValuesStaleAndALostLineIsSaidOnce) {
    enum class End { PortFails, Disconnect, ScanLosesThePort, ConnectFails };
    struct Case {
        const char *What;
        End How;
        QStringList Messages;
    };
    // Messages is compared as a whole list, so an empty list means a plain disconnect shows no
    // dialog at all.
    const Case cases[] = {
        {"the port fails", End::PortFails, {"Connection lost - /dev/scripted: Input/output error"}},
        {"disconnect", End::Disconnect, {}},
        {"a scan loses the port", End::ScanLosesThePort, {"COM Error"}},
        {"the connect fails", End::ConnectFails, {"COM Can't Open"}},
    };
    for (const Case &c : cases) {
        LoopFixture fx;
        hvn::ValueLabel *label = valueLabel(fx);
        // Filled before the connect, so even the ConnectFails case, where the port never opens,
        // has a shown value that must turn stale.
        hvn::ShowValue(label, QStringLiteral("3540 W"));
        int calls = 0;
        // The Version item counts its live calls and uses the count to pick the pass on which the
        // case's failure starts.
        fx.Form->RegisterPollItem(PollSlot::Version, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
            // On a stop pass it returns 1 and touches neither the bus nor the counter.
            if (stop)
                return 1;
            ++calls;
            // On call 2 a ScanIds command is queued; the RPR_OVGR item below sees it pending and
            // makes writes fail, so the scan loses the port with "COM Error".
            if (calls == 2 && c.How == End::ScanLosesThePort)
                bus.PendingCommand.Command = hvn::PendingCommandCode::ScanIds;
            // On call 3 reads fail with this reason, which the expected message quotes after the
            // port name: "Connection lost - /dev/scripted: Input/output error".
            if (calls == 3 && c.How == End::PortFails) {
                fx.Serial->FailRead = true;
                fx.Serial->Reason = QStringLiteral("Input/output error");
            }
            if (calls == 3 && c.How == End::Disconnect)
                fx.Form->ClosePortClick();
            // A failed request returns 1 before the label is refilled, so the value stays as last
            // shown until the loop's end marks it stale.
            if (bus.Request(40987, 1, 4) != 0)
                return 1;
            hvn::ShowValue(label, QStringLiteral("3540 W"));
            return 0;
        });
        // Fails writes only while a ScanIds command is pending, which limits the port loss to the
        // scan case.
        fx.Form->RegisterPollItem(PollSlot::RPR_OVGR, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
            if (bus.PendingCommand.Command == hvn::PendingCommandCode::ScanIds)
                fx.Serial->FailWrite = true;
            return stop ? 1 : 0;
        });
        // Only the ConnectFails case makes the open fail, giving "COM Can't Open" and no polling.
        fx.Serial->FailOpen = c.How == End::ConnectFails;
        // The checks below run straight after this call, so by then the loop has already ended and
        // the window has settled.
        fx.Form->OpenPortClick();

        EXPECT_FALSE(fx.Form->connected()) << c.What;
        EXPECT_EQ(label->text(), QStringLiteral("??")) << c.What;
        EXPECT_EQ(hvn::GetValueColour(label), hvn::ValueColour::Red) << c.What;
        EXPECT_EQ(fx.Scripted.Messages, c.Messages) << c.What;
        EXPECT_EQ(fx.Form->statusText(4), QStringLiteral("COM Close")) << c.What;
    }
}

// However the connection ends, what the window shows of the device is forgotten once: a forget walks the
// whole window.
TEST(LinkLoss, ACloseForgetsWhatTheWindowShowsOnce) {
    enum class End { Disconnect, PortFails, ScanLosesThePort, DisconnectAfterAPageTookTheLine };
    struct Case {
        const char *What;
        End How;
    };
    const Case cases[] = {
        {"disconnect", End::Disconnect},
        {"the port fails", End::PortFails},
        {"a scan loses the port", End::ScanLosesThePort},
        {"disconnect after a page took the line", End::DisconnectAfterAPageTookTheLine},
    };
    for (const Case &c : cases) {
        LoopFixture fx;
        // A plain widget inside a panel, registered on the first live call with a callback that
        // counts each forget of device state.
        auto *shown = new QWidget(fx.Form->panel(QStringLiteral("Group_OutputPower")));
        int forgets = 0;
        int calls = 0;
        fx.Form->RegisterPollItem(PollSlot::Version, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
            if (stop)
                return 1;
            // Counted from after the Connect's own forget.
            if (++calls == 1)
                hvn::ShowsDeviceState(shown, [&forgets] { ++forgets; });
            if (calls == 2 && c.How == End::ScanLosesThePort)
                bus.PendingCommand.Command = hvn::PendingCommandCode::ScanIds;
            if (calls == 3 && c.How == End::PortFails)
                fx.Serial->FailRead = true;
            if (calls == 3 && c.How == End::Disconnect)
                fx.Form->ClosePortClick();
            if (calls == 3 && c.How == End::DisconnectAfterAPageTookTheLine)
                hvn::TakeLine(*fx.Form);
            return bus.Request(40987, 1, 4) != 0 ? 1 : 0;
        });
        fx.Form->RegisterPollItem(PollSlot::RPR_OVGR, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
            if (bus.PendingCommand.Command == hvn::PendingCommandCode::ScanIds)
                fx.Serial->FailWrite = true;
            return stop ? 1 : 0;
        });
        fx.Form->OpenPortClick();
        if (c.How == End::DisconnectAfterAPageTookTheLine) {
            EXPECT_EQ(forgets, 0) << c.What << ": the page holds the line, the connection is open";
            fx.Form->ClosePortClick();
        }

        EXPECT_FALSE(fx.Form->connected()) << c.What;
        // Exactly one forget per case: the end of the loop and the later close must not both walk
        // the window.
        EXPECT_EQ(forgets, 1) << c.What;
    }
}

// The values a pass filled.
QList<QLabel *> filledLabels(QWidget *root) {
    QList<QLabel *> out;
    for (QLabel *l : root->findChildren<QLabel *>())
        if (hvn::GetValueColour(l) == hvn::ValueColour::Blue && l->text() != QStringLiteral("??"))
            out << l;
    return out;
}

// Disconnected by a lost serial line, every value shows "??" in red; a connect over Wi-Fi must show each
// value it reads in the live colour again, though no tree repaint runs on that transport and the connect
// resets the count whose recovery repaints.
TEST(LinkLoss, AWifiConnectAfterASerialLossShowsEveryValueItReadsLiveAfterOnePass) {
    LoopFixture fx;
    // Every listed panel must exist and is made visible before either connect; a missing name
    // stops the test.
    for (const char *name :
         {"Group_Version", "Group_Status", "Group_GetAC1", "Group_GetVbus", "Group_OutputPower",
          "Group_TotalPower", "Group_Temper1", "Group_Insulation", "Group_GroundCurr", "Group_InvTime",
          "Group_StringCurr", "Group_MaxInputValue", "Group_MaxOutputValue"}) {
        hvn::GroupPanel *panel = fx.Form->panel(QString::fromLatin1(name));
        ASSERT_NE(panel, nullptr) << name;
        panel->setHidden(false);
    }
    QList<QLabel *> filled;
    int refilled = 0;
    QStringList stillRed;
    int passes = 0;
    // This item does the test's checks inside the loop, telling the serial pass from the TCP pass
    // by the transport mode.
    fx.Form->RegisterPollItem(PollSlot::RPR_OVGR, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop)
            return 1;
        ++passes;
        if (bus.TransportMode == hvn::TransportSerial) {
            filled = filledLabels(fx.Form.get());
            fx.Serial->FailWrite = true; // the next pass loses the line
            return passes > 1 ? 1 : 0;
        }
        // Items that do not run over TCP (the device list is not used there) leave theirs stale.
        for (QLabel *l : filled) {
            if (l->text() == QStringLiteral("??"))
                continue;
            ++refilled;
            if (hvn::GetValueColour(l) != hvn::ValueColour::Blue)
                stillRed << l->objectName() + "=" + l->text();
        }
        // Ends the loop after this one TCP pass, so OpenPortClick returns with passes at 2.
        fx.Form->StopFlag = 1;
        return 0;
    });
    fx.Form->OpenPortClick();
    ASSERT_FALSE(filled.isEmpty());
    ASSERT_EQ(passes, 1);
    // After the serial loss, every label the first pass filled must have gone red.
    for (QLabel *l : filled)
        ASSERT_EQ(hvn::GetValueColour(l), hvn::ValueColour::Red) << l->objectName().toStdString();

    // Switches to the TCP path: a socket that answers zeros, a local host, and the Wi-Fi radio
    // selected before the second connect.
    fx.Form->Bus.Client.setBackend(std::make_shared<hvn::test::ZeroReplySocket>());
    fx.Form->Bus.TcpHost = QStringLiteral("127.0.0.1");
    fx.Form->Radio_ComWifi->setChecked(true);
    fx.Form->OpenPortClick();
    EXPECT_EQ(passes, 2);
    // More than 20 re-read labels shows the TCP pass refilled most values, not just a few.
    EXPECT_GT(refilled, 20);
    EXPECT_TRUE(stillRed.isEmpty()) << stillRed.join(QLatin1Char(' ')).toStdString();
}

TEST(LinkLoss, DataLogStopsWithTheLineAndSaysWhy) {
    LoopFixture fx;
    emit fx.Form->Combo_SelectMode->activated(0); // the monitor mode's page, where logging starts
    // Queues the answer the scripted dialogs give to the input prompt that starting the log
    // raises.
    fx.Scripted.Inputs.push_back(QStringLiteral("2"));
    hvn::DataLog *log = fx.Form->findChild<hvn::LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
    int calls = 0;
    int animationInterval = 0;
    fx.Form->RegisterPollItem(PollSlot::Version, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop)
            return 1;
        ++calls;
        // On call 2 logging starts. The animation timer's interval is sampled while logging runs,
        // and one record tick writes a row.
        if (calls == 2) {
            log->Image_DataLogClick();
            animationInterval = fx.Form->Timer_Datalog->interval();
            log->Timer_RecordTimer();
        }
        // On call 3 the device hangs up, and the failing request ends the loop with this reason.
        if (calls == 3) {
            fx.Serial->HangUp = true;
            fx.Serial->Reason = QStringLiteral("the device hung up");
        }
        return bus.Request(40987, 1, 4);
    });
    fx.Form->OpenPortClick();

    // An empty path means logging never started; the dialog messages are printed to show why.
    ASSERT_FALSE(log->Path.isEmpty()) << fx.Scripted.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(animationInterval, 1000);
    EXPECT_FALSE(fx.Form->Timer_Record->isActive());
    EXPECT_FALSE(fx.Form->Timer_Datalog->isActive());
    EXPECT_EQ(fx.Form->DataLoggingActive, 0);
    EXPECT_EQ(fx.Form->statusText(9),
              QStringLiteral("1 rows - logging stopped: /dev/scripted: the device hung up"));
    EXPECT_EQ(fx.Scripted.Messages.filter(QStringLiteral("Connection")),
              QStringList{QStringLiteral("Connection lost - /dev/scripted: the device hung up")});
    QFile file(log->Path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two newlines: the header line and the single row written before the hang-up.
    EXPECT_EQ(file.readAll().count('\n'), 2) << "the header and the one row";
}

} // namespace
