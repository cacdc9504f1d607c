#pragma once
// Field and writer shapes the Japanese panels share.
#include "panels/panel_builders.h"

namespace hvn::japan {

inline QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Bit mask of a word: on checked when set, off when clear.
inline FieldDecode bitPair(int word, std::uint16_t mask, const QString &on, const QString &off) {
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    return radioField(word, {{1, on}, {0, off}}, 1, static_cast<std::uint8_t>(shift));
}

// A single-coil read judged by its first data byte: any non-zero byte checks on.
inline FieldDecode coilByteRadios(const QString &on, const QString &off) {
    FieldDecode f = radioField(0, {{1, on}, {0, off}}, 0, 0, true);
    f.Raw = RawKind::CoilByte;
    return f;
}

// A word that checks on when non-zero and off when zero.
inline FieldDecode nonZeroRadios(int word, const QString &on, const QString &off) {
    return radioField(word, {{1, on}, {0, off}}, 0, 0, true);
}

// Version and build-date texts of one word.
inline FieldDecode versionField(const QString &label, int word) {
    return field(label, word, RawKind::U16, TextForm::Version);
}
inline FieldDecode dateField(const QString &label, int word) {
    return field(label, word, RawKind::U16, TextForm::YearWeek);
}

// Every byte as a character up to the first zero byte (a model name, an unfiltered serial number).
inline FieldDecode nameField(const QString &label, int first, int count) {
    return bytesField(label, first, count);
}

} // namespace hvn::japan
