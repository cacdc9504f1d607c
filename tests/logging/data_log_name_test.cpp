// The data log's file numbers.
#include "logging/data_log_name.h"
#include "tests/logging/logging_fixture.h"

#include <QTemporaryDir>

namespace hvn::test {
namespace {

// MakeDataLogFileName returns the first free number from 001 to 998 for the day of t, as
// DataLog/year.month.day_NNN.csv in the program folder with unpadded date parts. With 1 and 3
// taken it returns 002, with 1 to 997 taken it returns the last, 998, and with all 998 taken it
// returns nothing. Cases 2 and 3 have their long lists of taken numbers added in the loop.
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
