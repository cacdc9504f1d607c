#include "panels/panel_poll.h"

#include "link/convert.h"
#include "link/modbus.h"
#include "panels/value_label.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalBlocker>

namespace hvn {

std::uint16_t BlockWords::word(int i) const {
    return (Bus && i >= 0 && i < Count) ? Bus->Word(i) : 0;
}

std::uint8_t BlockWords::byte(int i) const {
    if (!Bus || i < 0 || i >= Modbus::ResponseBufferSize - 3)
        return 0;
    return Bus->ResponseBuffer[static_cast<std::size_t>(3 + i)];
}

void WordCache::store(std::uint16_t reg, std::uint8_t slaveId, std::uint16_t word) {
    Words[reg][slaveId] = word;
}

void WordCache::drop(std::uint16_t reg, std::uint8_t slaveId) {
    const auto it = Words.find(reg);
    if (it != Words.end())
        it->second[slaveId].reset();
}

const WindowScaleFactors &PanelContext::scale() const {
    static const WindowScaleFactors defaults;
    return Device ? Device->ScaleFactors : defaults;
}

std::optional<std::uint16_t> WordCache::find(std::uint16_t reg, std::uint8_t slaveId) const {
    const auto it = Words.find(reg);
    if (it == Words.end())
        return std::nullopt;
    return it->second[slaveId];
}

int FactorValue(Factor f, const WindowScaleFactors &scale) {
    switch (f) {
    case Factor::One:
        return 1;
    case Factor::Voltage:
        return scale.VoltageDivisor;
    case Factor::Idc:
        return scale.IdcDivisor;
    case Factor::Iac:
        return scale.IacDivisor;
    case Factor::Power:
        return scale.PowerMultiplier;
    case Factor::Energy:
        return scale.EnergyMultiplier;
    case Factor::Ten:
        return 10;
    case Factor::Hundred:
        return 100;
    case Factor::Thousand:
        return 1000;
    }
    return 1;
}

QString VersionText(std::uint16_t word) {
    const int low = word & 0xFF;
    return "V" + QString::number(word >> 8) + "." + QString::number(low / 10) + QString::number(low % 10);
}

QString YearWeekText(std::uint16_t word) {
    const int low = word & 0xFF;
    return "Y" + QString::number(word >> 8) + "W" + QString::number(low / 10) + QString::number(low % 10);
}

namespace {

std::int64_t rawValue(const FieldDecode &f, const BlockWords &w, std::uint8_t signedValues) {
    switch (f.Raw) {
    case RawKind::U16:
        return w.word(f.Word);
    case RawKind::S16:
        return w.signedWord(f.Word);
    case RawKind::BySigned:
        return signedValues == 1 ? std::int64_t{w.signedWord(f.Word)} : std::int64_t{w.word(f.Word)};
    case RawKind::U32:
        return w.pair(f.Word);
    case RawKind::S32:
        return static_cast<std::int32_t>(w.pair(f.Word));
    case RawKind::CoilBit:
        return w.byte(0) == 1 ? 1 : 0;
    }
    return 0;
}

QString twoDigits(int n) {
    return QString::number(n / 10) + QString::number(n % 10);
}

QString dateText(const BlockWords &w, int first) {
    return QString::number(w.word(first)) + "/" + twoDigits(w.word(first + 1)) + "/" +
           twoDigits(w.word(first + 2));
}

QString durationText(std::int32_t seconds) {
    return QString::number(seconds / 3600) + ":" + QString::number((seconds % 3600) / 60) + ":" +
           QString::number(seconds % 60);
}

QString enumText(const FieldDecode &f, std::int64_t v) {
    for (const EnumText &e : f.Texts)
        if (e.Value == v)
            return QString::fromUtf8(e.Text);
    return f.Unknown;
}

} // namespace

QString FieldText(const FieldDecode &f, const BlockWords &w, const WindowScaleFactors &scale,
                  std::uint8_t signedValues) {
    const std::int64_t v = rawValue(f, w, signedValues);
    const int factor = FactorValue(f.Scale, scale);
    switch (f.Form) {
    case TextForm::Scaled:
        return FormatScaled(static_cast<float>(v), factor) + f.Unit;
    case TextForm::Times:
        return QString::number(static_cast<std::int32_t>(v * factor)) + f.Unit;
    case TextForm::Centi:
        return FormatCenti(static_cast<float>(v)) + f.Unit;
    case TextForm::Deci:
        return FormatDeci(static_cast<float>(v)) + f.Unit;
    case TextForm::Milli:
        return FormatMilli(static_cast<float>(static_cast<std::int32_t>(v * factor))) + f.Unit;
    case TextForm::Integer:
        return QString::number(v) + f.Unit;
    case TextForm::Duration:
        return durationText(static_cast<std::int32_t>(v)) + f.Unit;
    case TextForm::DeviceTime: {
        const std::uint16_t lo = w.word(f.Word), hi = w.word(f.Word + 1);
        return FormatRegisterTime(lo >> 8, lo & 0xFF, hi >> 8, hi & 0xFF, 0) + f.Unit;
    }
    case TextForm::Date3:
        return dateText(w, f.Word) + f.Unit;
    case TextForm::Date3Set:
        return w.word(f.Word) == 1970 ? QString() : dateText(w, f.Word) + f.Unit;
    case TextForm::Clock3:
        return twoDigits(w.word(f.Word)) + ":" + twoDigits(w.word(f.Word + 1)) + ":" +
               twoDigits(w.word(f.Word + 2));
    case TextForm::Version:
        return VersionText(w.word(f.Word));
    case TextForm::YearWeek:
        return YearWeekText(w.word(f.Word));
    case TextForm::Enumerated:
        return enumText(f, v) + f.Unit;
    case TextForm::Empty:
    case TextForm::RadioPair:
        break;
    }
    return QString();
}

void PaintBlue(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w))
        SetValueColour(l, ValueColour::Blue);
}

