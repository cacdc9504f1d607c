// The data log against the bundled simulated chain on a pseudo-terminal, the row ticks driven by the test
// between poll passes; the file read back by Python's csv module.
#include "layout/page_layouts.h"
#include "layout/page_window.h"
#include "logging/data_log.h"
#include "logging/data_log_columns.h"
#include "logging/data_log_name.h"
#include "logging/logging_parts.h"
#include "platform/file_io.h"
#include "tests/logging/logging_fixture.h"
#include "tests/support/bundled_program.h"
#include "tests/support/filling_disk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QStatusBar>
#include <QTabWidget>

namespace hvn::test {
namespace {

// Reads the file with Python's csv module and returns one string list per row. If the process
// fails or its output is not a JSON array, the result is empty and the row-count assertions that
// follow fail.
std::vector<QStringList> readCsv(const QString &path) {
    QProcess py;
    py.start(QStringLiteral(HVN_PYTHON),
             {"-c",
              "import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', "
              "encoding='utf-8')))))",
              path});
    py.waitForFinished(20000);
    std::vector<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &f : row.toArray())
            fields << f.toString();
        rows.push_back(fields);
    }
    return rows;
}

// Starts the bundled program in Standard mode and keeps the data log of its LoggingTools child, so
// each test drives the log's click and tick handlers directly.
class DataLogOnTheLine : public BundledProgram {
protected:
    void SetUp() override {
        start(QStringLiteral("Standard"));
        Log = Form->findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
    }

    // Text of the named label, or an empty string when the form has no such label.
    QString text(const char *name) const {
        const auto *l = Form->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QString();
    }

    DataLog *Log = nullptr;
};

// Runs four ticks over four passes. Pass 1 starts the log with a 0.5 s interval and writes row 1
// with the AC1 panel shown. Pass 2 hides that panel and sets a serial containing a comma. Pass 3
// puts a folder at the file's path, so its tick is lost. Pass 4 restores the file and writes row
// 3. RowCount counts only rows written, so it ends at 3, and the file holds the header and three
// rows.
TEST_F(DataLogOnTheLine, RowsHoldTheFirstWordsOfTheLabelsShownAtTheStart) {
    // Labels whose shown values fill the Vac1 to Fac1 columns; only their first words are
    // compared.
    const char *ac1[] = {"Label_VacR_Grid", "Label_IacR", "Label_PacR", "Label_FacR"};
    QStringList firstRowAc1;
    QByteArray kept;
    int interval = 0;
    QString lastSerial;
    run([&](int pass) {
        switch (pass) {
        case 1:
            // Answer for the interval prompt the click opens, in seconds; the record timer then
            // runs every 500 ms.
            Dialogs.Inputs.push_back(QStringLiteral("0.5"));
            Log->Image_DataLogClick();
            interval = Form->Timer_Record->interval();
            // The test drives the ticks.
            Form->Timer_Record->stop();
            for (const char *name : ac1)
                firstRowAc1 << FirstWord(text(name));
            Log->Timer_RecordTimer();
            return false;
        case 2:
            Form->panel(QStringLiteral("Group_GetAC1"))->hide();
            // A serial with a comma checks that the writer quotes the field, so the csv reader
            // gets it back whole in the SN column.
            Form->findChild<QLabel *>(QStringLiteral("Label_KavelSN"))->setText(QStringLiteral("HV,0042 x"));
            Log->Timer_RecordTimer();
            return false;
        case 3:
            // A folder where the file was: the tick writes nothing and says so.
            kept = readBytes(Log->Path);
            QFile::remove(Log->Path);
            QDir().mkpath(Log->Path);
            Log->Timer_RecordTimer();
            return false;
        default:
            QDir(Log->Path).removeRecursively();
            writeBytes(Log->Path, kept);
            lastSerial = text("Label_KavelSN");
            Log->Timer_RecordTimer();
            return true;
        }
    });

    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
    EXPECT_EQ(interval, 500);
    EXPECT_EQ(Log->RowCount, 3);
    const std::vector<QStringList> rows = readCsv(Log->Path);
    ASSERT_EQ(rows.size(), 4u);
    const QStringList &header = rows[0];
    // The header starts with an empty column, then ID, SN and Time, and ends with an empty name.
    EXPECT_EQ(header.mid(0, 4), (QStringList{"", "ID", "SN", "Time"}));
    EXPECT_EQ(header.last(), "");
    const qsizetype vac1 = header.indexOf(QStringLiteral("Vac1"));
    ASSERT_GE(vac1, 0);
    EXPECT_EQ(header.mid(vac1, 4), (QStringList{"Vac1", "Iac1", "Pac1", "Fac1"}));
    for (const QStringList &row : rows)
        EXPECT_EQ(row.size(), header.size());
    EXPECT_EQ(rows[1][1], "1");
    EXPECT_EQ(rows[1].mid(vac1, 4), firstRowAc1);
    EXPECT_FALSE(firstRowAc1.contains(QString()));
    // Row 2 was taken with the AC1 panel hidden, so its columns stay in the header but their
    // fields are empty.
    EXPECT_EQ(rows[2].mid(vac1, 4), (QStringList{"", "", "", ""}));
    EXPECT_EQ(rows[2][2], "HV,0042 x");
    EXPECT_EQ(rows[3][2], lastSerial);
    EXPECT_NE(lastSerial, "HV,0042 x"); // the next pass read the device's serial again
}

