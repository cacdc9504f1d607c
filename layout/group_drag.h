#pragma once
// Design mode's hand arrangement of the group panels: dragging by the title, taking a panel off its
// page and putting one on the page shown at the last mouse position.
#include <QSize>
#include <cstdint>

class QWidget;

namespace hvn {

class GroupPanel;

struct GroupDrag {
    // Where a button went down inside a title; (0, 0) means no drag is in progress.
    std::int32_t OriginX = 0;
    std::int32_t OriginY = 0;
    // The last mouse position over a bare page box, in the box's coordinates; never reset.
    std::int32_t MouseX = 0;
    std::int32_t MouseY = 0;

    int StartDrag(int x, int y);
    // One drag step; x, y in title coordinates. bounds is the size of the page box of the tab shown.
    int MoveGroup(QWidget *panel, int x, int y, QSize bounds);
    int HideGroup(GroupPanel *panel);
    // newParent: the page box the panel goes into; nullptr leaves the parent as it is.
    int ShowGroupAtMouse(GroupPanel *panel, int height, QWidget *newParent);
    void EndDrag() { OriginX = OriginY = 0; }
};

} // namespace hvn
