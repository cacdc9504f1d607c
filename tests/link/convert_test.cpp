/*
 * Table-driven checks of the text and number helpers: integer and float parsing, hex and time
 * formatting, register-word decoding, and the check that turns user text into a 16-bit register
 * word with its allowed range. Each test feeds fixed inputs and compares exact results, so the
 * tables state the rules each helper keeps.
 */
#include "link/convert.h"

#include <QString>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace hvn;

// Leading blanks are skipped, but trailing ones refuse the text. Hex may start with $, 0x or x in
// either case and wraps into 32 bits, so 0x80000000 gives -2147483648 and 0xFFFFFFFF gives -1.
// Extra leading zeros are accepted, but a hex value past 32 bits or a decimal outside int32 gives
// 0.
TEST(SafeStrToInt, ReadsDecimalAndHexSyntaxAndGivesZeroForAnythingElse) {
    const struct {
        const char *text;
        std::int32_t expected;
    } cases[] = {
        {"", 0},
        {" ", 0},
        {"abc", 0},
        {"-12", -12},
        {"+7", 7},
        {"  42", 42},
        {"\t5", 5},
        {"42 ", 0},
        {"1.5", 0},
        {"--1", 0},
        {"-", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X10", 16},
        {"x10", 16},
        {"X10", 16},
        {"-$10", -16},
        {"$", 0},
        {"0x", 0},
        {"0x1G", 0},
        {"0x7FFFFFFF", 2147483647},
        {"0x80000000", -2147483647 - 1},
        {"0xFFFFFFFF", -1},
        {"$FFFF0000", -65536},
        {"0x0000000FF", 255},
        {"0x100000000", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SafeStrToInt(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Each result is the parsed value nudged 0.00001 away from zero, and 0.00001 when the text is no
// finite number. A comma works as the point, but not mixed with a point. A null string gives
// exactly 0.
TEST(SafeStrToFloat, NudgesAwayFromZeroAndAcceptsPointOrComma) {
    const struct {
        const char *text;
        long double expected;
    } cases[] = {
        {"abc", 0.00001L},   {"0", 0.00001L},     {"1.5", 1.50001L},     {"1,5", 1.50001L},
        {"-0.3", -0.30001L}, {" 2.5 ", 2.50001L}, {"1e2", 100.00001L},   {"1.2.3", 0.00001L},
        {"1,2.3", 0.00001L}, {"inf", 0.00001L},   {"nan", 0.00001L},     {"0x10", 0.00001L},
        {".5", 0.50001L},    {"-12", -12.00001L}, {"1e99999", 0.00001L}, {"+3", 3.00001L},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(static_cast<double>(SafeStrToFloat(QString::fromUtf8(c.text))),
                    static_cast<double>(c.expected), 1e-12)
            << c.text;
    EXPECT_EQ(SafeStrToFloat(QString()), 0.0L);
}

TEST(SafeStrToFloat, ScaledAndTruncatedKeepsTheLastUnit) {
    EXPECT_EQ(static_cast<int>(SafeStrToFloat(QStringLiteral("1.5")) * 10), 15);
    // 0.29 is not exact in binary, so 0.29 × 100 can fall just under 29. The nudge keeps the
    // truncated result at 29.
    EXPECT_EQ(static_cast<int>(SafeStrToFloat(QStringLiteral("0.29")) * 100), 29);
    EXPECT_EQ(static_cast<int>(SafeStrToFloat(QStringLiteral("-2.3")) * 10), -23);
}

// Reads at most n characters and stops at the text's end: 1A3F with 2 reads 1A, giving 26, and A
// with 3 gives 10. Non-hex text gives 0.
TEST(HexToInt, ReadsTheFirstDigitsOnly) {
    const struct {
        const char *text;
        int n;
        int expected;
    } cases[] = {{"1A3F", 2, 26}, {"ff", 2, 255}, {"1A3F", 4, 6719}, {"A", 3, 10}, {"zz", 2, 0}, {"", 2, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(HexToInt(c.text, c.n), c.expected) << c.text << " " << c.n;
}

TEST(HexText, UpperCaseDigitsPaddedToTheWidthGiven) {
    EXPECT_EQ(HexDigits(0x1A, 4), QStringLiteral("001A"));
    // Padding never truncates: 0x12345 keeps all five digits at width 4.
    EXPECT_EQ(HexDigits(0x12345, 4), QStringLiteral("12345"));
    EXPECT_EQ(HexText(0x8000FFFF, 8), QStringLiteral("0x8000FFFF"));
    EXPECT_EQ(HexText(0xB, 2), QStringLiteral("0x0B"));
    const std::uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    // HexBytes puts a blank before each byte by default, joins the bytes when told not to, and
    // gives an empty string for zero bytes.
    EXPECT_EQ(HexBytes(frame, 8), QStringLiteral(" 01 03 00 00 00 01 84 0A"));
    EXPECT_EQ(HexBytes(frame, 8, false), QStringLiteral("010300000001840A"));
    EXPECT_EQ(HexBytes(frame, 0), QString());
}

// Bit 15 says whether the tested bit must be set (1) or clear (0). The tested bit is the highest
// one set in bits 0 to 14, so 0x8006 tests bit 2 and value 2 fails it. The shown cases with no
// such bit give 0.
TEST(TestBitCondition, TestsTheHighestConditionBitForTheStateOfBit15) {
    const struct {
        std::uint16_t condition;
        int value;
        int expected;
    } cases[] = {
        {0x8004, 4, 1},      {0x8004, 0, 0}, {0x0004, 0, 1},      {0x0004, 4, 0},
        {0x8000, 0xFFFF, 0}, {0x8000, 0, 0}, {0x0000, 0, 0},      {0x8006, 4, 1},
        {0x8006, 2, 0},      {0x0006, 2, 1}, {0xC000, 0x4000, 1}, {0x4000, 0x4000, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TestBitCondition(c.condition, c.value), c.expected)
            << std::hex << c.condition << " " << c.value;
}

TEST(PollTypeToFunctionCode, MapsRowTypes) {
    // Row types 0, 1 and 2 map to Modbus functions 1, 4 and 3. Types 3 and -1 give -1.
    const int expected[][2] = {{0, 1}, {1, 4}, {2, 3}, {3, -1}, {-1, -1}};
    for (const auto &c : expected)
        EXPECT_EQ(PollTypeToFunctionCode(c[0]), c[1]) << c[0];
}

TEST(SplitTokens, KeepsEmptyTokensExceptAfterATrailingDelimiter) {
    const struct {
        const char *text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a,b", {"a", "b"}}, {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},   {"a,", {"a"}},
        {",", {""}},         {"", {}},
        {"abc", {"abc"}},    {",,", {"", ""}},
    };
    // The list starts with three entries and each call replaces its contents, so its size follows
    // the text. A trailing delimiter adds no empty token, though a lone comma still yields one.
    std::vector<WebReqStr> list(3);
    for (const auto &c : cases) {
        SplitTokens(c.text, ',', list);
        std::vector<std::string> got;
        for (const WebReqStr &t : list) {
            EXPECT_EQ(t.length, static_cast<std::int32_t>(std::strlen(t.text)));
            got.emplace_back(t.text);
        }
        EXPECT_EQ(got, c.tokens) << c.text;
    }
}

TEST(SplitTokens, CutsAnOverlongTokenInsteadOfOverrunning) {
    const std::string text = std::string(600, 'x') + " rx";
    std::vector<WebReqStr> list;
    SplitTokens(text.c_str(), ' ', list);
    ASSERT_EQ(list.size(), 2u);
    // The 600-character token is cut to 511 characters and the rest of it is dropped rather than
    // starting a new token, so rx is still the second entry.
    EXPECT_EQ(list[0].length, 511);
    EXPECT_EQ(std::string(list[0].text), std::string(511, 'x'));
    EXPECT_EQ(std::string(list[1].text), "rx");
}

TEST(ContainsText, FindsPatternAnywhereAndNeverAnEmptyOne) {
    EXPECT_EQ(ContainsText("AT Ok\r\n", "Ok"), 1);
    EXPECT_EQ(ContainsText("radio_rx 0102", "radio_rx"), 1);
    EXPECT_EQ(ContainsText("O", "Ok"), 0);
    EXPECT_EQ(ContainsText("abc", ""), 0);
    EXPECT_EQ(ContainsText("", "a"), 0);
}

TEST(CopyFirstWord, StopsAtBlankCarriageReturnOrTwoHundredCharacters) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"230.1 V", "230.1"}, {"abc\rdef", "abc"},
        {"a\nb c", "a\nb"},   {"", ""},
        {" lead", ""},        {std::string(250, 'z'), std::string(200, 'z')},
    };
    char buffer[256];
    for (const auto &c : cases) {
        // Prefilling with Q shows that the copy writes its own terminator. A newline does not end
        // the word, and a leading blank gives an empty result.
        std::memset(buffer, 'Q', sizeof buffer);
        const int n = CopyFirstWord(buffer, QString::fromStdString(c.text));
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(n, static_cast<int>(c.expected.size()));
    }
}

TEST(CopyText, CutsAtACharacterBoundaryWhenTheBufferIsShort) {
    char small[4];
    // The text needs five bytes in UTF-8. Four bytes of storage hold a, the first é and the
    // terminator; the second é is dropped whole rather than split.
    CopyTextToAnsi(small, QStringLiteral("a\u00e9\u00e9"));
    EXPECT_STREQ(small, "a\xc3\xa9");
    EXPECT_EQ(CopyFirstWord(small, QStringLiteral("abcdef")), 3);
    EXPECT_STREQ(small, "abc");
    char full[16];
    CopyTextToAnsi(full, QString());
    EXPECT_STREQ(full, "");
    CopyTextToAnsi(full, QStringLiteral("C:/x y"));
    EXPECT_STREQ(full, "C:/x y");
}

TEST(FormatTimes, HourMinuteDurationAndCount) {
    // FormatHourMinute reads hhmm as one number, so 12345 gives 123:45. FormatDuration takes
    // seconds, with 3725 being 1 h 2 min 5 s, and does not wrap hours. Zero gives empty text for
    // both duration and count.
    EXPECT_EQ(FormatHourMinute(930), "09:30");
    EXPECT_EQ(FormatHourMinute(2330), "23:30");
    EXPECT_EQ(FormatHourMinute(12345), "123:45");
    EXPECT_EQ(FormatHourMinute(0), "00:00");
    EXPECT_EQ(FormatDuration(0), "");
    EXPECT_EQ(FormatDuration(3725), "01:02:05");
    EXPECT_EQ(FormatDuration(65535), "18:12:15");
    EXPECT_EQ(FormatDuration(360000), "100:00:00");
    EXPECT_EQ(FormatCount(0, QStringLiteral(" sec")), "");
    EXPECT_EQ(FormatCount(5, QStringLiteral(" sec")), "5 sec");
}

// Bytes 0-1 form the low word and bytes 2-3 the high word, each high byte first. So {0x00, 0x8A,
// 0x65, 0x92} gives 0x6592008A, which is 1704067210 seconds. Mode 1 drops the time, and 0 or
// 0xFFFFFFFF gives empty text.
TEST(FormatRegisterTime, SecondRegisterIsTheHighWord) {
    const struct {
        std::uint8_t b[4];
        int mode;
        const char *expected;
    } cases[] = {
        {{0x51, 0x80, 0x00, 0x01}, 0, "1970/01/02 00:00:00"},
        {{0x00, 0x00, 0x80, 0x00}, 0, "2038/01/19 03:14:08"},
        {{0x00, 0x8A, 0x65, 0x92}, 0, "2024/01/01 00:00:10"},
        {{0x0C, 0x00, 0x38, 0xBB}, 1, "2000/02/29"},
        {{0xFF, 0xFE, 0xFF, 0xFF}, 0, "2106/02/07 06:28:14"},
        {{0x56, 0x78, 0x12, 0x34}, 0, "1979/09/05 22:51:36"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0, ""},
        {{0x00, 0x00, 0x00, 0x00}, 0, ""},
        {{0x00, 0x00, 0x00, 0x00}, 2, ""},
        {{0x51, 0x80, 0x00, 0x01}, 2, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatRegisterTime(c.b[0], c.b[1], c.b[2], c.b[3], c.mode), c.expected) << c.expected;
}

TEST(FormatDate, AddsTheOffsetAsA32BitSum) {
    EXPECT_EQ(FormatDate(1704067210u, 0), "2024/01/01");
    EXPECT_EQ(FormatDate(1704067210u, -86400), "2023/12/31");
    EXPECT_EQ(FormatDate(951782400u, -86400), "2000/02/28");
    // 0 plus -1 wraps to 0xFFFFFFFF, which falls on 2106/02/07. 951782400 is 2000/02/29, so one
    // day back gives 28 February of that leap year.
    EXPECT_EQ(FormatDate(0u, -1), "2106/02/07");
    EXPECT_EQ(FormatDate(0u, 0), "1970/01/01");
}

// The offset is in months: March 2024 minus 14 months is January 2023.
TEST(FormatYearMonth, ShiftsAcrossYearEnds) {
    const struct {
        int year, month, offset;
        const char *expected;
    } cases[] = {
        {2024, 3, -14, "2023/01"}, {2024, 12, 0, "2024/12"}, {2024, 1, -1, "2023/12"},
        {2024, 1, -13, "2022/12"}, {2024, 5, 0, "2024/05"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatYearMonth(c.year, c.month, c.offset), c.expected) << c.expected;
}

TEST(FormatScaledValues, PrintWithAPointAndTheDivisorsDecimals) {
    EXPECT_EQ(FormatMilli(1234), "1.234");
    EXPECT_EQ(FormatCenti(23012), "230.12");
    EXPECT_EQ(FormatDeci(2301), "230.1");
    // FormatDecimals takes 1 to 9 decimals, and FormatScaled takes the divisors 1, 100 and 1000
    // shown, not 5. Values outside these give empty text. A nonzero third argument to
    // FormatScaledInt reads the low 16 bits as signed, so 0xFFFF is -1, giving -0.1, and 0x18000
    // becomes 0x8000, giving -32768.
    EXPECT_EQ(FormatDecimals(1.5f, 2), "1.50");
    EXPECT_EQ(FormatDecimals(1.5f, 9), "1.500000000");
    EXPECT_EQ(FormatDecimals(1.5f, 0), "");
    EXPECT_EQ(FormatDecimals(1.5f, 10), "");
    EXPECT_EQ(FormatScaled(12345, 1000), "12.345");
    EXPECT_EQ(FormatScaled(2301, 1), "2301");
    EXPECT_EQ(FormatScaled(2301, 100), "23.01");
    EXPECT_EQ(FormatScaled(2301, 5), "");
    EXPECT_EQ(FormatScaledInt(0xFFFF, 10, 1), "-0.1");
    EXPECT_EQ(FormatScaledInt(0xFFFF, 10, 0), "6553.5");
    EXPECT_EQ(FormatScaledInt(0x18000, 1, 1), "-32768");
    EXPECT_EQ(FormatScaledInt(-5, 10, 0), "-0.5");
    EXPECT_EQ(FormatScaledInt(1, 3, 0), "");
}

TEST(PowerFactorText, CoversEveryCode) {
    const struct {
        unsigned code;
        const char *text;
    } cases[] = {
        {0, "OFF"},       {1, "Ind 0.8"},   {2, "Ind 0.81"},  {11, "Ind 0.90"},
        {20, "Ind 0.99"}, {21, "1.00"},     {22, "Cap 0.99"}, {31, "Cap 0.90"},
        {40, "Cap 0.81"}, {41, "Cap 0.80"}, {42, "??"},       {65535, "??"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PowerFactorText(c.code), c.text) << c.code;
}

TEST(DecodeScaleWord, DecodesEachBitField) {
    const struct {
        std::uint16_t word;
        int phases;
        ScaleFactors expected; // power, idc, iac, voltage, energy
    } cases[] = {
        {0x1DE4, 3, {100, 10, 1, 100, 1000}}, {0x0000, 3, {1, 100, 100, 10, 10}},
        {0x0000, 1, {1, 100, 100, 10, 1}},    {0x1DE5, 3, {1, 100, 100, 10, 10}},
        {0x0001, 1, {1, 100, 100, 10, 1}},    {0x0002, 3, {1, 100, 100, 10, 10}},
        {0x0002, 1, {1, 100, 100, 10, 1}},    {0x0006, 3, {1, 1, 100, 10, 10}},
        {0x0018, 3, {10, 100, 100, 10, 10}},  {0x0028, 3, {1000, 100, 100, 10, 10}},
        {0x0030, 3, {1, 100, 100, 10, 10}},   {0x0040, 3, {1, 100, 100, 10, 1}},
        {0x0140, 3, {1, 100, 100, 10, 10}},   {0x0180, 3, {1, 100, 100, 10, 100}},
        {0x0200, 1, {1, 100, 100, 10, 10}},   {0x03C0, 3, {1, 100, 100, 10, 10}},
        {0x0800, 3, {1, 100, 10, 10, 10}},    {0x2000, 3, {1, 100, 100, 10, 10}},
        {0x3000, 3, {1, 100, 100, 1, 10}},    {0xC000, 3, {1, 100, 100, 10, 10}},
    };
    for (const auto &c : cases) {
        // Fields start at -1 so any the decoder leaves unset would show. The defaults are 1, 100,
        // 100 and 10, with energy 10 for three phases and 1 for one. With bit 0 set every field
        // takes its default, as 0x1DE5 against 0x1DE4 shows, and 0x0030 leaves power at 1.
        ScaleFactors got;
        got.PowerMultiplier = got.IdcDivisor = got.IacDivisor = got.VoltageDivisor = got.EnergyMultiplier =
            -1;
        EXPECT_EQ(DecodeScaleWord(c.word, c.phases, got), 0);
        EXPECT_EQ(got.PowerMultiplier, c.expected.PowerMultiplier) << std::hex << c.word;
        EXPECT_EQ(got.IdcDivisor, c.expected.IdcDivisor) << std::hex << c.word;
        EXPECT_EQ(got.IacDivisor, c.expected.IacDivisor) << std::hex << c.word;
        EXPECT_EQ(got.VoltageDivisor, c.expected.VoltageDivisor) << std::hex << c.word;
        EXPECT_EQ(got.EnergyMultiplier, c.expected.EnergyMultiplier) << std::hex << c.word;
    }
}

TEST(ParseRegisterInput, RefusesTextThatIsNoNumberOrDoesNotFitTheRegister) {
    const struct {
        const char *text;
        double scale;
        bool isSigned;
        bool valid;
        std::uint16_t word;
        const char *range;
    } cases[] = {
        {"230.1", 10, false, true, 2301, "0.0~6553.5"},
        {"1,5", 10, false, true, 15, "0.0~6553.5"},
        {"6553.5", 10, false, true, 65535, "0.0~6553.5"},
        {"6553.6", 10, false, false, 0, "0.0~6553.5"},
        {"-1", 1, false, false, 0, "0~65535"},
        {"-0", 1, false, true, 0, "0~65535"},
        {"65535", 1, false, true, 0xFFFF, "0~65535"},
        {"65536", 1, false, false, 0, "0~65535"},
        {"-1", 10, true, true, 0xFFF6, "-3276.8~3276.7"},
        {"-3276.8", 10, true, true, 0x8000, "-3276.8~3276.7"},
        {"3276.8", 10, true, false, 0, "-3276.8~3276.7"},
        {"-3276.9", 10, true, false, 0, "-3276.8~3276.7"},
        {"0.29", 100, true, true, 29, "-327.68~327.67"},
        {"12.345", 1000, false, true, 12345, "0.000~65.535"},
        {"abc", 1, false, false, 0, "0~65535"},
        {"", 1, false, false, 0, "0~65535"},
        {"12abc", 1, false, false, 0, "0~65535"},
        {"1e9", 1, true, false, 0, "-32768~32767"},
    };
    // The range follows the scale's decimals and the sign: at scale 10 it is 0.0~6553.5 unsigned
    // and -3276.8~3276.7 signed. A signed negative becomes its 16-bit two's complement, so -1 at
    // scale 10 is -10, which is 0xFFF6. Trailing text is refused, and the message carries the
    // range even for valid input.
    for (const auto &c : cases) {
        const RegisterInput r = ParseRegisterInput(QString::fromUtf8(c.text), c.scale, c.isSigned);
        EXPECT_EQ(r.Valid, c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(r.Word, c.word) << c.text;
        }
        EXPECT_EQ(r.Range, c.range) << c.text;
        EXPECT_EQ(r.Message, QStringLiteral("Please input ") + c.range) << c.text;
    }
}
