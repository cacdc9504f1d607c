// How a running data log ends, seen from the window on virtual time: the picture's own stop, a lost line,
// and a monitor-mode choice (the way to another family's pages) all end it in sight.
#include "layout/page_window.h"
#include "logging/data_log.h"
#include "logging/logging_parts.h"
#include "panels/picture_button.h"
#include "tests/mainwindow/loop_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace hvn::test {
namespace {

// An interval no real timer reaches while the test runs: the test makes each tick the timers would make.
const QString LongInterval = QStringLiteral("86400");

enum class End { PictureClick, SameMode, OtherMode, LostLink };

struct EndCase {
    const char *What;
    End How;
    const char *Panel9; // what status panel 9 says after the end; nullptr: not looked at
};

bool tabShown(const TForm_Main &form, QWidget *sheet) {
    return form.PageControl->isTabVisible(form.PageControl->indexOf(sheet));
}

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
        fx.Root.addModeFolder(QStringLiteral("Other"));
        form.Combo_SelectMode->addItem(QStringLiteral("Other"));
        emit form.Combo_SelectMode->activated(0);
        DataLog *log = form.findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
        // The pointer is never over the picture.
        const QImage notRecording = form.Image_DataLog->pixmap().toImage();
        const auto tick = [&] {
            if (form.Timer_Record->isActive())
                log->Timer_RecordTimer();
            if (form.Timer_Datalog->isActive())
                log->Timer_DatalogTimer();
        };
        const auto clickToStart = [&] {
            fx.Scripted.Inputs.push_back(LongInterval);
            log->Image_DataLogClick();
        };

        QString firstPath;
        bool recordingShown = false;
        struct After {
            bool Taken = false;
            bool Active = true, RowTimer = true, Animation = true, Config = false, Ctrl = false,
                 Family = true;
            bool NotRecording = false;
            QString Panel9;
        } after;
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
        int promptsBefore = -1;
        QString nextPath;
        int calls = 0;
        form.RegisterPollItem(PollSlot::Version, [&](Modbus &bus, std::uint8_t stop, std::int32_t) {
            if (stop)
                return 1;
            ++calls;
            if (calls == 2) {
                clickToStart();
                firstPath = log->Path;
                tick();
            }
            if (calls == 3) {
                tick();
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
                    fx.Serial->HangUp = true;
                    fx.Serial->Reason = QStringLiteral("the device hung up");
                    break;
                }
                if (c.How != End::LostLink)
                    takeAfter();
            }
            if (calls == 4) {
                promptsBefore = static_cast<int>(fx.Scripted.Prompts.size());
                clickToStart();
                nextPath = log->Path;
                form.StopFlag = 1;
            }
            return bus.Request(40987, 1, 4);
        });
        form.OpenPortClick();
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
        const QList<QByteArray> lines = bytes.chopped(1).split('\n');
        ASSERT_EQ(lines.size(), 3) << "the header and two rows: " << bytes.toStdString();
        for (const QByteArray &line : lines) {
            EXPECT_TRUE(line.endsWith(",\r")) << line.toStdString();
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
        EXPECT_EQ(fx.Scripted.Prompts.mid(promptsBefore).join(u'|').toStdString(),
                  "Please Input Interval(sec)");
        EXPECT_NE(nextPath.toStdString(), firstPath.toStdString());
        EXPECT_TRUE(nextPath.endsWith(QStringLiteral("_002.csv"))) << nextPath.toStdString();
        EXPECT_TRUE(QFileInfo(nextPath).isFile());
    }
}

} // namespace
} // namespace hvn::test
