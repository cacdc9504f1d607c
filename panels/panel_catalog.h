#pragma once
// The 156 group panels of the main window: name, layout section, caption, expanded height and width.
#include <vector>

namespace hvn {

struct PanelInfo {
    const char *Name;    // objectName, "Group_" + feature
    const char *Section; // section in the page layout files; empty for the panels no layout stores
    const char *Caption; // title shown in the panel's title strip
    int Tag;             // expanded height; never CollapsedHeight
    int Width;
};

constexpr int CollapsedHeight = 40;

// Layout sections first, in the order the layout writer uses, then the panels without a section.
const std::vector<PanelInfo> &PanelCatalog();
// Nullptr when the name is not a group panel.
const PanelInfo *FindPanelInfo(const char *name);

} // namespace hvn
