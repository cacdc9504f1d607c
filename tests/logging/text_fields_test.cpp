// The field splitting of register lists and setting files, the dump's quoting read back and the interval
// answers.
#include "logging/data_log_columns.h"
#include "logging/text_fields.h"
#include "tests/logging/logging_fixture.h"

namespace hvn::test {
namespace {

// The cases cover the splitting rules. Unquoted spaces separate fields, while quotes keep them and
// a doubled quote inside quotes gives one quote. Leading blanks are dropped, and a trailing empty
// field is kept unless CRLF follows it. A blank or empty line yields no fields.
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
        // Each text is written with DumpField on both sides of an address and must split back
        // unchanged, including a comma, a quote, a tab, a leading space and the empty text.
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

} // namespace
} // namespace hvn::test
