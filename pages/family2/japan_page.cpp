/*
 * Builds the Japanese panels' controls and poll items. The constructor lays out each panel of
 * JapanLayouts it finds under the page, skipping the others, and then adds one item per poll slot
 * from the panel descriptions. InstallJapanPage registers the items only after construction has
 * added them all.
 */
#include "pages/family2/japan_page.h"

#include "pages/family2/family2_layouts.h"
#include "pages/family2/japan_layouts.h"
#include "panels/panel_builder.h"

namespace hvn {

JapanPage::JapanPage(const PageEnv &env, QObject *parent) : PanelPage(env, parent) {
    for (const PanelLayout &l : JapanLayouts()) {
        QWidget *panel = find(l.Panel);
        if (!panel)
            continue;
        BuildPanelControls(l, panel);
        UseJapaneseFace(panel);
        FitCaptions(panel);
    }
    addItem(PollSlot::JapanVersion, versionDescription());
    addItem(PollSlot::JapanSet, japanSetDescription());
    addItem(PollSlot::JapanProtectSet, protectDescription());
    addItem(PollSlot::JapanSet3P, set3pDescription());
    addItem(PollSlot::UserSetJapan3P, userSet3pDescription());
    addItem(PollSlot::ShipmentTest, shipmentDescription());
    holdAfterRemoteClick();
}

JapanPage *InstallJapanPage(const PageEnv &env, QObject *parent) {
    auto *page = new JapanPage(env, parent);
    page->registerItems();
    return page;
}

} // namespace hvn
