/*
 * Builds the degree-Celsius suffix and serial fields that keep only bytes from SerialByteLo to
 * SerialByteHi.
 */
#include "panels/identity_text.h"

#include "panels/panel_builders.h"

namespace hvn {

QString DegreeSuffix() {
    return QStringLiteral(" ") + QChar(0x00B0) + QStringLiteral("C");
}

FieldDecode serialField(const QString &label, int first, int count) {
    return bytesField(label, first, count, SerialByteLo, SerialByteHi, false);
}

} // namespace hvn
