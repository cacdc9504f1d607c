/*
 * Checks the popup menu from three sides: the item tree that PopupMenuTree returns, the
 * tag-to-panel lookup PopupPanelOfTag, and the QMenu that BuildScrollPopMenu builds with a
 * callback that receives the tag of the item triggered.
 */
#include "layout/popup_menu.h"
#include "panels/panel_catalog.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace hvn;

namespace {

// Visits each item before its children, depth first, so fn sees items at every depth of the tree.
void walk(const std::vector<PopItem> &items, const std::function<void(const PopItem &)> &fn) {
    for (const PopItem &item : items) {
        fn(item);
        walk(item.Items, fn);
    }
}

} // namespace

TEST(PopupMenu, TopLevelHoldsTheSixPagesWithSeparatorsBetween) {
    QStringList top;
    // A null Caption marks a separator, written as "-" so the expected list shows where each one
    // falls.
    for (const PopItem &item : PopupMenuTree())
        top << (item.Caption ? QString::fromUtf8(item.Caption) : QStringLiteral("-"));
    EXPECT_EQ(top, QStringList({"Main Page", "-", "Config Page", "-", "Ctrl Page", "-", "Calibration", "-",
                                "Custom", "-", "Special"}));
}

TEST(PopupMenu, ClickItemsCarryDistinctTagsAndNameCataloguedPanels) {
    int clickItems = 0;
    QSet<int> tags;
    walk(PopupMenuTree(), [&](const PopItem &item) {
        if (!item.Caption)
            return;
        // Leaves, and the four submenus that carry the click handler as well (Tags 0, 218, 301).
        if (item.Items.empty() || item.Tag >= 0)
            ++clickItems;
        // Tags are gathered from leaves only, so a submenu that carries a tag is not checked
        // against the leaf tags.
        if (item.Items.empty()) {
            EXPECT_FALSE(tags.contains(item.Tag)) << item.Caption;
            tags.insert(item.Tag);
        }
        if (item.Panel) {
            EXPECT_NE(FindPanelInfo(item.Panel), nullptr) << item.Panel;
        }
    });
    EXPECT_EQ(clickItems, 190);
    EXPECT_EQ(PopupPanelOfTag(205), "Group_ErrorCodes");
    EXPECT_EQ(PopupPanelOfTag(5022), "Group_JapanActivePower");
    EXPECT_EQ(PopupPanelOfTag(10612), "Group_GetDC12");
    // A tag that names no panel gives an empty name.
    EXPECT_TRUE(PopupPanelOfTag(3041).isEmpty());
    EXPECT_TRUE(PopupPanelOfTag(218).isEmpty());
}

TEST(PopupMenu, BuiltMenuReportsTheTagOfTheItemTriggered) {
    QList<int> clicked;
    std::unique_ptr<QMenu> menu(BuildScrollPopMenu(nullptr, [&](int tag) { clicked << tag; }));
    QMenu *config = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == "Config Page")
            config = a->menu();
    ASSERT_NE(config, nullptr);
    QAction *vac2 = nullptr;
    for (QAction *a : config->actions())
        if (a->menu() && a->text() == "2. Uac Protection")
            for (QAction *b : a->menu()->actions())
                if (b->data().toInt() == 2022)
                    vac2 = b;
    ASSERT_NE(vac2, nullptr);
    EXPECT_EQ(vac2->text(), "Vac1 && Vac2"); // shown with one ampersand
    // trigger() runs the callback given to BuildScrollPopMenu once, with the action's tag.
    vac2->trigger();
    EXPECT_EQ(clicked, QList<int>({2022}));
}
