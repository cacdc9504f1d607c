// The field splitting of register lists and setting files, the dump's quoting read back, the interval
// answers and the data log's file numbers.
#include "logging/data_log_columns.h"
#include "logging/text_fields.h"
#include "tests/logging/logging_fixture.h"

#include <QTemporaryDir>

namespace hvn::test {
namespace {

TEST(FieldSplitting, ExamplesOfTheListAndSettingFiles) {
    const struct {
        QString Line;
        QStringList Fields;
    } cases[] = {
        {"Grid Voltage,1072,V", {"Grid", "Voltage", "1072", "V"}},
        {"\"Grid Voltage\",1072,V", {"Grid Voltage", "1072", "V"}},
        {"Grid voltage,101", {"Grid", "voltage", "101"}},
        {"Name,1072,", {"Name", "1072", ""}},
        {"Name,1072,\r\n", {"Name", "1072"}},
        {"a,,b", {"a", "", "b"}},
        {"a , ,b", {"a", "", "b"}},
        {"  \tName,1", {"Name", "1"}},
        {"\"say \"\"hi\"\", then\",5,6", {"say \"hi\", then", "5", "6"}},
        {"Model,Text,Note", {"Model", "Text", "Note"}},
        {"   \r\n", {}},
        {"", {}},
        // Fields keep their length: no cut at 29 or 19 characters.
        {QString(40, u'n') + ",1," + QString(30, u'v'), {QString(40, u'n'), "1", QString(30, u'v')}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitCsvFields(c.Line), c.Fields) << c.Line.toStdString();
}

TEST(FieldSplitting, EveryDumpFieldReadsBackAsWritten) {
    const QStringList texts{"plain", "Grid Voltage", "tab\there", "a,b", "say \"x\"", "", " lead"};
    for (const QString &t : texts) {
        const QString line = DumpField(t) + QStringLiteral(",1072,") + DumpField(t);
        EXPECT_EQ(SplitCsvFields(line), (QStringList{t, "1072", t})) << line.toStdString();
    }
}

TEST(DataLogInterval, AnswersToThePeriodPrompt) {
    const struct {
        const char *Answer;
        int Ms;
    } cases[] = {{"0.5", 500},
                 {"2", 2000},
                 {"", 2000},
                 {"0", 2000},
                 {"-1", 2000},
                 {"abc", 2000},
                 {"99999999", 2147483647},
                 {"1,5", 1500}};
    for (const auto &c : cases)
        EXPECT_EQ(DataLogIntervalMs(QString::fromLatin1(c.Answer)), c.Ms) << c.Answer;
}

TEST(DataLogFileName, FirstFreeNumberOfTheDay) {
    const std::time_t t = 1709800000; // 7 March 2024 in every time zone
    std::tm d{};
    localtime_r(&t, &d);
    const QString day = QStringLiteral("%1.%2.%3_").arg(d.tm_year + 1900).arg(d.tm_mon + 1).arg(d.tm_mday);
    const struct {
        std::vector<int> Existing;
        int Expected; // 0: none free
    } cases[] = {{{}, 1}, {{1, 3}, 2}, {{}, 0}, {{}, 998}};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        QTemporaryDir program;
        std::vector<int> existing = cases[k].Existing;
        if (k == 2)
            for (int n = 1; n <= 998; ++n)
                existing.push_back(n);
        if (k == 3)
            for (int n = 1; n <= 997; ++n)
                existing.push_back(n);
        for (int n : existing)
            writeBytes(
                program.filePath("DataLog/" + day + QStringLiteral("%1.csv").arg(n, 3, 10, QLatin1Char('0'))),
                "kept");
        const std::optional<QString> name = MakeDataLogFileName(program.path(), t);
        if (cases[k].Expected == 0) {
            EXPECT_FALSE(name.has_value());
            continue;
        }
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(*name,
                  program.filePath("DataLog/" + day +
                                   QStringLiteral("%1.csv").arg(cases[k].Expected, 3, 10, QLatin1Char('0'))));
    }
}

} // namespace
} // namespace hvn::test
