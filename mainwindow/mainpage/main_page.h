#pragma once
// The panels of the "Main" page: identity, status, AC output, energy and power, temperatures, device
// clock and frequency records, DC inputs and string currents, bus voltages, maxima, repowering, test
// values, insulation, ground current and DC injection. Most are described as data (panels/); the identity
// and status panels and a few totals are hand-written where the data shape does not fit.
#include "mainwindow/poll_items.h"
#include "mainwindow/window_state.h"
#include "panels/panel_poll.h"
#include "panels/panel_writers.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace hvn {

class Modbus;
class TForm_Main;

// What the Main page reads and writes of its window. Every pointer must outlive the page.
struct MainPageEnv {
    QWidget *Root = nullptr; // holds the group panels and the top bar
    Modbus *Bus = nullptr;
    WindowScaleFactors *Scale = nullptr;
    std::int32_t *PhaseCount = nullptr;
    std::int32_t *StringCount = nullptr;
    std::uint8_t *SignedValues = nullptr;
    MonitorOptionValues *Options = nullptr;
    std::uint8_t *InvRemoteOn = nullptr;
    std::function<bool()> BroadcastChosen;                // "Broadcast" is the send choice
    std::function<bool()> MaxPowerAccess;                 // the access check of the maximum-power edit
    std::function<void(int, const QString &)> StatusText; // status bar panel n
};

// The group panels of the Main page, each with the names its controls get.
const QStringList &MainPagePanelNames();

class MainPage : public QObject {
    Q_OBJECT
public:
    // Fills the group panels found below env.Root with their controls and binds items and writers.
    explicit MainPage(const MainPageEnv &env, QObject *parent = nullptr);
    ~MainPage() override;

    // The poll item of a slot, or nullptr when the Main page has none there.
    PollItemFn item(PollSlot slot) const;
    // Every slot this page serves, in poll order.
    std::vector<PollSlot> servedSlots() const;

private:
    struct Item;
    void buildTopBarControls();
    void bindPanels();
    void bindHandWritten();
    void addItem(PollSlot slot, PanelSpec spec);
    QWidget *find(const QString &name) const;
    void startPolling();

    // Hand-written readers (identity panel, status panel's extras, totals).
    int pollVersion(Modbus &bus);
    void showRemote(bool on);

    PanelSpec versionSpec();
    PanelSpec statusSpec();
    PanelSpec getAcSpec();
    PanelSpec getAcPageSpec(int phase);
    PanelSpec standAloneSpec();
    PanelSpec outputPowerSpec();
    PanelSpec temperSpec(int group);
    PanelSpec totalPowerSpec();
    PanelSpec invTimeSpec();
    PanelSpec freqRecordSpec();
    PanelSpec lnStSpec();
    PanelSpec dc1to6Spec();
    PanelSpec dc7to12Spec();
    PanelSpec stringCurrSpec(int half);
    PanelSpec vbusSpec();
    PanelSpec totalBusSpec();
    PanelSpec maxInputSpec();
    PanelSpec maxOutputSpec();
    PanelSpec repoweringSpec();
    PanelSpec testValueSpec();
    PanelSpec insulationSpec();
    PanelSpec groundCurrSpec();
    PanelSpec dcInjSpec();

    MainPageEnv Env;
    WordCache Cache;
    std::vector<std::pair<PollSlot, std::unique_ptr<Item>>> Items;
    std::uint16_t ModelType = 0;
    std::int32_t InputCurrentSum = 0;
    bool Dc1to6Read = false;
    // Names looked up once polling has begun (every part of the window exists by then).
    mutable QHash<QString, QPointer<QWidget>> Found;
    bool Polling = false;
    QPixmap SwitchOn, SwitchOff;
};

// Builds the Main page into the window and registers its poll items there.
void InstallMainPage(TForm_Main &form);

} // namespace hvn
