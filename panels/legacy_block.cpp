/*
 * Turns replies to legacy STX/ETX requests into label text. LegacyText checks a reply and formats
 * its data bytes by the row's form. LegacyReader sends each row's request on the bus in order and
 * writes the text into the label of that name below root. LegacyNames lists those label names. A
 * row whose reply is unusable, or whose label is missing, is skipped and its label keeps its text.
 */
#include "panels/legacy_block.h"

#include "link/convert.h"
#include "link/modbus.h"
#include "panels/panel_poll.h"

#include <QLabel>
#include <QPointer>

namespace hvn {

namespace {

constexpr std::uint8_t Ack = 0x06;
constexpr int FirstData = 6; // data byte k is frame byte 6 + k
constexpr int Overhead = 7;  // STX, ACK, ID, L, CRC low, CRC high, ETX

// Each byte from `from` to `to`, both inclusive, becomes the character of the same code; when from
// is greater than to the text is empty.
QString latinText(const std::uint8_t *data, int from, int to) {
    QString text;
    for (int k = from; k <= to; ++k)
        text += QChar(static_cast<ushort>(data[k]));
    return text;
}

} // namespace

std::optional<QString> LegacyText(LegacyForm form, const std::uint8_t *frame, int length, bool valid) {
    if (!valid || length < Overhead || frame[1] != Ack)
        return std::nullopt;
    const int l = frame[3];
    const int dataBytes = l - 2;
    // The frame must hold L + 7 bytes: for L = 10 that is 17, with dataBytes = 8 at frame bytes
    // 6..13.
    if (length < l + Overhead)
        return std::nullopt;
    const std::uint8_t *d = frame + FirstData;
    auto has = [dataBytes](int n) { return dataBytes >= n; };
    switch (form) {
    case LegacyForm::TypeText:
        // l - 3 is dataBytes - 1, the last data byte.
        return latinText(d, 2, l - 3);
    case LegacyForm::Text:
        return latinText(d, 0, l - 3);
    case LegacyForm::Number:
        // High byte first: bytes 0x01, 0x2C give 300.
        return has(2) ? std::optional<QString>(QString::number((d[0] << 8) | d[1])) : std::nullopt;
    case LegacyForm::Deci:
        return has(2) ? std::optional<QString>(FormatDeci(static_cast<float>((d[0] << 8) | d[1])))
                      : std::nullopt;
    case LegacyForm::Date:
        if (!has(4))
            return std::nullopt;
        // Data bytes 3, 15, 24 at positions 1, 2, 3 give 15/3/2024.
        return QString::number(d[2]) + "/" + QString::number(d[1]) + "/20" + QString::number(d[3] / 10) +
               QString::number(d[3] % 10);
    case LegacyForm::Time:
        if (!has(3))
            return std::nullopt;
        return QString::number(d[0]) + ":" + QString::number(d[1]) + ":" + QString::number(d[2]);
    }
    return std::nullopt;
}

std::function<int(Modbus &)> LegacyReader(std::vector<LegacyRow> rows, QWidget *root) {
    return [rows = std::move(rows), root](Modbus &bus) {
        for (const LegacyRow &r : rows) {
            // A nonzero transport result ends the whole read with 1, and the rows after it are not
            // requested.
            if (bus.RequestLegacy(r.Command, r.Subcommand) != 0)
                return 1;
            const std::optional<QString> text =
                LegacyText(r.Form, bus.ResponseBuffer.data(), bus.ResponseLength, bus.ResponseValid == 1);
            // With a null root no label is found, so the request still goes out but nothing is
            // written.
            auto *label = root ? root->findChild<QLabel *>(r.Label) : nullptr;
            if (!text || !label)
                continue;
            label->setTextFormat(Qt::PlainText); // device text is never rich text
            SetReadText(label, *text);
        }
        return 0;
    };
}

QStringList LegacyNames(const std::vector<LegacyRow> &rows) {
    QStringList names;
    for (const LegacyRow &r : rows)
        names << r.Label;
    return names;
}

} // namespace hvn
