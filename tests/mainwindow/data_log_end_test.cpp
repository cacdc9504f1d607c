// How a running data log ends, seen from the window on virtual time: the picture's own stop, a lost line,
// a "Disconnect", and a monitor-mode choice (the way to another family's pages and back from the Upgrade
// and Auto ID pages) all end it in sight.
#include "layout/page_window.h"
#include "logging/data_log.h"
#include "logging/logging_parts.h"
#include "panels/picture_button.h"
#include "tests/mainwindow/loop_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace hvn::test {
namespace {

// An interval no real timer reaches while the test runs: the test makes each tick the timers would make.
const QString LongInterval = QStringLiteral("86400");

// The four ways the first test ends a running log: the picture clicked again, the monitor mode
// chosen again at its current index, the other mode chosen, or the serial line hanging up.
enum class End { PictureClick, SameMode, OtherMode, LostLink };

struct EndCase {
    const char *What;
    End How;
    const char *Panel9; // what status panel 9 says after the end; nullptr: not looked at
};

// Whether the tab holding the given sheet can be chosen in the window's page control.
bool tabShown(const TForm_Main &form, QWidget *sheet) {
    return form.PageControl->isTabVisible(form.PageControl->indexOf(sheet));
}

// Each case builds its own fixture and counts calls of the version poll item. Call 2 starts the
// log, call 3 ends it the chosen way, and call 4 starts a second log and sets StopFlag so the loop
// stops. The file, the window's state after the end, and that second start are then checked.
TEST(DataLogEnd, AModeChoiceEndsTheLogInSightAsThePicturesStopAndALostLineDo) {
    const EndCase cases[] = {
        {"the picture's stop", End::PictureClick, nullptr},
        {"a lost line", End::LostLink, "2 rows - logging stopped: /dev/scripted: the device hung up"},
        {"the same mode chosen again", End::SameMode, "2 rows - logging stopped: monitor mode chosen"},
        {"another mode chosen", End::OtherMode, "2 rows - logging stopped: monitor mode chosen"},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.What);
        LoopFixture fx;
        TForm_Main &form = *fx.Form;
        // A second mode folder and combo item give OtherMode an index 1 to choose. Activating
        // index 0 picks the first mode before "Connect".
        fx.Root.addModeFolder(QStringLiteral("Other"));
        form.Combo_SelectMode->addItem(QStringLiteral("Other"));
        emit form.Combo_SelectMode->activated(0);
        DataLog *log = form.findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
        // The pointer is never over the picture.
        const QImage notRecording = form.Image_DataLog->pixmap().toImage();
        // With the interval at a day no real timer fires, so each call runs a timer's handler
        // once, and only while that timer is active, as its tick would.
        const auto tick = [&] {
            if (form.Timer_Record->isActive())
                log->Timer_RecordTimer();
            if (form.Timer_Datalog->isActive())
                log->Timer_DatalogTimer();
        };
        const auto clickToStart = [&] {
            // The answer is queued before the click so the interval prompt the click shows takes
            // LongInterval.
            fx.Scripted.Inputs.push_back(LongInterval);
            log->Image_DataLogClick();
        };

        QString firstPath;
        bool recordingShown = false;
        // The defaults are the values the expectations reject, so a field that is never taken
        // fails the test. Taken itself is asserted.
        struct After {
            bool Taken = false;
            bool Active = true, RowTimer = true, Animation = true, Config = false, Ctrl = false,
                 Family = true;
            bool NotRecording = false;
            QString Panel9;
        } after;
        // Ticking twice first means a timer left running would write a row or change the picture
        // before the state is read. Config, Ctrl and Family stand for TabSheet2, TabSheet3, and
        // TabSheet4 or Tab_Firmware.
        const auto takeAfter = [&] {
            tick();
            tick();
            after = {true,
                     form.DataLoggingActive != 0,
                     form.Timer_Record->isActive(),
                     form.Timer_Datalog->isActive(),
                     tabShown(form, form.TabSheet2),
                     tabShown(form, form.TabSheet3),
                     tabShown(form, form.TabSheet4) || tabShown(form, form.Tab_Firmware),
                     form.Image_DataLog->pixmap().toImage() == notRecording,
                     form.statusText(9)};
        };
        // -1 until call 4 runs; the ASSERT_GE below proves the fourth call happened.
        int promptsBefore = -1;
        QString nextPath;
        int calls = 0;
        // A non-zero stop returns 1 without counting a call. Every counted call ends with a read
        // of one register, so the pass goes on over the line.
        form.RegisterPollItem(PollSlot::Version, [&](Modbus &bus, std::uint8_t stop, std::int32_t) {
            if (stop)
                return 1;
            ++calls;
            // The tick here writes the first row; the tick at call 3 writes the second, which is
            // why the file must hold exactly the header and two rows.
            if (calls == 2) {
                clickToStart();
                firstPath = log->Path;
                tick();
            }
            if (calls == 3) {
                tick();
                // The animation tick at call 3 must have changed the picture away from its idle
                // image, or the test could not tell that the end restored it.
                recordingShown = form.Image_DataLog->pixmap().toImage() != notRecording;
                switch (c.How) {
                case End::PictureClick:
                    log->Image_DataLogClick();
                    break;
                case End::SameMode:
                    emit form.Combo_SelectMode->activated(form.Combo_SelectMode->currentIndex());
                    break;
                case End::OtherMode:
                    form.Combo_SelectMode->setCurrentIndex(1);
                    emit form.Combo_SelectMode->activated(1);
                    break;
                case End::LostLink:
                    // A hang-up ends the loop, so the look is taken after OpenPortClick returns
                    // rather than inside this call.
                    fx.Serial->HangUp = true;
                    fx.Serial->Reason = QStringLiteral("the device hung up");
                    break;
                }
                if (c.How != End::LostLink)
                    takeAfter();
            }
            // In the LostLink case this call comes from the second connection opened below.
            if (calls == 4) {
                promptsBefore = static_cast<int>(fx.Scripted.Prompts.size());
                clickToStart();
                nextPath = log->Path;
                form.StopFlag = 1;
            }
            return bus.Request(40987, 1, 4);
        });
        form.OpenPortClick();
        // The first OpenPortClick returns once the line is lost. The look is taken there, the line
        // is restored, and a new connection is opened so call 4 can start the next log.
        if (c.How == End::LostLink) {
            takeAfter();
            fx.Serial->HangUp = false;
            form.OpenPortClick();
        }

        ASSERT_FALSE(firstPath.isEmpty()) << fx.Scripted.Messages.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(recordingShown) << "the picture never showed it was recording";
        ASSERT_TRUE(after.Taken);
        // No row after the end; every line whole.
        const QByteArray bytes = [&] {
            QFile f(firstPath);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Dropping the final '\n' leaves no empty element after the split, and each line keeps its
        // '\r'. For example "h,\r\nr1,\r\nr2,\r\n" becomes three lines, each ending ",\r".
        const QList<QByteArray> lines = bytes.chopped(1).split('\n');
        ASSERT_EQ(lines.size(), 3) << "the header and two rows: " << bytes.toStdString();
        for (const QByteArray &line : lines) {
            EXPECT_TRUE(line.endsWith(",\r")) << line.toStdString();
            // Each row must have as many fields as the header, so no row was cut off.
            EXPECT_EQ(line.count(','), lines.front().count(',')) << line.toStdString();
        }
        EXPECT_FALSE(after.Active);
        EXPECT_FALSE(after.RowTimer);
        EXPECT_FALSE(after.Animation);
        EXPECT_TRUE(after.Config);
        EXPECT_TRUE(after.Ctrl);
        EXPECT_FALSE(after.Family);
        EXPECT_TRUE(after.NotRecording) << "the picture still shows a recording frame";
        if (c.Panel9) {
            EXPECT_EQ(after.Panel9.toStdString(), c.Panel9);
        }
        // The next click begins a new log in the next file.
        ASSERT_GE(promptsBefore, 0);
        // After the end, the new click may ask only for the interval, and no other question.
        EXPECT_EQ(fx.Scripted.Prompts.mid(promptsBefore).join(u'|').toStdString(),
                  "Please Input Interval(sec)");
        EXPECT_NE(nextPath.toStdString(), firstPath.toStdString());
        // The second log gets the next number, so the first file is not overwritten.
        EXPECT_TRUE(nextPath.endsWith(QStringLiteral("_002.csv"))) << nextPath.toStdString();
        EXPECT_TRUE(QFileInfo(nextPath).isFile());
    }
}

enum class Way {
    ModeNoLog,
    UpgradeThenMode,
    AutoIdThenMode,
    UpgradeThenDisconnect,
    AutoIdThenDisconnect,
    DisconnectThenConnect
};

struct WayCase {
    const char *What;
    Way How;
    int GapMs;                        // from "Disconnect" to "Connect"
    const char *Why;                  // the end panel 9 names; nullptr: no log, panel 9 keeps its text
    const char *PagesAtEnd = nullptr; // the page and tabs as the log ends; nullptr: not looked at
};

// The log's two timers on the virtual clock: each fires an interval after it was started or last fired,
// while it stays active.
class VirtualLogTimers {
public:
    // The clock calls pump() whenever it pumps. The destructor clears the hook so the clock never
    // calls into a destroyed object; copies are deleted because the hook captures this.
    VirtualLogTimers(VirtualClock &clock, TForm_Main &form, DataLog &log)
        : Clock(clock), Form(form), Log(log) {
        Clock.setPumpHook([this] { pump(); });
    }
    ~VirtualLogTimers() { Clock.setPumpHook({}); }
    VirtualLogTimers(const VirtualLogTimers &) = delete;
    VirtualLogTimers &operator=(const VirtualLogTimers &) = delete;

private:
    void pump() {
        fire(*Form.Timer_Record, RecordDue, [this] { Log.Timer_RecordTimer(); });
        fire(*Form.Timer_Datalog, AnimationDue, [this] { Log.Timer_DatalogTimer(); });
    }
    // The due time is forgotten while the timer is inactive and is set one interval after the
    // first pump that sees it active. For example, an 8000 ms interval first seen at 1000 ms gives
    // ticks at 9000 and 17000. The loop catches up on several missed intervals and checks isActive
    // each time, because a tick may stop its own timer.
    void fire(const QTimer &timer, std::optional<qint64> &due, const std::function<void()> &tick) {
        const qint64 now = Clock.nowMs();
        if (!timer.isActive()) {
            due.reset();
            return;
        }
        if (!due)
            due = now + timer.interval();
        while (timer.isActive() && *due <= now) {
            *due += timer.interval();
            tick();
        }
    }

