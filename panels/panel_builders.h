#pragma once
// Short builders for panel descriptions: every page and test describes its panels with these.
#include "link/command_codes.h"
#include "panels/panel_description.h"

#include <QString>
#include <utility>

namespace hvn {

// "prefix" + k, for the numbered control names (Label_Vdc3, Group_GetDC7).
inline QString numbered(const char *prefix, int k) {
    return QString::fromLatin1(prefix) + QString::number(k);
}

inline FieldDecode field(const QString &label, int word, RawKind raw = RawKind::U16,
                         TextForm form = TextForm::Integer, Factor scale = Factor::One,
                         const QString &unit = {}) {
    FieldDecode f;
    f.Label = label;
    f.Word = word;
    f.Raw = raw;
    f.Form = form;
    f.Scale = scale;
    f.Unit = unit;
    return f;
}

// The value forms of the AC and DC readings.
inline FieldDecode voltage(const QString &label, int word, const QString &unit = QStringLiteral(" V")) {
    return field(label, word, RawKind::U16, TextForm::Scaled, Factor::Voltage, unit);
}
inline FieldDecode current(const QString &label, int word, Factor divisor, RawKind raw = RawKind::BySigned,
                           const QString &unit = QStringLiteral(" A")) {
    return field(label, word, raw, TextForm::Scaled, divisor, unit);
}
inline FieldDecode power(const QString &label, int word, RawKind raw = RawKind::BySigned,
                         const QString &unit = QStringLiteral(" W")) {
    return field(label, word, raw, TextForm::Times, Factor::Power, unit);
}
inline FieldDecode frequency(const QString &label, int word) {
    return field(label, word, RawKind::U16, TextForm::Centi, Factor::One, QStringLiteral(" Hz"));
}
// Radio buttons checked by the value (after mask and shift): radios {{1, on}, {0, off}} with a one-bit mask
// for a bit, nonZero for "any other value is on", listed values for a group.
inline FieldDecode radioField(int word, std::vector<RadioChoice> radios, std::uint32_t mask = 0,
                              std::uint8_t shift = 0, bool nonZero = false) {
    FieldDecode f = field({}, word, RawKind::U16, TextForm::Radios);
    f.Radios = std::move(radios);
    f.Mask = mask;
    f.Shift = shift;
    f.RadioNonZero = nonZero;
    return f;
}
// A coil shown by two radio buttons: on checked when the coil is 1, off otherwise.
inline FieldDecode coilPair(const QString &on, const QString &off) {
    FieldDecode f = radioField(0, {{1, on}, {0, off}});
    f.Raw = RawKind::CoilBit;
    return f;
}
// One bit of a word (or of a coil reply) shown by a label's flag colour.
inline FieldDecode flagField(const QString &label, int word, int bit, RawKind raw = RawKind::U16) {
    FieldDecode f = field(label, word, raw, TextForm::Flag);
    f.Shift = static_cast<std::uint8_t>(bit);
    f.Mask = 1;
    return f;
}
// A value shown through a choice table: the text on a label, the item on a combo box.
inline FieldDecode choiceField(const QString &label, int word, ChoiceTable choices,
                               Unlisted unlisted = Unlisted::Keep, const QString &fallback = {}) {
    FieldDecode f = field(label, word, RawKind::U16, TextForm::Choice);
    f.Choices = std::move(choices);
    f.IfUnlisted = unlisted;
    f.Fallback = fallback;
    return f;
}
// base + step x value, counted in 10^-decimals.
inline FieldDecode linearField(const QString &label, int word, std::int64_t base, std::int64_t step,
                               int decimals, const QString &unit = {}, bool trim = false) {
    FieldDecode f = field(label, word, RawKind::U16, TextForm::Linear, Factor::One, unit);
    f.Linear = LinearDecode{base, step, decimals, trim};
    return f;
}
// Text of data bytes first.. first+count-1 (Latin-1), up to a zero byte, only bytes lo..hi kept.
inline FieldDecode bytesField(const QString &label, int first, int count, std::uint8_t lo = 0x01,
                              std::uint8_t hi = 0xFF, bool stopAtZero = true) {
    FieldDecode f = field(label, 0, RawKind::U16, TextForm::Bytes);
    f.Bytes = ByteText{first, count, stopAtZero, lo, hi};
    return f;
}

inline RegisterBlock block(std::uint8_t function, std::uint16_t address, std::uint16_t count,
                           std::vector<FieldDecode> fields = {}) {
    RegisterBlock b;
    b.Function = function;
    b.Address = address;
    b.Count = count;
    b.Fields = std::move(fields);
    return b;
}

// A paged window: selector := page, then the input window; used only when the window echoes the page.
inline RegisterBlock paged(std::uint16_t page, std::uint16_t count, std::vector<FieldDecode> fields = {},
                           std::uint16_t selector = 800, std::uint16_t window = 1056) {
    RegisterBlock b = block(4, window, count, std::move(fields));
    SelectorWrite s;
    s.Register = selector;
    s.Value = page;
    s.EchoChecked = true;
    b.Selectors.push_back(s);
    return b;
}

inline PanelDescription panel(QStringList panels, const QString &tag) {
    PanelDescription p;
    p.Panels = std::move(panels);
    p.Tag = tag;
    return p;
}

// A click on a radio button writes a fixed coil value.
inline ControlWriter coilWriter(const QString &radio, std::int32_t coil, std::uint16_t value) {
    ControlWriter w;
    w.Control = radio;
    w.On = Trigger::Click;
    w.Command = PendingCommandCode::WriteCoil;
    w.Address = coil;
    w.From = ValueFrom::Fixed;
    w.Fixed = value;
    return w;
}

// A click writes a fixed register word.
inline ControlWriter fixedWriter(const QString &control, Trigger on, std::int32_t reg, std::uint16_t value) {
    ControlWriter w;
    w.Control = control;
    w.On = on;
    w.Command = PendingCommandCode::WriteRegister;
    w.Address = reg;
    w.From = ValueFrom::Fixed;
    w.Fixed = value;
    return w;
}

// Enter writes the typed decimal times multiply.
inline ControlWriter floatWriter(const QString &edit, std::int32_t reg, int multiply, const QString &red) {
    ControlWriter w;
    w.Control = edit;
    w.On = Trigger::Enter;
    w.Command = PendingCommandCode::WriteRegister;
    w.Address = reg;
    w.From = ValueFrom::TypedFloat;
    w.Multiply = multiply;
    w.RedLabel = red;
    return w;
}

// Enter writes the typed integer divided by a factor.
inline ControlWriter intWriter(const QString &edit, std::int32_t reg, Factor divideBy, const QString &red) {
    ControlWriter w;
    w.Control = edit;
    w.On = Trigger::Enter;
    w.Command = PendingCommandCode::WriteRegister;
    w.Address = reg;
    w.From = ValueFrom::TypedInt;
    w.DivideBy = divideBy;
    w.RedLabel = red;
    return w;
}

// The trigger changes only the masked bits of a register, on every addressed device (a merge command).
inline ControlWriter mergeWriter(const QString &control, Trigger on, std::int32_t reg, std::uint16_t bits,
                                 std::uint16_t mask) {
    ControlWriter w;
    w.Control = control;
    w.On = on;
    w.Command = PendingCommandCode::MergeRegisterBits;
    w.Address = reg;
    w.From = ValueFrom::MergedBits;
    w.Fixed = bits;
    w.Mask = mask;
    return w;
}

// A user's combo choice writes the item's index, or the chosen item's value when a table is given.
inline ControlWriter comboWriter(const QString &combo, std::int32_t reg, ChoiceTable choices = {}) {
    ControlWriter w;
    w.Control = combo;
    w.On = Trigger::ComboActivated;
    w.Command = PendingCommandCode::WriteRegister;
    w.Address = reg;
    w.From = ValueFrom::ComboIndex;
    w.Choices = std::move(choices);
    return w;
}

// The trigger queues a command of the runner, with no address.
inline ControlWriter commandWriter(const QString &control, Trigger on, std::int32_t command,
                                   const QString &red = {}) {
    ControlWriter w;
    w.Control = control;
    w.On = on;
    w.Command = command;
    w.SetsAddress = false;
    w.RedLabel = red;
    return w;
}

inline LayoutCell cell(CellKind kind, QString name, QString text, int row, int column, int span = 1,
                       bool hidden = false, bool translated = false) {
    LayoutCell c;
    c.Kind = kind;
    c.Name = std::move(name);
    c.Text = std::move(text);
    c.Row = row;
    c.Column = column;
    c.ColumnSpan = span;
    c.Hidden = hidden;
    c.Translated = translated;
    return c;
}

// A small builder so each panel reads as rows of captions and values.
class Cells {
public:
    explicit Cells(QString panel) { L.Panel = std::move(panel); }