// Where the log starts and where its rows are taken: whatever page is shown, whichever family's pages and
// whatever the link addresses at the tick, every row holds the values its header names under the ID of
// the device the page shows.
struct StartCase {
    const char *Name;
    const char *Mode;
    int Device;         // the device shown
    const char *Code;   // the family code entered for the page, or nullptr
    int Page;           // the page shown at the start (0 "Main")
    const char *Column; // a column the header names
    // Where the ticks run: after the pass, while the meter item reads, or inside a FanOut
    // callback.
    enum Tick { AfterPass, InMeterItem, InFanOut } At;
};

// Each case varies the page or family shown at the start, the mode, or where the ticks run; the
// Moonlarks cases look for a BT SOC column instead of Vac1.
const StartCase StartCases[] = {
    {"MainPage", "Standard", 1, nullptr, 0, "Vac1", StartCase::AfterPass},
    {"ConfigPageFirstFamily", "Standard", 1, "9826", 1, "Vac1", StartCase::AfterPass},
    {"CtrlPageFirstFamily", "Standard", 1, "9826", 2, "Vac1", StartCase::AfterPass},
    {"ConfigPageThirdFamily", "Standard", 6, "9918", 1, "Vac1", StartCase::AfterPass},
    {"DesignModeMeterPage", "Moonlarks", 6, nullptr, 5, "BT SOC", StartCase::AfterPass},
    {"DesignModeWhileTheMeterReads", "Moonlarks", 6, nullptr, 5, "BT SOC", StartCase::InMeterItem},
    {"WhileTheMeterReads", "Standard", 6, nullptr, 0, "Vac1", StartCase::InMeterItem},
    {"DuringAFanOut", "Standard", 3, nullptr, 0, "Vac1", StartCase::InFanOut},
};

// Prints a case as its Name in gtest messages, and the naming lambda below gives the tests the
// same names.
void PrintTo(const StartCase &c, std::ostream *os) {
    *os << c.Name;
}

class DataLogStart : public BundledProgram, public ::testing::WithParamInterface<StartCase> {};

