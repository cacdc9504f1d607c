#pragma once
// Readings of the earlier inverter line, which answers legacy STX/ETX requests instead of Modbus: each row
// is one request (command, subcommand) whose usable reply fills one label. A reply is usable when byte 1 is
// ACK and it passed the link's legacy check; otherwise the label keeps its text.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace hvn {

class Modbus;

enum class LegacyForm : std::uint8_t {
    TypeText, // data bytes 2 .. L-3, one Latin-1 character each
    Text,     // data bytes 0 .. L-3
    Number,   // data bytes 0 (high) and 1 (low), unsigned, "%i"
    Deci,     // the number x 0.1 with one decimal
    Date,     // data byte 2 "/" data byte 1 "/20" then the tens and units of data byte 3
    Time,     // data byte 0 ":" data byte 1 ":" data byte 2, no leading zeros
};

struct LegacyRow {
    std::uint8_t Command = 0;
    std::uint8_t Subcommand = 0;
    QString Label;
    LegacyForm Form = LegacyForm::Number;
};

// The text of a usable reply (frame bytes as received) for the row's form; none when the reply is not usable
// (no ACK, or the link found it invalid).
std::optional<QString> LegacyText(LegacyForm form, const std::uint8_t *frame, int length, bool valid);

// A reader for PanelDescription::Custom: the rows' requests in order, labels looked up below root by name.
// 1 as soon as a request fails at the transport, else 0.
std::function<int(Modbus &)> LegacyReader(std::vector<LegacyRow> rows, QWidget *root);

// The label names of the rows, for the page's name check.
QStringList LegacyNames(const std::vector<LegacyRow> &rows);

} // namespace hvn
