#pragma once
// The panels of the Japanese models on the second-family pages: single-phase identity and settings,
// protection masks, three-phase identity and user settings, and the shipment test. All are described as
// data (panels/); a few hand-written extras show what the data shapes do not (run state, whole seconds,
// the power-factor sign).
#include "panels/panel_page.h"

namespace hvn {

class PageWindow;

class JapanPage : public PanelPage {
    Q_OBJECT
public:
    explicit JapanPage(const PageEnv &env, QObject *parent = nullptr);

private:
    PanelDescription versionDescription();
    PanelDescription japanSetDescription();
    PanelDescription protectDescription();
    PanelDescription set3pDescription();
    PanelDescription userSet3pDescription();
    PanelDescription shipmentDescription();
    void holdAfterRemoteClick();

    // First data bytes of the two run-state coil reads of one pass.
    std::uint8_t RunFlag = 0;
    std::uint8_t StandAloneFlag = 0;
};

// Builds the panels below env.Root and registers their poll items.
JapanPage *InstallJapanPage(const PageEnv &env, QObject *parent);

} // namespace hvn