// Pass 1 ends the run early if the device cannot be selected, which then fails the tick count.
// Starting the log shows TabSheet1 in every mode except the one named DesignModeName, where the
// page started on stays. Each row must carry the shown device's ID and a value under every column
// from the fifth up to the trailing empty one. The names of empty fields are joined, so a failure
// lists them.
TEST_P(DataLogStart, RowsHoldTheHeadersValuesUnderTheDeviceShown) {
    const StartCase &c = GetParam();
    start(QLatin1String(c.Mode));
    DataLog *log = Form->findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
    QWidget *pageStarted = nullptr;
    QWidget *pageLogged = nullptr;
    int ticks = 0;
    // Pass 1 chooses the device, pass 2 shows the page, pass 3 starts the log, passes 4 and 5 take rows.
    const auto tick = [&] {
        // InFanOut takes the row from inside the callback FanOut runs; the other cases tick
        // directly from the pass callback.
        if (c.At == StartCase::InFanOut)
            Form->FanOut(
                [&] {
                    log->Timer_RecordTimer();
                    return 0;
                },
                true);
        else
            log->Timer_RecordTimer();
        ++ticks;
    };
    run(
        [&](int pass) {
            if (pass == 1)
                return !selectDevice(c.Device);
            if (pass == 2) {
                if (c.Code)
                    Dialogs.Inputs.push_back(QLatin1String(c.Code));
                Form->PageControl->setCurrentIndex(c.Page);
                pageStarted = Form->PageControl->currentWidget();
                return false;
            }
            if (pass == 3) {
                log->Image_DataLogClick();
                Form->Timer_Record->stop(); // the test takes the rows
                pageLogged = Form->PageControl->currentWidget();
                return false;
            }
            tick();
            return pass == 5;
        },
        c.At == StartCase::InMeterItem ? PollSlot::PowerMeterInfo : PollSlot::RPR_OVGR);

    ASSERT_FALSE(TimedOut);
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
    ASSERT_EQ(ticks, 2);
    EXPECT_EQ(pageStarted, Form->PageControl->widget(c.Page));
    EXPECT_EQ(pageLogged, std::string(c.Mode) == DesignModeName ? pageStarted : Form->TabSheet1);
    const std::vector<QStringList> rows = readCsv(log->Path);
    ASSERT_GE(rows.size(), 3u);
    const QStringList &header = rows[0];
    EXPECT_TRUE(header.contains(QLatin1String(c.Column))) << header.join(u',').toStdString();
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        SCOPED_TRACE(row.join(u',').toStdString());
        ASSERT_EQ(row.size(), header.size());
        EXPECT_EQ(row[1], QString::number(c.Device));
        QStringList withoutValue;
        // Starts at 4 to skip the empty column, ID, SN and Time, and stops before the trailing
        // empty column.
        for (qsizetype k = 4; k + 1 < row.size(); ++k)
            if (row[k].isEmpty())
                withoutValue << header[k];
        EXPECT_EQ(withoutValue.join(u','), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, DataLogStart, ::testing::ValuesIn(StartCases),
                         [](const ::testing::TestParamInfo<StartCase> &c) {
                             return std::string(c.param.Name);
                         });

// Tick 1 writes a row. Tick 2 meets a full disk part-way and leaves the file byte for byte as
// after tick 1. Tick 3, after the space is freed, writes again, and tick 4 meets a folder at the
// path. Written and lost rows are counted apart, so the status reads 1 rows, 1 lost, then Report:
// 2, 1 lost, then 2 rows, 2 lost, each failure with the system's reason.
TEST_F(DataLogOnTheLine, UnwritableFileKeepsLoggingCountsNoRowAndShowsIt) {
    int countWhileBlocked = -1;
    QString status;
    QString atStart;
    QByteArray whole;
    QStringList afterFull;
    run([&](int pass) {
        if (pass == 1) {
            Log->Image_DataLogClick();
            atStart = Form->statusText(9);
            Form->Timer_Record->stop();
            Log->Timer_RecordTimer();
            whole = readBytes(Log->Path);
            {
                // The disk fills in the middle of the next row.
                FillingDisk disk(FillingDisk::Kind::WriteSeam, QFileInfo(Log->Path).absolutePath());
                disk.fill(40);
                Log->Timer_RecordTimer();
                // Reads the file back while the disk is still full, to check that no partial row
                // was left behind.
                afterFull << QString::fromUtf8(readBytes(Log->Path)) << Form->statusText(9);
                disk.free();
                Log->Timer_RecordTimer();
                afterFull << Form->statusText(9);
            }
            QFile::remove(Log->Path);
            QDir().mkpath(Log->Path);
            Log->Timer_RecordTimer();
            countWhileBlocked = Log->RowCount;
            status = Form->statusText(9);
        }
        return pass == 2;
    });
    EXPECT_EQ(atStart, "Report: 0 - " + Log->Path);
    ASSERT_EQ(afterFull.size(), 3);
    EXPECT_EQ(afterFull[0], QString::fromUtf8(whole));
    EXPECT_EQ(afterFull[1], "1 rows, 1 lost - Unable to write to " + Log->Path + ": " + SystemReason(ENOSPC));
    EXPECT_EQ(afterFull[2], "Report: 2, 1 lost");
    EXPECT_EQ(countWhileBlocked, 2);
    EXPECT_EQ(status, "2 rows, 2 lost - Unable to write to " + Log->Path + ": " + SystemReason(EISDIR));
    EXPECT_EQ(Form->Timer_Record->interval(), 2000); // a cancelled prompt keeps the default 2
}

// The row timer runs while the interval prompt is open, so the first row's count replaces the start
// text at once: the file's path stays readable as status panel 9's tooltip while the log runs.
TEST_F(DataLogOnTheLine, ThePathStaysReadableAsPanelNinesTooltipWhileTheLogRuns) {
    // Ticks the log while the interval prompt is open, before it answers, as the row timer would
    // during the prompt.
    struct RowDuringPrompt : ScriptedDialogs {
        std::function<void()> WhileOpen;
        bool input(const QString &title, const QString &prompt, QString &value, bool masked) override {
            WhileOpen();
            return ScriptedDialogs::input(title, prompt, value, masked);
        }
    } prompt;
    ScopedDialogs usePrompt(prompt);
    const auto tooltip = [this] {
        return Form->StatusBar->findChild<QLabel *>(QStringLiteral("StatusPanel9"))->toolTip();
    };
    QStringList whilePromptOpen, afterRows;
    QString afterStop;
    prompt.WhileOpen = [&] {
        Log->Timer_RecordTimer();
        whilePromptOpen << Form->statusText(9) << tooltip();
    };
    run([&](int pass) {
        if (pass == 1) {
            Log->Image_DataLogClick();
            Form->Timer_Record->stop();
            Log->Timer_RecordTimer();
            afterRows << Form->statusText(9) << tooltip();
            // The second click stops the log, after which the tooltip no longer holds the path.
            Log->Image_DataLogClick();
            afterStop = tooltip();
        }
        return true;
    });
    ASSERT_FALSE(Log->Path.isEmpty());
    ASSERT_EQ(whilePromptOpen.size(), 2);
    EXPECT_EQ(whilePromptOpen[0], "Report: 1");
    EXPECT_TRUE(whilePromptOpen[1].contains(Log->Path)) << whilePromptOpen[1].toStdString();
    ASSERT_EQ(afterRows.size(), 2);
    EXPECT_EQ(afterRows[0], "Report: 2");
    EXPECT_TRUE(afterRows[1].contains(Log->Path)) << afterRows[1].toStdString();
    EXPECT_FALSE(afterStop.contains(Log->Path)) << "the log has stopped";
}

// Before the run there is no connection, so the click only shows the message. Every numbered name
// of today is then taken, so the first click in pass 1 refuses and leaves logging inactive.
// Freeing 500 lets the second click start on it, and the third stops the log with HideTab set,
// which leaves TabSheet2 and TabSheet3 hidden.
TEST_F(DataLogOnTheLine, StartNeedsAConnectionAndAFreeNameAndStopShowsTheTabsTheProfileAllows) {
    Log->Image_DataLogClick();
    EXPECT_EQ(Dialogs.Messages, QStringList{"You have to communicate with Inverters first"});

    std::tm d{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &d);
    // The stem is built from today's date the way the log names its files, with unpadded month and
    // day.
    const QString stem =
        Program.path() +
        QStringLiteral("/DataLog/%1.%2.%3_").arg(d.tm_year + 1900).arg(d.tm_mon + 1).arg(d.tm_mday);
    for (int n = 1; n <= DataLogFileNumbers; ++n)
        writeBytes(stem + QStringLiteral("%1.csv").arg(n, 3, 10, QLatin1Char('0')), QByteArray::number(n));
    bool activeAfterRefusal = true;
    bool config = false, ctrl = false;
    run([&](int pass) {
        if (pass == 1) {
            Dialogs.Messages.clear();
            Log->Image_DataLogClick();
            activeAfterRefusal = Form->DataLoggingActive == 1;
            QFile::remove(stem + "500.csv");
            Form->HideTab = 1;
            Log->Image_DataLogClick(); // starts on 500
            Log->Image_DataLogClick(); // stops
            config = Form->PageControl->isTabVisible(Form->PageControl->indexOf(Form->TabSheet2));
            ctrl = Form->PageControl->isTabVisible(Form->PageControl->indexOf(Form->TabSheet3));
        }
        return true;
    });
    ASSERT_FALSE(Dialogs.Messages.isEmpty());
    EXPECT_EQ(Dialogs.Messages.first(), "Data log not started: the names 001 to 998 of today are all taken");
    EXPECT_FALSE(activeAfterRefusal);
    EXPECT_EQ(Log->Path, stem + "500.csv");
    EXPECT_FALSE(config);
    EXPECT_FALSE(ctrl);
    // First, middle and last files still hold their numbers, so neither the refused start nor the
    // start on 500 overwrote them.
    for (int n : {1, 499, 998})
        EXPECT_EQ(readBytes(stem + QStringLiteral("%1.csv").arg(n, 3, 10, QLatin1Char('0'))),
                  QByteArray::number(n));
}

} // namespace
} // namespace hvn::test