void PaintRed(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w))
        MarkQueued(l);
}

void SetLabelText(QWidget *w, const QString &text) {
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
}

bool BlockReplyOk(const Modbus &bus, std::uint8_t function, std::uint16_t count) {
    if (!bus.ReplyOk(function))
        return false;
    // A reply shorter than the words asked for (possible over TCP, where no length check is made) would
    // show zeros from the cleared buffer as if the device had sent them.
    const int needed = function == 1 ? 6 : 2 * count + 5;
    return bus.ResponseLength >= needed && (function == 1 || bus.ResponseBuffer[2] >= 2 * count);
}

int ReadBlock(Modbus &bus, std::uint8_t function, std::uint16_t address, std::uint16_t count, bool &valid) {
    valid = false;
    if (bus.Request(address, count, function) != 0)
        return 1;
    valid = BlockReplyOk(bus, function, count);
    return 0;
}

namespace {

QPointer<QWidget> lookup(QWidget *root, const QString &name) {
    if (!root || name.isEmpty())
        return nullptr;
    if (root->objectName() == name)
        return root;
    return root->findChild<QWidget *>(name);
}

} // namespace

QStringList DescriptionNames(const PanelDescription &d) {
    QStringList names = d.Panels;
    for (const RegisterBlock &b : d.Blocks) {
        for (const FieldDecode &f : b.Fields)
            names << f.Label << f.Other;
        names << b.BlueAfterValid << b.BlueAlways;
    }
    for (const ControlWriter &w : d.Writers)
        names << w.Control << w.RedLabel;
    names.removeAll(QString());
    return names;
}

BoundPanel::BoundPanel(PanelDescription spec, QWidget *root, PanelContext ctx)
    : Spec(std::move(spec)), Ctx(ctx), Root(root) {}

void BoundPanel::bind() {
    if (Bound)
        return;
    Bound = true;
    for (const QString &name : Spec.Panels)
        Panels.push_back(lookup(Root, name));
    for (const RegisterBlock &bs : Spec.Blocks) {
        Block b{&bs, {}, {}, {}, {}};
        for (const FieldDecode &f : bs.Fields) {
            b.Fields.push_back(lookup(Root, f.Label));
            b.OtherFields.push_back(lookup(Root, f.Other));
        }
        for (const QString &n : bs.BlueAfterValid)
            b.BlueAfter.push_back(lookup(Root, n));
        for (const QString &n : bs.BlueAlways)
            b.BlueAlways.push_back(lookup(Root, n));
        Blocks.push_back(std::move(b));
    }
}

bool BoundPanel::shown() {
    bind();
    for (const QPointer<QWidget> &p : Panels)
        if (p && !p->isHidden())
            return true;
    return false;
}

int BoundPanel::poll(Modbus &bus, std::uint8_t stopFlag) {
    if (stopFlag == 1)
        return 1;
    if (bus.PendingCommand.Command != 0)
        return 0;
    if (!shown())
        return 0;
    bus.host().setStatusText(2, Spec.Tag);
    if (Spec.Before)
        Spec.Before();
    if (Spec.Custom)
        return Spec.Custom(bus);
    for (const Block &b : Blocks) {
        bool endItem = false;
        if (readBlock(bus, b, endItem) != 0)
            return 1;
        if (endItem)
            return 0;
    }
    return 0;
}

int BoundPanel::readBlock(Modbus &bus, const Block &b, bool &endItem) {
    const RegisterBlock &s = *b.Spec;
    if (s.When && !s.When())
        return 0;
    for (const SelectorWrite &sel : s.Selectors)
        if (bus.Request(sel.Register, sel.Value, 6) != 0)
            return 1;
    bool valid = false;
    if (ReadBlock(bus, s.Function, s.Address, s.Count, valid) != 0)
        return 1;
    for (const SelectorWrite &sel : s.Selectors)
        if (valid && sel.EchoChecked && (bus.Word(0) & 0xFF) != (sel.Value & 0xFF))
            valid = false;
    if (valid) {
        const BlockWords w{&bus, s.Function == 1 ? 0 : s.Count};
        fill(b, w);
        if (s.CacheWord >= 0 && Ctx.Cache)
            Ctx.Cache->store(s.CacheRegister, bus.CurrentSlaveId, w.word(s.CacheWord));
        for (const QPointer<QWidget> &l : b.BlueAfter)
            PaintBlue(l);
        if (s.OnValid)
            s.OnValid(w);
    }
    for (const QPointer<QWidget> &l : b.BlueAlways)
        PaintBlue(l);
    if (s.After)
        s.After(valid);
    endItem = !valid && s.EndIfInvalid;
    return 0;
}

void BoundPanel::fill(const Block &b, const BlockWords &w) {
    const WindowScaleFactors &scale = Ctx.scale();
    const std::uint8_t signedValues = Ctx.signedValues();
    const std::vector<FieldDecode> &fields = b.Spec->Fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDecode &f = fields[i];
        QWidget *target = b.Fields[i];
        if (f.Form == TextForm::RadioPair) {
            const bool on = rawValue(f, w, signedValues) == 1;
            QWidget *chosen = on ? target : b.OtherFields[i].data();
            if (auto *button = qobject_cast<QAbstractButton *>(chosen)) {
                const QSignalBlocker block(button);
                button->setChecked(true);
            }
            continue;
        }
        SetLabelText(target, FieldText(f, w, scale, signedValues));
    }
}

} // namespace hvn
