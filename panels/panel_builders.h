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
// A coil shown by two radio buttons: on checked when the coil is 1, off otherwise.
inline FieldDecode coilPair(const QString &on, const QString &off) {
    FieldDecode f = field(on, 0, RawKind::CoilBit, TextForm::RadioPair);
    f.Other = off;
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

// A press on a radio button writes a fixed coil value.
inline ControlWriter coilWriter(const QString &radio, std::int32_t coil, std::uint16_t value) {
    ControlWriter w;
    w.Control = radio;
    w.On = Trigger::Press;
    w.Command = PendingCommandCode::WriteCoil;
    w.Address = coil;
    w.From = ValueFrom::Fixed;
    w.Fixed = value;
    return w;
}

// A click or press writes a fixed register word.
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

// A user's combo choice writes the item's index, or values[index] when given.
inline ControlWriter comboWriter(const QString &combo, std::int32_t reg, std::vector<int> values = {}) {
    ControlWriter w;
    w.Control = combo;
    w.On = Trigger::ComboActivated;
    w.Command = PendingCommandCode::WriteRegister;
    w.Address = reg;
    w.From = ValueFrom::ComboIndex;
    w.ComboValues = std::move(values);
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
    PanelLayout done() { return L; }

private:
    PanelLayout L;
    QString Box;
};

} // namespace hvn
