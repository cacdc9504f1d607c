#pragma once
// The second-family OEM panels: the monitor summary and the four suppression histories, set points and live
// energy, the internal meter phases (configuration page), the multi-function relays, the factory and
// model switches and the MPPT switches (control page). Every panel is described as data (panels/); only the
// frequency rows of the set points and the relay choice are hand-written.
#include "panels/panel_page.h"

namespace hvn {

// Minutes typed for the shadow-mode interval are written in tenths of a minute.
constexpr int ShadowIntervalPerMinute = 10;

class OemPage : public PanelPage {
    Q_OBJECT
public:
    explicit OemPage(const PageEnv &env, QObject *parent = nullptr);

    // The relay the panel shows and writes: 1 while "Relay 2" is chosen, else 0.
    int chosenRelay() const;

private:
    PanelDescription monitorDescription();
    PanelDescription setPointDescription();
    PanelDescription energyDescription();
    PanelDescription meterDescription();
    PanelDescription relayDescription();
    PanelDescription factoryDescription();
    PanelDescription k9mDescription();
    PanelDescription mpptDescription();
    void showFrequencyRows(const BlockWords &w);
    void relayChosen();

    std::uint16_t GridFrequency = 0; // 0.01 Hz, 0 after a failed read
    int Relay = 0;                   // the relay this pass reads
};

// Builds the panels below env.Root and registers their poll items on the window.
OemPage *InstallOemPage(const PageEnv &env, QObject *parent);

} // namespace hvn