    VirtualClock &Clock;
    TForm_Main &Form;
    DataLog &Log;
    std::optional<qint64> RecordDue, AnimationDue;
};

// Rows are the line feeds minus the header's. For example, three '\n' give 2. An empty path or an
// unopenable file gives -1.
int rowsIn(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(f.readAll().count('\n')) - 1;
}

// The page shown and the tabs that can be chosen.
QString pagesShown(const TForm_Main &form) {
    QStringList tabs;
    for (int i = 0; i < form.PageControl->count(); ++i)
        if (form.PageControl->isTabVisible(i))
            tabs << form.PageControl->widget(i)->objectName();
    // For example "Tab_Firmware of Tab_Firmware": the current page, then every tab that can be
    // chosen.
    return form.PageControl->currentWidget()->objectName() + QStringLiteral(" of ") + tabs.join(u' ');
}

// A log at 8 s from 1 s on (rows at 9 s and 17 s), then at 20 s the way it ends; 30 s after the end the
// window is looked at and the picture clicked again. The page, the tabs and panel 9 are those a mode choice
// without a log leaves; nothing is asked or shown meanwhile, and nothing of the log goes on.
TEST(DataLogEnd, ALogEndsWhereverItEndsAsksNothingAndNothingOfItGoesOn) {
    // ModeNoLog must stay first, because it records noLogPages, which every later case compares
    // its final pages against.
    const WayCase cases[] = {
        {"a mode choice with no log", Way::ModeNoLog, 0, nullptr},
        {"the Upgrade page, then the mode choice", Way::UpgradeThenMode, 0, "monitor mode chosen"},
        {"the Auto ID page, then the mode choice", Way::AutoIdThenMode, 0, "monitor mode chosen"},
        // Disconnect on the Upgrade or Auto ID page leaves that page as it is, as without a log.
        {"the Upgrade page, then Disconnect", Way::UpgradeThenDisconnect, 0, "disconnected",
         "Tab_Firmware of Tab_Firmware"},
        {"the Auto ID page, then Disconnect", Way::AutoIdThenDisconnect, 0, "disconnected",
         "Tab_AutoID of Tab_AutoID"},
        {"Disconnect, Connect 2 s later", Way::DisconnectThenConnect, 2000, "disconnected"},
        {"Disconnect, Connect 0.5 s later", Way::DisconnectThenConnect, 500, "disconnected"},
    };
    QString noLogPages;
    for (const WayCase &c : cases) {
        SCOPED_TRACE(c.What);
        LoopFixture fx;
        TForm_Main &form = *fx.Form;
        DataLog *log = form.findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
        // Declared after the fixture so it is destroyed first and removes its hook while the clock
        // still exists.
        const VirtualLogTimers timers(fx.Clock, form, *log);
        {
            QFile layout(fx.Root.path() + QStringLiteral("/Standard/MonitorSet0.VIZ"));
            ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
        }
        emit form.Combo_SelectMode->activated(0);
        const QImage notRecording = form.Image_DataLog->pixmap().toImage();

        struct Step {
            qint64 AtMs;
            std::function<void()> Do;
            bool OutsideLoop = false; // waits for the loop to have ended
        };
        std::deque<Step> steps;
        // Due steps run in their scheduled order. Inside the loop, running stops at the first step
        // marked OutsideLoop, so that step and all later ones wait for the driver below.
        const auto runDue = [&](bool inLoop) {
            while (!steps.empty() && steps.front().AtMs <= fx.Clock.nowMs() &&
                   !(inLoop && steps.front().OutsideLoop)) {
                Step step = std::move(steps.front());
                steps.pop_front();
                step.Do();
            }
        };
        // Each poll pass runs whatever steps have fallen due on the virtual clock.
        form.RegisterPollItem(PollSlot::Version, [&](Modbus &bus, std::uint8_t stop, std::int32_t) {
            if (stop)
                return 1;
            runDue(true);
            return bus.Request(40987, 1, 4);
        });

        const auto connect = [&] { form.OpenPortClick(); };
        const auto chooseMode = [&] {
            form.Combo_SelectMode->setCurrentIndex(0);
            emit form.Combo_SelectMode->activated(0);
        };
        const auto disconnect = [&] { form.ClosePortClick(); };
        const bool pageThenDisconnect =
            c.How == Way::UpgradeThenDisconnect || c.How == Way::AutoIdThenDisconnect;
        QString path;
        qsizetype messagesBefore = -1, promptsBefore = -1;
        QString panel9Before;
        // What the window shows as the log ends, and 30 s later.
        struct Look {
            bool Taken = false;
            int Rows = -1;
            std::int32_t Tag = -1;
            bool Recording = true;
            QString Panel9, Pages;
        } atEnd, later;
        const auto look = [&] {
            return Look{true,
                        rowsIn(path),
                        log->AnimationTag,
                        form.Image_DataLog->pixmap().toImage() != notRecording,
                        form.statusText(9),
                        pagesShown(form)};
        };
        qsizetype messagesLater = -1, promptsLater = -1;
        QString next;

        // Connect at 0 s. A log with an 8 s interval starts at 1 s, giving rows at 9 s and 17 s,
        // and at 20 s the counts and panel 9 are taken as the baseline.
        steps.push_back({0, connect});
        if (c.How != Way::ModeNoLog)
            steps.push_back({1000, [&] {
                                 fx.Scripted.Inputs.push_back(QStringLiteral("8"));
                                 log->Image_DataLogClick();
                                 path = log->Path;
                             }});
        steps.push_back({20000, [&] {
                             messagesBefore = fx.Scripted.Messages.size();
                             promptsBefore = fx.Scripted.Prompts.size();
                             panel9Before = form.statusText(9);
                         }});
        qint64 endMs = 20000;
        // The end and the look at it share one time. A look marked outsideLoop waits until the
        // loop has ended, as it must after a disconnect.
        const auto end = [&](const std::function<void()> &how, bool outsideLoop = false) {
            steps.push_back({endMs, how});
            steps.push_back({endMs, [&] { atEnd = look(); }, outsideLoop});
        };
        switch (c.How) {
        case Way::ModeNoLog:
            end(chooseMode);
            break;
        case Way::UpgradeThenMode:
        case Way::AutoIdThenMode:
        case Way::UpgradeThenDisconnect:
        case Way::AutoIdThenDisconnect: {
            const bool autoId = c.How == Way::AutoIdThenMode || c.How == Way::AutoIdThenDisconnect;
            // The page's picture is clicked at 20 s and the end comes at 25 s, while that page is
            // shown.
            steps.push_back({20000, [&form, autoId] {
                                 emit(autoId ? form.Image_AutoID : form.Image_Firmware)->clicked();
                             }});
            endMs = 25000;
            end(pageThenDisconnect ? std::function<void()>(disconnect) : std::function<void()>(chooseMode));
            break;
        }
        case Way::DisconnectThenConnect:
            // Between two frames of the picture: a Connect 0.5 s later comes before the next.
            endMs = 20300;
            end(disconnect, true);
            break;
        }
        if (pageThenDisconnect) {
            // "Connect" asks for a mode; the page left none chosen.
            steps.push_back({endMs + 10000, chooseMode});
            steps.push_back({endMs + 11000, connect});
        }
        if (c.How == Way::DisconnectThenConnect)
            steps.push_back({endMs + c.GapMs, connect, true});
        // Thirty seconds after the end, the window is looked at again and the picture is clicked.
        // Only the prompts that click raises are kept, and StopFlag ends the loop it runs in.
        steps.push_back({endMs + 30000, [&] {
                             later = look();
                             messagesLater = fx.Scripted.Messages.size();
                             promptsLater = fx.Scripted.Prompts.size();
                             fx.Scripted.Inputs.push_back(QStringLiteral("8"));
                             log->Image_DataLogClick();
                             next = fx.Scripted.Prompts.mid(promptsLater).join(u'|');
                             form.StopFlag = 1;
                         }});
        // Steps due now run at once. Otherwise virtual time advances 10 ms and events are
        // processed, which pumps the log's timers.
        while (!steps.empty()) {
            runDue(false);
            if (!steps.empty() && steps.front().AtMs > fx.Clock.nowMs()) {
                fx.Clock.passUs(10000);
                fx.Clock.processEvents();
            }
        }

        ASSERT_TRUE(atEnd.Taken && later.Taken);
        EXPECT_EQ(messagesLater, messagesBefore)
            << fx.Scripted.Messages.mid(messagesBefore).join(u'|').toStdString();
        EXPECT_EQ(promptsLater, promptsBefore)
            << "asked: \"" << fx.Scripted.Prompts.mid(promptsBefore).join(u'|').toStdString() << '"';
        if (c.How == Way::ModeNoLog) {
            noLogPages = later.Pages;
            EXPECT_TRUE(noLogPages.startsWith(QStringLiteral("TabSheet1 of "))) << noLogPages.toStdString();
            EXPECT_EQ(later.Panel9.toStdString(), panel9Before.toStdString());
        } else {
            // Whatever way the log ended, the pages left must match those of the mode choice with
            // no log.
            EXPECT_EQ(later.Pages.toStdString(), noLogPages.toStdString());
            EXPECT_EQ(atEnd.Rows, 2) << "rows at 9 s and 17 s";
            EXPECT_EQ(later.Rows, atEnd.Rows) << "a row after the end";
            EXPECT_EQ(later.Tag, atEnd.Tag) << "the picture went on blinking";
            // For example "2 rows - logging stopped: disconnected", with the count taken from the
            // later look.
            EXPECT_EQ(
                atEnd.Panel9.toStdString(),
                QStringLiteral("%1 rows - logging stopped: %2").arg(later.Rows).arg(c.Why).toStdString());
            EXPECT_EQ(later.Panel9.toStdString(), atEnd.Panel9.toStdString());
        }
        EXPECT_FALSE(atEnd.Recording);
        EXPECT_FALSE(later.Recording);
        if (c.PagesAtEnd) {
            EXPECT_EQ(atEnd.Pages.toStdString(), c.PagesAtEnd);
        }
        // Each case must leave the log able to start again with only the interval asked.
        EXPECT_EQ(next.toStdString(), "Please Input Interval(sec)");
    }
}

} // namespace
} // namespace hvn::test
