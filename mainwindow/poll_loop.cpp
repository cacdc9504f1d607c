// The poll loop: pass after pass, every panel's item in one fixed order, then the queued command.
#include "layout/port_takeover.h"
#include "link/device_words.h"
#include "mainwindow/form_main.h"
#include "panels/group_panel.h"
#include "panels/panel_poll.h"
#include "panels/value_label.h"
#include "platform/clock.h"

#include <QComboBox>
#include <QMetaObject>

namespace hvn {

namespace {
class LoopGuard {
public:
    explicit LoopGuard(int &depth) : Depth(depth) { ++Depth; }
    ~LoopGuard() { --Depth; }
    LoopGuard(const LoopGuard &) = delete;
    LoopGuard &operator=(const LoopGuard &) = delete;

private:
    int &Depth;
};
} // namespace

int TForm_Main::PollLoop() {
    // A mode chosen while the loop runs would start a second loop inside the first; the running one
    // simply polls the new mode's panels in its next pass.
    if (LoopDepth > 0)
        return 0;
    buildDeferredParts();
    {
        const LoopGuard guard(LoopDepth);
        StopFlag = 0;
        KeepPortOpen = 0;
        LastReadForgotten = false;
        // A lost line told by a command that went on ends the loop too: nothing may show after the forget.
        while (runPass() == 0 && !LastReadForgotten) {
        }
    }
    // Without the stop flag the loop ended because the line failed.
    const bool lost = StopFlag != 1;
    applyPendingSelection();
    // Nothing refreshes the values any more, however the loop ended.
    markValuesStale();
    if (KeepPortOpen == 1)
        return 0;
    if (lost) {
        // The line is gone: nothing of the device shows from here on, not even under the box that says so.
        lineLost();
        // A close the last command held is carried out once the loss was answered.
        const CloseHoldScope holdClose(this);
        reportLinkLoss();
    }
    ClosePort();
    return 1;
}

void TForm_Main::StartPollLoopQueued() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (connected() && !pollLoopRunning())
                PollLoop();
        },
        Qt::QueuedConnection);
}

int TForm_Main::callPollItem(PollSlot slot, std::int32_t arg) {
    applyPendingSelection();
    if (readIdentityIfDue(slot) != 0)
        return 1;
    return runPollItem(slot, arg);
}

bool TForm_Main::anyPanelShown() const {
    for (const GroupPanel *p : PanelByName)
        if (p && !p->isHidden() && p->objectName() != QLatin1String("Group_Debug"))
            return true;
    return false;
}

int TForm_Main::readIdentityIfDue(PollSlot next) {
    // Items read nothing while stopping or while a command waits.
    if (StopFlag == 1 || Bus.PendingCommand.Command != 0)
        return 0;
    const std::uint8_t device = Bus.CurrentSlaveId;
    if (FieldsReadFor(device) || IdentityAskedOf == device)
        return 0;
    // Looked at once a pass: a pass with no panel shown reads nothing, the identity neither.
    IdentityAskedOf = device;
    if (!anyPanelShown())
        return 0;
    // The identity panel's own item reads the identity.
    const GroupPanel *identity = panel(QStringLiteral("Group_Version"));
    if (next == PollSlot::Version && identity && !identity->isHidden())
        return 0;
    return ReadIdentity(Bus, *this);
}

int TForm_Main::runPollItem(PollSlot slot, std::int32_t arg) {
    const std::uint8_t stop = StopFlag;
    const PollItemFn &item = PollItems[static_cast<std::size_t>(slot)];
    if (!item)
        return stop == 1 ? 1 : 0;
    const int result = item(Bus, stop, arg);
    // Values read in again after a stale marking show live on every transport, whatever marked them.
    ShowRefilledValuesLive();
    return result;
}

