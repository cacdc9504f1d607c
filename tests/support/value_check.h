#pragma once
// What an end-to-end test checks of a panel after a pass: every value label it shows holds a device value.
#include "panels/group_panel.h"
#include "panels/value_label.h"

#include <QStringList>
#include <functional>

namespace hvn::test {

// A device value: not "??", not red (a refused write or a failed read), and painted when empty. An empty
// blue label is a device value (an empty event slot); some panels paint their values in their own colours.
inline bool showsDeviceValue(const ValueLabel &label) {
    const ValueColour colour = GetValueColour(&label);
    const bool neverPainted = colour == ValueColour::None && label.text().isEmpty();
    return label.text() != "??" && colour != ValueColour::Red && !neverPainted;
}

inline QString describe(const GroupPanel &panel, const ValueLabel &label) {
    return QStringLiteral("%1 %2: \"%3\" colour %4")
        .arg(panel.objectName(), label.objectName(), label.text())
        .arg(static_cast<int>(GetValueColour(&label)));
}

// The shown value labels of the panel without a device value, described; labels `skip` names are left out.
inline QStringList labelsWithoutValue(const GroupPanel &panel,
                                      const std::function<bool(const ValueLabel &)> &skip = {}) {
    QStringList out;
    for (const ValueLabel *label : panel.findChildren<ValueLabel *>())
        if (!label->isHidden() && !(skip && skip(*label)) && !showsDeviceValue(*label))
            out << describe(panel, *label);
    return out;
}

} // namespace hvn::test
