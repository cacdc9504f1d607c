/*
 * Draws each switch state as a new 60 by 20 pixmap, filled green or grey, with white centred ON or
 * OFF.
 */
#include "panels/switch_pictures.h"

#include <QPainter>

namespace hvn {

QPixmap SwitchPicture(bool on) {
    QPixmap pm(60, 20);
    pm.fill(on ? QColor(0, 160, 0) : QColor(150, 150, 150));
    QPainter p(&pm);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    return pm;
}

} // namespace hvn