int TForm_Main::runPass() {
    IdentityAskedOf.reset();
    applyPendingSelection();
    if (Bus.TransportMode == TransportTcp && Bus.Request(KeepAliveRegister, KeepAliveWord, 6) == 1)
        return 1;

    using S = PollSlot;
    auto run = [this](std::initializer_list<PollSlot> items) {
        for (PollSlot s : items)
            if (callPollItem(s) != 0)
                return 1;
        return 0;
    };
    auto shown = [this](const char *name) {
        const GroupPanel *p = panel(QLatin1String(name));
        return p && !p->isHidden();
    };

    if (run({S::Version, S::Temper1, S::Temper2, S::OutputPower}))
        return 1;
    // Poll_GetAC may change ShowAcMode; each test reads it again.
    if ((MonitorOptions.ShowAcMode == 0 || MonitorOptions.ShowAcMode == 1) && run({S::GetAC}))
        return 1;
    if (MonitorOptions.ShowAcMode == 2 && run({S::GetAC1, S::GetAC2, S::GetAC3}))
        return 1;
    if (MonitorOptions.ShowAcMode == 3 && run({S::GetAC1}))
        return 1;
    if (run({S::InternalMeterPhase, S::LN_ST, S::GetDC1to6, S::GetDC7to12, S::StringCurr, S::StringCurr2,
             S::StringNumSet}))
        return 1;
    if (shown("Group_StringNumSet") && Hooks.DrawStringNumSet)
        Hooks.DrawStringNumSet();
    if (run({S::ADC, S::GetVbus, S::GetTotalBus, S::TotalPower, S::TestValue, S::DcRelayAccTimes, S::AntiPid,
             S::WarnEvent, S::MPPTSwitch, S::PVArrayWiring}))
        return 1;
    if (shown("Group_PVArrayWiring") && Hooks.LayoutPVArrayWiring)
        Hooks.LayoutPVArrayWiring();
    if (run({S::MaxApparentPowerQ480ZK, S::MaxMinFreqRecord, S::RepoweringMode, S::Version_BTDD,
             S::Version_EV, S::Information_EV, S::DarkCurrent, S::InvRelayTimes}))
        return 1;
    if (callPollItem(S::Country, Bus.DeviceTypeById[Bus.CurrentSlaveId < 255 ? Bus.CurrentSlaveId : 0]) != 0)
        return 1;
    if (run({S::ErrorEvent, S::UacProtection, S::FreqProtection, S::AcTerminal}))
        return 1;
    if (run({S::ReactivePower,
             S::QUCtrl,
             S::CosPCtrl,
             S::ExtendCosphiP,
             S::ActivePower,
             S::PFCtrl,
             S::PUFunction,
             S::CosphiOfU,
             S::LVFR,
             S::VoltageSuppression,
             S::Islanding,
             S::AntiIsland,
             S::ARCTest,
             S::Factory,
             S::VIPGain,
             S::FanTest,
             S::FanFail,
             S::AcCouplingTest,
             S::RippleControl,
             S::DeratingRecords,
             S::EPO}))
        return 1;
    if (run({S::Status, S::Insulation, S::GroundCurr, S::DcInj, S::K9MSetting, S::JapanSet}))
        return 1;
    if (callPollItem(S::JapUserSet, MonitorOptions.JapanUserSettingMode) != 0)
        return 1;
    if (run({S::JapUserSet_Old,
             S::Japan_RemoteCtrl,
             S::JapanProtectSet,
             S::JapanVersion,
             S::ShipmentTest,
             S::BT_Info,
             S::BT_CTRL,
             S::Subsidy,
             S::BT_Module1,
             S::BT_Module2,
             S::LoadPower1,
             S::LoadPower2,
             S::StandAlone3P,
             S::DeratingRecordsOPV,
             S::DeratingRecordsVin,
             S::DeratingRecordsOPVLo,
             S::DeratingRecordsThermal,
             S::DeratingRecordsPM,
             S::DeratingRecordsPF,
             S::DeratingRecordsRampUp,
             S::DeratingRecordsOthers,
             S::MaxOutputValue,
             S::MaxInputValue,
             S::InvTime,
             S::DryContact,
             S::WifiFunction,
             S::VDE4110Rescue,
             S::DailyEnergy,
             S::MonthlyEnergy,
             S::NightMode,
             S::Vt70Info,
             S::MasterDCB,
             S::SlaveDCB,
             S::RapidShutdown}))
        return 1;

    // The power meter has its own slave ID; every item after it addresses the selected device again.
    const auto *meterId = findChild<QComboBox *>(QStringLiteral("Combo_PowerMeter_ID"));
    applyPendingSelection();
    if (readIdentityIfDue(S::PowerMeterInfo) != 0)
        return 1;
    const std::uint8_t remembered = Bus.CurrentSlaveId;
    Bus.CurrentSlaveId =
        static_cast<std::uint8_t>(SafeStrToInt(meterId ? meterId->currentText() : QString()) & 0xFF);
    MeterBorrowsFrom = remembered;
    const int meterResult = runPollItem(S::PowerMeterInfo);
    MeterBorrowsFrom.reset();
    Bus.CurrentSlaveId = remembered;
    if (meterResult != 0)
        return 1;

    if (run({S::Poll01, S::Poll02, S::Poll03, S::Poll04, S::ErrorCodes, S::JapanErrorList, S::JapanSet3P,
             S::UserSetJapan3P, S::CorvaniMM, S::QZR_ThermalEvent, S::QZR_OpvEvent, S::QZR_VinEvent,
             S::QZR_OpvloEvent, S::QZR_SetPoint, S::QZR_Energy}))
        return 1;
    const auto *relay = findChild<QComboBox *>(QStringLiteral("Combo_SelectRelay"));
    if (callPollItem(S::RelayFunction1, relay ? relay->currentIndex() : 0) != 0)
        return 1;
    if (run({S::JapanActivePower, S::MaravelTest, S::MaravelDc1, S::MaravelDc2, S::MaravelAc1,
             S::CommProtection, S::AustraliaSet, S::QbyNight, S::QofP, S::QofP_247, S::RPR_OVGR}))
        return 1;

    appClock().processEvents();
    appClock().sleepMs(10);
    if (Bus.PendingCommand.Command > 0 && RunPendingCommand() == 1)
        return 1;
    if (StopFlag == 1)
        return 1;
    // A command posted while one ran stays for the next pass.
    setStatusText(8, DisplayOptionsText());
    return 0;
}

QString TForm_Main::DisplayOptionsText() const {
    QString text;
    // Any sign option other than 0 reads as 1, as the reactive panels take it.
    text += MonitorOptions.ReactiveSign == 0 ? QStringLiteral("Ind+ ") : QStringLiteral("Ind- ");
    if (MonitorOptions.CosPhiSet == 0)
        text += QStringLiteral("1%");
    else if (MonitorOptions.CosPhiSet == 1)
        text += QStringLiteral("0.1%");
    text += QStringLiteral(" , ");
    text += MonitorOptions.WritePermissionLocked == 1 ? QStringLiteral("Lock") : QStringLiteral("Unlock");
    return text;
}

} // namespace hvn