    Cells &caption(int row, int col, const QString &text, bool translated = false, const QString &name = {}) {
        return add(cell(CellKind::Caption, name, text, row, col, 1, false, translated));
    }
    Cells &value(int row, int col, const QString &name, const QString &start = {}) {
        return add(cell(CellKind::Value, name, start, row, col));
    }
    Cells &hiddenValue(int row, int col, const QString &name) {
        return add(cell(CellKind::Value, name, {}, row, col, 1, true));
    }
    Cells &separator(int row, int col, const QString &name, bool hidden = true) {
        return add(cell(CellKind::Separator, name, {}, row, col, 1, hidden));
    }
    Cells &edit(int row, int col, const QString &name, unsigned colour = 0, bool hidden = false) {
        LayoutCell c = cell(CellKind::Edit, name, {}, row, col, 1, hidden);
        c.Colour = colour;
        c.Width = 70;
        return add(c);
    }
    Cells &radio(int row, int col, const QString &name, const QString &text, const QString &group,
                 unsigned colour = 0) {
        LayoutCell c = cell(CellKind::Radio, name, text, row, col);
        c.RadioGroup = group;
        c.Colour = colour;
        return add(c);
    }
    // A combo box offering the table's items.
    Cells &combo(int row, int col, const QString &name, ChoiceTable items, int span = 1) {
        LayoutCell c = cell(CellKind::Combo, name, {}, row, col, span);
        c.Items = std::move(items);
        return add(c);
    }
    Cells &flag(int row, int col, const QString &name, const QString &text) {
        return add(cell(CellKind::Flag, name, text, row, col));
    }
    // A cell at a pixel rectangle of its panel or box, outside the grid.
    Cells &at(CellKind kind, const QString &name, const QString &text, const QRect &pixel) {
        LayoutCell c = cell(kind, name, text, 0, 0);
        c.Pixel = pixel;
        return add(c);
    }
    Cells &drawing(const QString &name, const QRect &pixel,
                   std::function<void(QPainter &, const QWidget &)> draw) {
        LayoutCell c = cell(CellKind::Drawing, name, {}, 0, 0);
        c.Pixel = pixel;
        c.Draw = std::move(draw);
        return add(c);
    }
    Cells &add(LayoutCell c) {
        if (!Box.isEmpty() && c.Parent.isEmpty() && c.Kind != CellKind::Box)
            c.Parent = Box;
        L.Cells.push_back(std::move(c));
        return *this;
    }
    // Cells added after this go into the box, until endBox.
    Cells &box(int row, int col, int span, const QString &name, const QString &title, bool hidden = false) {
        add(cell(CellKind::Box, name, title, row, col, span, hidden));
        Box = name;
        return *this;
    }
    Cells &endBox() {
        Box.clear();
        return *this;
    }
    // The content is taller than the panel's expanded height: it scrolls inside the panel.
    Cells &scrolls() {
        L.Scrolls = true;
        return *this;
    }
    PanelLayout done() { return L; }

private:
    PanelLayout L;
    QString Box;
};

} // namespace hvn
