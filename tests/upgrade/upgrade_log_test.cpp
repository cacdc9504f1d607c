// The upgrade log file: its name by date and first free number, its rich text read back by unrtf with
// the red lines red, the timing lines of a run across midnight, and the page's log box.
#include "platform/clock.h"
#include "upgrade/upgrade_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <numeric>

namespace hvn {
namespace {

// Builds a time_t from local calendar fields: tm_year counts from 1900 and tm_mon from 0, so
// 2024-03-05 becomes year 124, month 2; tm_isdst = -1 leaves it to mktime to decide whether
// daylight saving applies on that date.
std::time_t localAt(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Creates an empty file, or truncates an existing one, which closes when f leaves scope. A failed
// ASSERT here returns only from this helper, not from the calling test.
void touch(const QString &path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class UpgradeLogFile : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath("UpgradeLog"); }
    // The path the tests expect for log number n on Day. For example, n = 3 gives
    // UpgradeLog/Log20240305_3.txt.
    QString name(int n) const { return folder() + QStringLiteral("/Log20240305_%1.txt").arg(n); }
    // Saves one black line dated Day, with the temporary directory as the program's folder.
    SavedLog save() { return SaveUpgradeLogFile(dir.path(), Day, {{"line", false}}); }

    QTemporaryDir dir;
    const std::time_t Day = localAt(2024, 3, 5, 10, 0, 0);
};

TEST_F(UpgradeLogFile, TakesTheFirstFreeNumberOfTheDay) {
    struct Case {
        const char *Name;
        std::vector<int> Existing;
        int Expected;
    };
    // Holds the numbers 1 to 998 filled by iota, so 999 is the only free number for that case.
    std::vector<int> allButTheLast(998);
    std::iota(allButTheLast.begin(), allButTheLast.end(), 1);
    const Case cases[] = {{"first of the day", {}, 1},
                          {"one taken", {1}, 2},
                          {"first deleted again", {2, 3}, 1},
                          {"gap in the middle", {1, 2, 4}, 3},
                          {"only the last name free", allButTheLast, 999}};
    for (const Case &c : cases) {
        // Every case starts from an empty folder, so files touched by an earlier case cannot take
        // a number.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        for (const int n : c.Existing)
            touch(name(n));
        const SavedLog saved = save();
        EXPECT_EQ(saved.Result, 0) << c.Name;
        EXPECT_EQ(saved.Path, name(c.Expected)) << c.Name;
        EXPECT_TRUE(QFile::exists(name(c.Expected))) << c.Name;
    }
}

TEST_F(UpgradeLogFile, CreatesItsFolderBesideTheProgram) {
    EXPECT_FALSE(QDir(folder()).exists());
    EXPECT_EQ(save().Path, name(1));
}

TEST_F(UpgradeLogFile, AllNamesTakenIsReportedAndNothingIsOverwritten) {
    QDir().mkpath(folder());
    for (int n = 1; n <= 999; ++n)
        touch(name(n));
    const SavedLog saved = save();
    EXPECT_EQ(saved.Result, 1);
    EXPECT_FALSE(saved.Error.isEmpty());
    // With all 999 names taken, log 1 must still be empty after the save, showing that the refused
    // save wrote into no existing file.
    QFile first(name(1));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.size(), 0);
}

TEST_F(UpgradeLogFile, AFolderThatCannotBeMadeIsReported) {
    touch(folder()); // a file where the folder should be
    const SavedLog saved = save();
    EXPECT_EQ(saved.Result, 1);
    EXPECT_FALSE(saved.Error.isEmpty());
}

TEST_F(UpgradeLogFile, RichTextKeepsRedLinesRedAsUnrtfReadsIt) {
    const std::vector<UpgradeLogLine> lines = {{"Start Time: 10:0:0", false},
                                               {"   ID2: Check SV Error", true},
                                               {"brace { and } back\\slash", false},
                                               {"Procedure Fail", true}};
    const SavedLog saved = SaveUpgradeLogFile(dir.path(), Day, lines);
    ASSERT_EQ(saved.Result, 0);
    QProcess unrtf;
    // Needs unrtf on the search path; its HTML output is then searched for colours.
    unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), saved.Path});
    ASSERT_TRUE(unrtf.waitForFinished(10000));
    const QString html = QString::fromUtf8(unrtf.readAllStandardOutput());
    // unrtf writes a colour change as a font element around the text it colours.
    const auto colourOf = [&](const QString &text) {
        const int at = html.indexOf(text);
        if (at < 0)
            return QString();
        const int font = html.lastIndexOf(QStringLiteral("<font color=\""), at);
        // 13 is the length of `<font color="`, and the next 7 characters are "#rrggbb" of the
        // nearest font element opening before the text.
        return font < 0 ? QString() : html.mid(font + 13, 7).toLower();
    };
    // HTML folds the leading blanks.
    EXPECT_EQ(colourOf("ID2: Check SV Error"), "#ff0000") << html.toStdString();
    EXPECT_EQ(colourOf("Procedure Fail"), "#ff0000");
    EXPECT_EQ(colourOf("Start Time: 10:0:0"), "#000000");
    // Braces and the backslash are RTF control characters, so this checks that they read back as
    // the literal text.
    EXPECT_TRUE(html.contains("brace { and } back\\slash")) << html.toStdString();
}

TEST(UpgradeRunTime, TotalTimeCountsAcrossMidnight) {
    struct Case {
        std::time_t Start;
        std::time_t End;
        int Seconds;
    };
    // Across midnight, 23:59:50 to 0:00:20 is 10 s before plus 20 s after, 30 s in all; equal
    // times give 0.
    const Case cases[] = {{localAt(2024, 3, 5, 23, 59, 50), localAt(2024, 3, 6, 0, 0, 20), 30},
                          {localAt(2024, 3, 5, 10, 0, 0), localAt(2024, 3, 5, 10, 2, 3), 123},
                          {localAt(2024, 3, 5, 10, 0, 0), localAt(2024, 3, 5, 10, 0, 0), 0}};
    for (const Case &c : cases)
        EXPECT_EQ(TotalRunSeconds(c.Start, c.End), c.Seconds);
    // Fields come without zero padding, so 0:00:20 reads "0:0:20".
    EXPECT_EQ(ClockText(localAt(2024, 3, 6, 0, 0, 20)), "0:0:20");
}

// The newest line of a run is the one the technician needs: each line added through the page's log box
// brings the box to its bottom once window events run.
TEST(UpgradeLogBoxView, AnAddedLineScrollsTheBoxToItsBottom) {
    VirtualClock clock;
    ScopedClock use(clock);
    // Window events run each time the virtual clock pumps, which is how the added line gets its
    // scroll.
    clock.setPumpHook([] { QCoreApplication::processEvents(); });
    QTextEdit box;
    box.setReadOnly(true);
    box.resize(200, 80);
    box.show();
    UpgradeLogBox log(&box);
    for (int i = 0; i < 50; ++i)
        log.addLine(QStringLiteral("line %1").arg(i));
    // Lets the box lay out the 50 lines before it is scrolled back to the top.
    QCoreApplication::processEvents();
    box.verticalScrollBar()->setValue(0);

    LogLineRed(log, QStringLiteral("Procedure Fail"));
    // A maximum above 0 proves the lines overflow the 80-pixel box; otherwise value equal to
    // maximum would hold trivially.
    ASSERT_GT(box.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
    // The 50 plain lines plus the red one.
    EXPECT_EQ(log.lines().size(), 51u);
}

} // namespace
} // namespace hvn
