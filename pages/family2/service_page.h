#pragma once
// The second family's service panels: raw converter counts (Poll_ADC), the gain table (Poll_VIPGain) with
// its writes, the input calibration and string-gain test controls (their commands run in the runner), the
// energy clone panel, the four user polling panels and the label print of the communication log.
#include "panels/panel_page.h"

class QLabel;

namespace hvn {

class CreationOrder;
class EnergyClone;

class ServicePage : public PanelPage {
    Q_OBJECT
public:
    explicit ServicePage(const PageEnv &env, QObject *parent = nullptr);

    EnergyClone &clone() { return *Clone; }

    // One user poll row: 1 on a transport failure, else 0. panelIndex 0..3 chooses the form.
    int ReadPollRow(Modbus &bus, int row);
    // Enter in a row's value cell (0..39).
    void PollValueEnter(int row);
    // Empties the register-number, kind and value cells of one panel's ten rows.
    void CleanAll(int panelIndex);
    // Every label of the window, in creation order, into the communication log.
    void PrintLabels();

private:
    PanelDescription adcDescription();
    PanelDescription gainDescription();
    PanelDescription calibrationDescription();
    PanelDescription pollDescription(int panelIndex);
    void bindPollRows();
    void addPrintButton();

    EnergyClone *Clone = nullptr;
    CreationOrder *Created = nullptr;
};

// Builds the panels below env.Root and registers their poll items.
ServicePage *InstallServicePage(const PageEnv &env, QObject *parent);

} // namespace hvn
