#pragma once
// The third-family pages: battery control and subsidy, battery, pack and board information, DC/DC and EV
// versions, load channels, the power meter, relay counters and ripple gains (configuration page), and the
// panels of the earlier inverter line (control page). Every panel is described as data (panels/); the
// time-window pickers are the one widget of their own.
#include "panels/legacy_block.h"
#include "panels/panel_page.h"

#include <QObject>

namespace hvn {

class TimePicker;

class Family3Page : public PanelPage {
    Q_OBJECT
public:
    explicit Family3Page(const PageEnv &env, QObject *parent = nullptr);

    // The picker of a window's start (stop false) or stop time, by its start register.
    TimePicker *picker(int startRegister, bool stop) const;

private:
    void buildControls(const PanelLayout &layout, QWidget *panel);
    void addPickers();
    void setHints();
    void bindPanels();

    PanelDescription btCtrlDescription();
    PanelDescription subsidyDescription();
    PanelDescription btInfoDescription();
    PanelDescription moduleDescription(int module);
    PanelDescription vt70Description();
    PanelDescription dcbDescription(bool master);
    PanelDescription btddDescription();
    PanelDescription evVersionDescription();
    PanelDescription evInfoDescription();
    PanelDescription loadDescription(int channel);
    PanelDescription meterDescription();
    PanelDescription relayTimesDescription();
    PanelDescription rippleDescription();
    PanelDescription legacyDescription(const char *panel, const char *tag, std::vector<LegacyRow> rows);

    // The meter combo's text is a slave ID the meter can have (1..254); its text is red while it is not.
    bool meterIdUsable() const;
    void markMeterId();

    std::vector<std::pair<int, std::pair<TimePicker *, TimePicker *>>> Pickers;
};

// Builds the panels below env.Root and registers their poll items on the window.
Family3Page *InstallFamily3Page(const PageEnv &env, QObject *parent);

} // namespace hvn
