#pragma once
// The design popup menu: a tree of captioned items, each leaf identified by its Tag.
#include <QString>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace hvn {

struct PopItem {
    const char *Caption = nullptr; // nullptr: a separator line
    int Tag = 0;
    const char *Panel = nullptr; // the group panel a panel item puts on the page
    std::vector<PopItem> Items;  // a submenu
};

// The top level items, in menu order.
const std::vector<PopItem> &PopupMenuTree();

// The group panel that the panel item with this Tag puts on the page; empty for other Tags.
QString PopupPanelOfTag(int tag);

// Builds the menu; every item reports its Tag through onClick.
QMenu *BuildScrollPopMenu(QWidget *parent, const std::function<void(int tag)> &onClick);

} // namespace hvn
