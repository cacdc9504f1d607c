#pragma once
// The panels of the "Main" page: identity, status, AC output, energy and power, temperatures, device
// clock and frequency records, DC inputs and string currents, bus voltages, maxima, repowering, test
// values, insulation, ground current and DC injection. Most are described as data (panels/); the identity
// and status panels and a few totals are hand-written where the data shape does not fit.
#include "panels/panel_page.h"

#include <QObject>
#include <QPixmap>

namespace hvn {

// The group panels of the Main page, each with the names its controls get.
const QStringList &MainPagePanelNames();

class MainPage : public PanelPage {
    Q_OBJECT
public:
    // Fills the group panels found below env.Root with their controls and binds items and writers.
    explicit MainPage(const PageEnv &env, QObject *parent = nullptr);

private:
    void buildTopBarControls();
    void bindPanels();
    void bindHandWritten();

    // Hand-written readers (identity panel, status panel's extras, totals).
    int pollVersion(Modbus &bus);
    void showRemote(bool on);

    PanelDescription versionDescription();
    PanelDescription statusDescription();
    PanelDescription getAcDescription();
    PanelDescription getAcPageDescription(int phase);
    PanelDescription standAloneDescription();
    PanelDescription outputPowerDescription();
    PanelDescription temperDescription(int group);
    PanelDescription totalPowerDescription();
    PanelDescription invTimeDescription();
    PanelDescription freqRecordDescription();
    PanelDescription lnStDescription();
    PanelDescription dc1to6Description();
    PanelDescription dc7to12Description();
    PanelDescription stringCurrDescription(int half);
    PanelDescription vbusDescription();
    PanelDescription totalBusDescription();
    PanelDescription maxInputDescription();
    PanelDescription maxOutputDescription();
    PanelDescription repoweringDescription();
    PanelDescription testValueDescription();
    PanelDescription insulationDescription();
    PanelDescription groundCurrDescription();
    PanelDescription dcInjDescription();

    std::uint16_t ModelType = 0;
    std::int32_t InputCurrentSum = 0;
    bool Dc1to6Read = false;
    QPixmap SwitchOn, SwitchOff;
};

// Builds the Main page below env.Root and registers its poll items on the window.
MainPage *InstallMainPage(const PageEnv &env, QObject *parent);

} // namespace hvn
