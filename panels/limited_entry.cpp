/*
 * Turns typed text into one register word and queues its write. typedNumber reads the text.
 * LimitedTypedWord scales it, clamps the product to the limits and checks that it fits 16 bits.
 * LimitedEntryWriter runs this on Enter, then queues a WriteRegister command and paints its red
 * label. Rejected text shows a message through dialogs() and queues nothing.
 */
#include "panels/limited_entry.h"

#include "link/command_codes.h"
#include "link/convert.h"
#include "link/modbus.h"
#include "panels/panel_poll.h"
#include "panels/without_connection.h"
#include "platform/dialogs.h"

#include <QLineEdit>
#include <cmath>

namespace hvn {

namespace {

// Decimal text with "." or ","; the same nudge away from zero as the shared conversion, so that 599.99
// times 100 stays 59999.
std::optional<long double> typedNumber(const QString &text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || t.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return std::nullopt;
    // The nudge is added before scaling, so it grows with multiply: at 100 it adds 0.001 to the
    // product.
    return v >= 0 ? static_cast<long double>(v) + 0.00001L : static_cast<long double>(v) - 0.00001L;
}

std::optional<std::uint16_t> refuse(const QString &message) {
    dialogs().message(message);
    return std::nullopt;
}

} // namespace

std::optional<std::uint16_t> LimitedTypedWord(const QString &text, int multiply, const ProductLimit &limit) {
    // The empty text is parsed only for this multiply's range wording; its value is not used.
    const RegisterInput range = ParseRegisterInput(QString(), multiply, false);
    const std::optional<long double> typed = typedNumber(text);
    if (!typed)
        return refuse(range.Message);
    long double product = std::trunc(*typed * multiply);
    // The limits act before the 16-bit check: with Ceiling 5000, typed 600 times 10 is 6000,
    // becomes 5000 and is accepted.
    if (limit.Floor && product < *limit.Floor)
        product = static_cast<long double>(*limit.Floor);
    if (limit.Ceiling && product > *limit.Ceiling)
        product = static_cast<long double>(*limit.Ceiling);
    if (product < 0 || product > 65535)
        return refuse(range.Message);
    // A typed 0 carries only the 0.00001 nudge and passes. Typed 0.004 with multiply 100 truncates
    // to 0 and is refused; the lower bound in the message is formatted with 2 decimals for
    // multiply 100 and up, 1 for 10 and up, else 0.
    if (product == 0 && std::fabs(static_cast<double>(*typed)) > 0.00002)
        return refuse(QStringLiteral("Please input ") + DecimalText(1, multiply >= 100 ? 2 : multiply >= 10) +
                      "~" + range.Range.section(QLatin1Char('~'), 1));
    return static_cast<std::uint16_t>(product);
}

LimitedEntryWriter::LimitedEntryWriter(QLineEdit *edit, QWidget *redLabel, Modbus &bus, std::uint16_t reg,
                                       int multiply, ProductLimit limit, QObject *parent)
    : QObject(parent), RedLabel(redLabel), Bus(bus), Register(reg), Multiply(multiply), Limit(limit) {
    if (edit)
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] { post(edit->text()); });
}

bool LimitedEntryWriter::post(const QString &text) {
    // The link is checked before the text, so with no open connection no range message appears.
    if (!ConnectionOpenFor(Bus, nullptr))
        return false;
    const std::optional<std::uint16_t> word = LimitedTypedWord(text, Multiply, Limit);
    if (!word)
        return false;
    // The word goes as an int16_t bit pattern: 65535 is passed as -1.
    Bus.PostCommand(PendingCommandCode::WriteRegister,
                    CommandWords{Register, static_cast<std::int16_t>(*word)});
    PaintRed(RedLabel);
    return true;
}

} // namespace hvn
