#pragma once
// Typed text to numbers, register contents to the texts the panels show, and the device's scale code.
// Printed numbers always use a point; typed decimals may use a point or a comma.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hvn {

// Leading blanks, an optional sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x"
// or "0X". Empty or unreadable text and values outside 32 bits give 0. Hex values 0x80000000 to
// 0xFFFFFFFF give their 32-bit pattern (negative).
std::int32_t SafeStrToInt(const QString &text);

// The decimal value moved 0.00001 away from zero, so a later scaling and truncation keeps its last unit.
// Unreadable text counts as 0 (gives 0.00001); empty text gives exactly 0.
long double SafeStrToFloat(const QString &text);

// The value of the first n characters (stopping at a NUL) as hexadecimal; a non-hex character counts 0.
int HexToInt(const char *text, int n);
// The value in upper-case hexadecimal, at least this many digits (leading zeros).
QString HexDigits(std::uint32_t value, int digits);
// The same after "0x".
QString HexText(std::uint32_t value, int digits);
// Two upper-case digits per byte, each after a space (frame logs) or run together (radio text).
QString HexBytes(const std::uint8_t *bytes, int n, bool spaced = true);

// 1 when value meets the condition: the tested bit is the highest set bit among bits 0-14 of the
// condition (none: 0); bit 15 set requires that bit of the value set, clear requires it clear.
int TestBitCondition(std::uint16_t condition, int value);

// Function code for a user polling row: 0 "Coil" -> 1, 1 "IR" -> 4, 2 "HR" -> 3, other -1.
int PollTypeToFunctionCode(int rowType);

// 8-bit text (UTF-8, the system code page). The destination size includes the terminating NUL; text
// that does not fit is cut at a character boundary.
int CopyTextToAnsi(char *dest, std::size_t destSize, const QString &text);
template <std::size_t N> int CopyTextToAnsi(char (&dest)[N], const QString &text) {
    return CopyTextToAnsi(dest, N, text);
}

// Copies the text up to its first NUL, CR or blank (at most 200 characters); returns the count copied.
int CopyFirstWord(char *dest, std::size_t destSize, const QString &text);
template <std::size_t N> int CopyFirstWord(char (&dest)[N], const QString &text) {
    return CopyFirstWord(dest, N, text);
}

// 1 when pattern occurs in text; an empty pattern gives 0.
int ContainsText(const char *text, const char *pattern);

struct WebReqStr {
    static constexpr int MaxLength = 511;
    char text[MaxLength + 1] = {};
    std::int32_t length = 0;
};

// Refills list with the tokens of text: a leading delimiter gives an empty first token, two in a row an
// empty token between them, a trailing delimiter no empty last token. Longer tokens are cut to 511.
int SplitTokens(const char *text, char delimiter, std::vector<WebReqStr> &list);

// v = hours * 100 + minutes: 930 -> "09:30", 12345 -> "123:45".
QString FormatHourMinute(std::uint16_t v);
// hh:mm:ss (hours at least two digits); 0 gives an empty text.
QString FormatDuration(std::uint32_t seconds);
// value followed by unit; 0 gives an empty text.
QString FormatCount(std::int64_t value, const QString &unit);
// Device time from two registers as they arrive (b0, b1 first register, b2, b3 second; the second is the
// high word). Mode 0 "YYYY/MM/DD hh:mm:ss", 1 "YYYY/MM/DD", other "0". All zero or all ones: empty.
QString FormatRegisterTime(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, int mode);
// Date of seconds + offset (32-bit unsigned sum) as YYYY/MM/DD, no time-zone shift.
QString FormatDate(std::uint32_t seconds, std::int32_t offset);
// The month offset months from year/month, as YYYY/MM.
QString FormatYearMonth(int year, int month, int offset);

QString FormatMilli(float x);
QString FormatCenti(float x);
QString FormatDeci(float x);
// x with n decimals (1 to 9); other n gives an empty text.
QString FormatDecimals(float x, int n);
// x / divisor with as many decimals as the divisor (1, 10, 100, 1000) has zeros; other divisors: empty.
QString FormatScaled(float x, int divisor);
// As FormatScaled; with signed16 1 only the low 16 bits of raw count, as a two's-complement word.
QString FormatScaledInt(std::int32_t raw, int divisor, std::uint8_t signed16);

// "OFF", "Ind 0.8", "Ind 0.81" .. "Ind 0.99", "1.00", "Cap 0.99" .. "Cap 0.80"; other codes "??".
QString PowerFactorText(unsigned code);

struct ScaleFactors {
    int PowerMultiplier = 1;
    int IdcDivisor = 100;
    int IacDivisor = 100;
    int VoltageDivisor = 10;
    int EnergyMultiplier = 10;
};

// Decodes the device's scale word; phaseCount chooses the default energy multiplier (1 single-phase).
int DecodeScaleWord(std::uint16_t word, int phaseCount, ScaleFactors &out);

// A typed value for one 16-bit register: the text must be a number; moved 0.00001 away from zero, times
// scale and truncated toward zero, it must fit the register (signed or unsigned).
struct RegisterInput {
    bool Valid = false;
    std::uint16_t Word = 0; // two's complement for a signed register
    QString Range;          // accepted typed values, e.g. "-3276.8~3276.7"
    QString Message;        // "Please input " + Range
};
RegisterInput ParseRegisterInput(const QString &text, double scale, bool signedRegister);

} // namespace hvn
