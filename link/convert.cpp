/*
 * Converts between user text, register words and display strings without depending on the process
 * locale. Parsing follows one fixed decimal grammar in long double, and values headed for
 * truncation are nudged away from zero first. Formatting prints fixed decimals with a dot, dates
 * from second counts through a day-count calendar, and hex. Further helpers decode a packed
 * scale-factor word, map poll row types to Modbus read codes, and copy or split C strings with
 * bounded, NUL-terminated results.
 */
#include "link/convert.h"

#include <QByteArray>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

namespace hvn {

namespace {

// Added away from zero before truncating: 2.3 times 10 can come out as 22.9999… in long double and
// truncate to 22; with the nudge it gives 23.
constexpr long double Nudge = 0.00001L;

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Surrounding blanks, an optional sign, digits with at most one '.' or ',' and an optional exponent.
// No hex, no "inf" or "nan"; values beyond long double count as unreadable.
bool parseDecimal(const QString &text, long double &value) {
    const QString t = text.trimmed();
    const int n = static_cast<int>(t.size());
    std::string norm;
    int i = 0;
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        norm += static_cast<char>(t[i++].unicode());
    int digits = 0;
    bool separator = false;
    for (; i < n; ++i) {
        if (isDigit(t[i])) {
            norm += static_cast<char>(t[i].unicode());
            ++digits;
        } else if ((t[i] == u'.' || t[i] == u',') && !separator) {
            separator = true;
            norm += '.';
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        norm += 'e';
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            norm += static_cast<char>(t[i++].unicode());
        int expDigits = 0;
        for (; i < n && isDigit(t[i]); ++i, ++expDigits)
            norm += static_cast<char>(t[i].unicode());
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    std::istringstream in(norm);
    in.imbue(std::locale::classic());
    long double v = 0;
    in >> v;
    // An exponent that overflows, such as "1e99999", fails here rather than giving infinity.
    if (in.fail() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The C library's fixed-point printing; a comma from a stray numeric locale never reaches the user.
QString printFixed(double v, int decimals) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    for (char *p = buf; *p; ++p) {
        if (*p == ',')
            *p = '.';
    }
    return QString::fromLatin1(buf);
}

int decimalsOfDivisor(int divisor) {
    switch (divisor) {
    case 1:
        return 0;
    case 10:
        return 1;
    case 100:
        return 2;
    case 1000:
        return 3;
    default:
        return -1;
    }
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian date of a day count from 1970-01-01.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

QString dateText(std::uint32_t seconds) {
    const Civil c = civilFromDays(seconds / 86400);
    return QString::asprintf("%lld/%02u/%02u", static_cast<long long>(c.year), c.month, c.day);
}

// Cuts a UTF-8 text to at most max bytes without splitting a character.
int utf8Cut(const QByteArray &bytes, int max) {
    // Continuation bytes have the form 10xxxxxx; stepping back over them ends the cut before a
    // whole character, so "é" (two bytes) cut to 1 becomes empty.
    int len = std::min(static_cast<int>(bytes.size()), max);
    while (len > 0 && len < bytes.size() && (static_cast<unsigned char>(bytes[len]) & 0xC0) == 0x80)
        --len;
    return len;
}

} // namespace

// Reads an optionally signed decimal or hex number ($, 0x or x prefix) after leading blanks; any
// other character, trailing blanks included, or a value beyond the limit returns 0.
std::int32_t SafeStrToInt(const QString &text) {
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    }
    if (i == n)
        return 0;
    // Hex may reach 0xFFFFFFFF, which comes back as -1, while decimal stays within int32; the
    // negative limits allow exactly INT32_MIN.
    const std::uint64_t limit =
        hex ? (negative ? 0x80000000ULL : 0xFFFFFFFFULL) : (negative ? 2147483648ULL : 2147483647ULL);
    const int base = hex ? 16 : 10;
    std::uint64_t v = 0;
    for (; i < n; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0 || d >= base)
            return 0;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (v > limit)
            return 0;
    }
    if (negative)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

long double SafeStrToFloat(const QString &text) {
    if (text.isEmpty())
        return 0;
    long double v = 0;
    if (!parseDecimal(text, v))
        v = 0;
    return v >= 0 ? v + Nudge : v - Nudge;
}

// rightJustified pads but does not cut, so 0x1A5 with two digits stays "1A5".
QString HexDigits(std::uint32_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString HexText(std::uint32_t value, int digits) {
    return QStringLiteral("0x") + HexDigits(value, digits);
}

QString HexBytes(const std::uint8_t *bytes, int n, bool spaced) {
    QString s;
    s.reserve(n * 3);
    // With spaced set, a space comes before every byte, the first included: " 0A FF".
    for (int i = 0; i < n; ++i) {
        if (spaced)
            s += QLatin1Char(' ');
        s += HexDigits(bytes[i], 2);
    }
    return s;
}

int HexToInt(const char *text, int n) {
    if (!text)
        return 0;
    std::uint32_t v = 0;
    // Stops at n characters or a NUL; a non-hex character counts as digit 0, and more than eight
    // digits push the top bits out.
    for (int i = 0; i < n && text[i]; ++i) {
        const int d = hexDigit(QChar(static_cast<char16_t>(static_cast<unsigned char>(text[i]))));
        v = v * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
    }
    return static_cast<int>(v);
}

int TestBitCondition(std::uint16_t condition, int value) {
    const unsigned bits = condition & 0x7FFFu;
    if (bits == 0)
        return 0;
    // Only the highest bit set in the low 15 bits is tested; bit 15 chooses whether a set or a
    // clear bit gives 1. Condition 0x8004 with value 4 gives 1; 0x0004 with value 4 gives 0.
    int bit = 14;
    while (!(bits & (1u << bit)))
        --bit;
    const bool set = (static_cast<unsigned>(value) >> bit) & 1u;
    return (condition & 0x8000u) ? (set ? 1 : 0) : (set ? 0 : 1);
}

// Row types 0, 1 and 2 map to the Modbus reads of coils (1), input registers (4) and holding
// registers (3); others give -1.
int PollTypeToFunctionCode(int rowType) {
    switch (rowType) {
    case 0:
        return 1;
    case 1:
        return 4;
    case 2:
        return 3;
    default:
        return -1;
    }
}

int CopyTextToAnsi(char *dest, std::size_t destSize, const QString &text) {
    if (!dest || destSize == 0)
        return 0;
    const QByteArray bytes = text.toUtf8();
    // One byte is kept for the NUL and the copy ends on a character boundary; the 1u << 30 cap
    // keeps the length inside int.
    const int len = utf8Cut(bytes, static_cast<int>(std::min<std::size_t>(destSize - 1, 1u << 30)));
    std::memcpy(dest, bytes.constData(), static_cast<std::size_t>(len));
    dest[len] = '\0';
    return 0;
}

int CopyFirstWord(char *dest, std::size_t destSize, const QString &text) {
    constexpr int MaxCopied = 200;
    if (!dest || destSize == 0)
        return 0;
    const QByteArray bytes = text.toUtf8();
    int word = 0;
    // The word ends at a NUL, CR or space; a tab or line feed stays in it.
    while (word < bytes.size() && bytes[word] != '\0' && bytes[word] != '\r' && bytes[word] != ' ')
        ++word;
    QByteArray first = bytes.left(word);
    const int len = utf8Cut(first, static_cast<int>(std::min<std::size_t>(destSize - 1, MaxCopied)));
    std::memcpy(dest, first.constData(), static_cast<std::size_t>(len));
    dest[len] = '\0';
    return len;
}

int ContainsText(const char *text, const char *pattern) {
    if (!text || !pattern || !*pattern)
        return 0;
    return std::strstr(text, pattern) ? 1 : 0;
}

int SplitTokens(const char *text, char delimiter, std::vector<WebReqStr> &list) {
    list.clear();
    if (!text)
        return 0;
    const char *start = text;
    const auto add = [&list](const char *from, const char *to) {
        WebReqStr token;
        const auto len = static_cast<int>(std::min<std::ptrdiff_t>(to - from, WebReqStr::MaxLength));
        std::memcpy(token.text, from, static_cast<std::size_t>(len));
        token.text[len] = '\0';
        token.length = len;
        list.push_back(token);
    };
    const char *p = text;
    // Each delimiter closes a token, so adjacent ones yield empty tokens; a trailing delimiter
    // adds none. "a,,b," gives "a", "" and "b".
    for (; *p; ++p) {
        if (*p == delimiter) {
            add(start, p);
            start = p + 1;
        }
    }
    if (p != text && p[-1] != delimiter)
        add(start, p);
    return 0;
}

QString FormatHourMinute(std::uint16_t v) {
    // The decimal digits of v read as HHMM: 1305 gives "13:05".
    return QString::asprintf("%i%i:%i%i", v / 1000, (v / 100) % 10, (v % 100) / 10, v % 10);
}

QString FormatDuration(std::uint32_t seconds) {
    if (seconds == 0)
        return QString();
    // Hours come as tens and units: 3725 s gives "01:02:05"; zero seconds give empty text.
    return QString::asprintf("%u%u:%02u:%02u", seconds / 36000, (seconds / 3600) % 10, (seconds % 3600) / 60,
                             seconds % 60);
}

QString FormatCount(std::int64_t value, const QString &unit) {
    if (value == 0)
        return QString();
    return QString::number(value) + unit;
}

QString FormatRegisterTime(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, int mode) {
    // Bytes b2 b3 form the high 16 bits and b0 b1 the low, each pair high byte first.
    const std::uint32_t count =
        (std::uint32_t{b2} << 24) | (std::uint32_t{b3} << 16) | (std::uint32_t{b0} << 8) | b1;
    // A count of 0 or 0xFFFFFFFF gives empty text; mode 1 prints the date only, mode 0 adds the
    // time of day, and any other mode prints 0.
    if (count == 0 || count == 0xFFFFFFFFu)
        return QString();
    if (mode == 1)
        return dateText(count);
    if (mode != 0)
        return QStringLiteral("0");
    const std::uint32_t s = count % 86400;
    return dateText(count) + QString::asprintf(" %02u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60);
}

QString FormatDate(std::uint32_t seconds, std::int32_t offset) {
    return dateText(seconds + static_cast<std::uint32_t>(offset));
}

QString FormatYearMonth(int year, int month, int offset) {
    const long long m = static_cast<long long>(year) * 12 + month + offset;
    // A multiple of 12 is December of the year before: 2023, 11 and offset 1 give 24288, printed
    // "2023/12", while month 12 plus 1 gives "2024/01".
    if (m % 12 != 0)
        return QString::asprintf("%lld/%02lld", m / 12, m % 12);
    return QString::asprintf("%lld/12", m / 12 - 1);
}

QString FormatMilli(float x) {
    return printFixed(static_cast<float>(static_cast<long double>(x) * 0.001L), 3);
}

QString FormatCenti(float x) {
    return printFixed(static_cast<float>(static_cast<long double>(x) * 0.01L), 2);
}

QString FormatDeci(float x) {
    return printFixed(static_cast<float>(static_cast<long double>(x) * 0.1L), 1);
}

QString FormatDecimals(float x, int n) {
    if (n < 1 || n > 9)
        return QString();
    return printFixed(x, n);
}

QString FormatScaled(float x, int divisor) {
    const int decimals = decimalsOfDivisor(divisor);
    if (decimals < 0)
        return QString();
    return printFixed(static_cast<float>(static_cast<long double>(x) / divisor), decimals);
}

QString FormatScaledInt(std::int32_t raw, int divisor, std::uint8_t signed16) {
    const int decimals = decimalsOfDivisor(divisor);
    if (decimals < 0)
        return QString();
    // With signed16 equal to 1 the low 16 bits are read as signed: raw 65535 with divisor 10
    // prints "-0.1".
    const std::int32_t v = signed16 == 1 ? static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)) : raw;
    return printFixed(static_cast<float>(static_cast<long double>(v) / divisor), decimals);
}

QString PowerFactorText(unsigned code) {
    if (code == 0)
        return QStringLiteral("OFF");
    if (code == 1)
        return QStringLiteral("Ind 0.8");
    // Codes 2 to 20 give Ind 0.81 to 0.99; codes 22 to 40 below give Cap 0.99 to 0.81.
    if (code <= 20)
        return QString::asprintf("Ind 0.%02u", 79 + code);
    if (code == 21)
        return QStringLiteral("1.00");
    if (code <= 40)
        return QString::asprintf("Cap 0.%02u", 121 - code);
    if (code == 41)
        return QStringLiteral("Cap 0.80");
    return QStringLiteral("??");
}

int DecodeScaleWord(std::uint16_t word, int phaseCount, ScaleFactors &out) {
    const int e0 = phaseCount == 1 ? 1 : 10;
    // A zero word or one with bit 0 set keeps the default factors and sets only the energy
    // multiplier: 1 for one phase, 10 otherwise.
    if (word == 0 || (word & 1)) {
        out = ScaleFactors{};
        out.EnergyMultiplier = e0;
        return 0;
    }
    static constexpr int Idc[4] = {100, 100, 10, 1};
    static constexpr int Power[8] = {1, 1, 1, 10, 100, 1000, 1, 1};
    static constexpr int Energy[16] = {0, 1, 1, 1, 1, 10, 100, 1000, 10, 10, 10, 10, 10, 10, 10, 10};
    static constexpr int Iac[4] = {100, 100, 10, 1};
    static constexpr int Voltage[4] = {10, 100, 10, 1};
    // Fields: bits 1-2 Idc, 3-5 power, 6-9 energy, 10-11 Iac, 12-13 voltage; energy code 0 falls
    // back to the phase default.
    out.IdcDivisor = Idc[(word >> 1) & 3];
    out.PowerMultiplier = Power[(word >> 3) & 7];
    const int energyCode = (word >> 6) & 15;
    out.EnergyMultiplier = energyCode == 0 ? e0 : Energy[energyCode];
    out.IacDivisor = Iac[(word >> 10) & 3];
    out.VoltageDivisor = Voltage[(word >> 12) & 3];
    return 0;
}

RegisterInput ParseRegisterInput(const QString &text, double scale, bool signedRegister) {
    RegisterInput r;
    if (!(scale > 0) || !std::isfinite(scale))
        return r;
    const long double lo = signedRegister ? -32768.0L : 0.0L;
    const long double hi = signedRegister ? 32767.0L : 65535.0L;
    // Decimals follow the scale: 10 gives one, so an unsigned register shows "0.0~6553.5".
    const int decimals = scale > 1 ? static_cast<int>(std::lround(std::log10(scale))) : 0;
    r.Range = printFixed(static_cast<double>(lo / scale), decimals) + QLatin1Char('~') +
              printFixed(static_cast<double>(hi / scale), decimals);
    r.Message = QStringLiteral("Please input ") + r.Range;
    long double v = 0;
    if (!parseDecimal(text, v))
        return r;
    v = v >= 0 ? v + Nudge : v - Nudge;
    // Truncation moves toward zero after the nudge: "12.3" at scale 10 gives 123, and "-1.5" gives
    // -15, stored as word 65521.
    const long double scaled = std::trunc(v * static_cast<long double>(scale));
    if (scaled < lo || scaled > hi)
        return r;
    r.Valid = true;
    r.Word = static_cast<std::uint16_t>(static_cast<std::int32_t>(scaled));
    return r;
}

} // namespace hvn
