#pragma once
// The first-family configuration page: country and grid code, voltage and frequency protection, the
// grid-connection options, event log, fault counters, warnings, fan failures, relay counters, derating
// records, energy history, PV string wiring and the device feature panels. Most panels are described as
// data (panels/); the string drawing and the wiring layout are hand-written.
#include "pages/family1/country_list.h"
#include "panels/limited_entry.h"
#include "panels/panel_page.h"

#include <QPixmap>
#include <array>
#include <memory>

namespace hvn {

class PageWindow;

class ConfigPage : public PanelPage {
    Q_OBJECT
public:
    // writeLocked: the mode's write lock is on outside design mode (automatic writes are skipped then).
    ConfigPage(const PageEnv &env, std::function<bool()> writeLocked, QObject *parent = nullptr);

    // Reads the mode folder's country list file (no trailing separator).
    void LoadCountryList(const QString &modeFolder);
    // Refills the country choice for the selected device's type; no item chosen after.
    void CountryListInit();
    // Redraw from what the two items read; the poll loop calls them after those items while shown.
    void DrawStringNumSet();
    void LayoutPVArrayWiring();
    // The string switches and flags, and the string drawing, as before their first read.
    void forgetStrings();
    void forgetStringNumSet();

    const CountryTable &countries() const { return Countries; }

    const QPixmap &stringPicture() const { return StringPicture; }
    // The writers of the six limited frequency edits, by edit name (tests drive them like Enter).
    LimitedEntryWriter *limitedWriter(const QString &edit) const;

private:
    void bindPanels();
    void bindHandWritten();
    void setHints();
    std::uint32_t currentDeviceType() const;

    PanelDescription countryDescription();
    PanelDescription uacDescription();
    PanelDescription freqDescription();
    PanelDescription australiaDescription();
    PanelDescription commProtectionDescription();
    PanelDescription epoDescription();
    PanelDescription acTerminalDescription();
    PanelDescription eventDescription(bool japanese);
    PanelDescription errorCodesDescription();
    PanelDescription warnDescription();
    PanelDescription fanFailDescription();
    PanelDescription relayTimesDescription();
    PanelDescription deratingStatusDescription();
    PanelDescription recordDescription(int kind);
    PanelDescription dailyEnergyDescription();
    PanelDescription monthlyEnergyDescription();
    PanelDescription stringNumDescription();
    PanelDescription wiringDescription();
    PanelDescription rapidShutdownDescription();
    PanelDescription wifiDescription();
    PanelDescription maxApparentDescription();
    PanelDescription acCouplingDescription();

    // The default fill of unset slow-stage registers while the country shown has the custom form.
    int fillDefaults(Modbus &bus, const BlockWords &w, std::uint16_t first,
                     const std::array<std::uint16_t, 6> &d);
    bool countryTest() const;
    void switchClicked(int index);
    // A switch picture: the last read, the other way round while its click waits in the command slot.
    void paintSwitch(int index);

    std::function<bool()> WriteLocked;
    std::uint32_t PollDeviceType = 0; // the device type the poll loop hands to the country item
    CountryTable Countries;
    std::vector<std::unique_ptr<LimitedEntryWriter>> Limited;
    std::array<QString, 7> WarnSlots;
    std::uint32_t DeviceClock = 0;
    int EnergyYear = 0, EnergyMonth = 0;

    // String number and wiring state.
    std::int32_t StringCount = 0;
    std::int32_t StringNumSetValue = 0;
    std::int32_t StringNumSetDrawn = 0;
    std::int32_t StringListBuiltFor = 0;
    std::int32_t PvArrayModelType = 0;
    std::array<int, 16> MpptStringCounts{};
    std::array<std::uint8_t, 64> StringSwitchState{};
    std::array<std::uint8_t, 64> StringDisplayFlags{};
    QPixmap StringPicture;
    QPixmap SwitchOn, SwitchOff;
};

// Builds the page below env.Root, registers its poll items and plugs its hooks into the window.
ConfigPage *InstallConfigPage(PageWindow &form, const PageEnv &env);

} // namespace hvn
