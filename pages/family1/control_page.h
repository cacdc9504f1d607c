#pragma once
// The first-family control page: reactive power mode and set points, Q(U), cos phi(P), extended cos phi(P),
// cos phi(U), the two Q(P) curves, Q by night, active power, P(f), P(U), voltage suppression, FRT,
// islanding, arc detection, anti-PID, fan test, night mode, dark current, dry contacts and their test,
// rescue mode, remote control and Japanese active power. Every panel is described as data (panels/); the
// signed reactive values follow the Ind/Cap convention (panels/reactive_sign.h).
#include "panels/panel_page.h"

namespace hvn {

class PageWindow;

class ControlPage : public PanelPage {
    Q_OBJECT
public:
    explicit ControlPage(const PageEnv &env, QObject *parent = nullptr);

private:
    void bindPanels();

    PanelDescription reactivePowerDescription();
    PanelDescription quCtrlDescription();
    PanelDescription cosPCtrlDescription();
    PanelDescription extendCosphiPDescription();
    PanelDescription cosphiOfUDescription();
    PanelDescription qofPDescription(std::uint16_t base, const QString &suffix, const QString &tag);
    PanelDescription qbyNightDescription();
    PanelDescription activePowerDescription();
    PanelDescription pfCtrlDescription();
    PanelDescription puFunctionDescription();
    PanelDescription suppressionDescription();
    PanelDescription lvfrDescription();
    PanelDescription islandingDescription();
    PanelDescription antiIslandDescription();
    PanelDescription arcDescription();
    PanelDescription antiPidDescription();
    PanelDescription fanTestDescription();
    PanelDescription nightModeDescription();
    PanelDescription darkCurrentDescription();
    PanelDescription dryContactDescription();
    PanelDescription rescueDescription();
    PanelDescription remoteCtrlDescription();
    PanelDescription japanActivePowerDescription();

    // A writer of a signed reactive set point whose sign the named selector chooses.
    ControlWriter signedBy(ControlWriter w, const QString &selector) const;
    // The two writers of a cos phi set point whose register the CosPhiSet option chooses.
    void cosPhiWriters(PanelDescription &p, const QString &edit, const QString &selector, std::int32_t reg1,
                       std::int32_t reg2, const QString &red) const;
    const MonitorOptionValues &options() const { return Env.Device->MonitorOptions; }
};

// Builds the page below env.Root and registers its poll items on the window.
ControlPage *InstallControlPage(PageWindow &form, const PageEnv &env);

} // namespace hvn
