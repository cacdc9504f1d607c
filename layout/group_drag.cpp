#include "layout/group_drag.h"

#include "panels/group_panel.h"
#include "panels/panel_catalog.h"

#include <QWidget>

namespace hvn {

int GroupDrag::StartDrag(int x, int y) {
    OriginX = x;
    OriginY = y;
    return 0;
}

int GroupDrag::MoveGroup(QWidget *panel, int x, int y, QSize bounds) {
    if (OriginX == 0 && OriginY == 0)
        return 0;
    // Each axis on its own: a step that would leave the box leaves that edge where it is.
    const int left = panel->x() + x - OriginX;
    const int top = panel->y() + y - OriginY;
    int newLeft = panel->x();
    int newTop = panel->y();
    if (left > 0 && left < bounds.width() - 50)
        newLeft = left;
    if (top > 0 && top < bounds.height() - 80)
        newTop = top;
    panel->move(newLeft, newTop);
    return 0;
}

int GroupDrag::HideGroup(GroupPanel *panel) {
    panel->setPanelHeight(CollapsedHeight);
    panel->setVisible(false);
    EndDrag();
    return 0;
}

int GroupDrag::ShowGroupAtMouse(GroupPanel *panel, int height, QWidget *newParent) {
    panel->setPanelHeight(height);
    panel->move(MouseX, MouseY);
    if (newParent && panel->parentWidget() != newParent)
        panel->setParent(newParent); // keeps the position set above
    panel->setVisible(true);
    panel->raise();
    EndDrag();
    return 0;
}

} // namespace hvn
