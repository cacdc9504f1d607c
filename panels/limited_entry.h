#pragma once
// Typed values whose own limits pull the scaled product into a range (a trip level above its maximum is
// written as the maximum). The limits act on the product before any cut to 16 bits; what is then left
// must fit the register, as for every other typed value. Enter in the edit queues one register write.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

class QLineEdit;
class QWidget;

namespace hvn {

class Modbus;

struct ProductLimit {
    std::optional<std::int64_t> Floor;   // a smaller product becomes this
    std::optional<std::int64_t> Ceiling; // a larger product becomes this
};

// The register word for typed text times multiply (truncated toward zero) after the limits; nothing, after
// a message naming the accepted range, for text that is not a number, a result outside 0..65535, or a
// typed value that is not 0 but scales to 0.
std::optional<std::uint16_t> LimitedTypedWord(const QString &text, int multiply, const ProductLimit &limit);

class LimitedEntryWriter : public QObject {
    Q_OBJECT
public:
    LimitedEntryWriter(QLineEdit *edit, QWidget *redLabel, Modbus &bus, std::uint16_t reg, int multiply,
                       ProductLimit limit, QObject *parent = nullptr);
    // What Enter does: true when a write was queued.
    bool post(const QString &text);

private:
    QPointer<QWidget> RedLabel;
    Modbus &Bus;
    std::uint16_t Register;
    int Multiply;
    ProductLimit Limit;
};

} // namespace hvn
