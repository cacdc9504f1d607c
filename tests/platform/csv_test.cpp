/*
 * Tests CSV row encoding three ways: fixed cases compared byte for byte, the same rows parsed back
 * by Python's csv reader, and the writer's result on an open and on an unopened buffer.
 */
#include "platform/csv.h"

#include <QBuffer>
#include <QProcess>
#include <gtest/gtest.h>

using namespace hvn;

namespace {

// Each case pairs fields with the exact row expected. Rows end in CRLF. A field is quoted only
// when it holds a comma, quote, CR or LF, with inner quotes doubled and text kept as UTF-8.
const struct {
    QStringList fields;
    QByteArray line;
} Cases[] = {
    {{"a", "b"}, "a,b\r\n"},
    {{"230.1", " ", ""}, "230.1, ,\r\n"},
    {{"x,y"}, "\"x,y\"\r\n"},
    {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
    {{"a\rb", "c\nd"}, "\"a\rb\",\"c\nd\"\r\n"},
    {{"\u00fc\u65e5"}, "\xC3\xBC\xE6\x97\xA5\r\n"},
    {{}, "\r\n"},
    {{"", ""}, ",\r\n"},
};

} // namespace

TEST(CsvLine, QuotesOnlyFieldsThatWouldBreakTheRow) {
    for (const auto &c : Cases)
        EXPECT_EQ(CsvLine(c.fields), c.line) << c.line.toStdString();
}

// Python's csv module reads every line back into the fields written.
TEST(CsvLine, AnIndependentReaderGetsTheFieldsBack) {
    QByteArray all;
    QStringList expected;
    for (const auto &c : Cases) {
        if (c.fields.isEmpty())
            continue;
        all += CsvLine(c.fields);
        // Both sides join a row's fields with '|', and Python separates rows with a NUL byte, so a
        // field holding CR or LF still compares as part of one entry.
        expected << c.fields.join(QLatin1Char('|'));
    }
    QProcess python;
    python.start(
        QStringLiteral(HVN_PYTHON),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys,io\n"
                        "r=csv.reader(io.TextIOWrapper(sys.stdin.buffer,encoding='utf-8',newline=''))\n"
                        "sys.stdout.buffer.write('\\0'.join('|'.join(row) for row in r).encode())\n")});
    ASSERT_TRUE(python.waitForStarted());
    python.write(all);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).split(QChar(0)), expected);
}

TEST(WriteCsvLine, ReportsAFailedWrite) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteCsvLine(buffer, {"a", "b,c"}));
    EXPECT_EQ(buffer.data(), QByteArray("a,\"b,c\"\r\n"));
    QBuffer closed;
    // A QBuffer that was never opened refuses writes, so WriteCsvLine must return false.
    EXPECT_FALSE(WriteCsvLine(closed, {"a"}));
}
