// The command runner: the one queued write, sent between two passes of the poll loop.
#include "layout/port_takeover.h"
#include "mainwindow/form_main.h"
#include "panels/without_connection.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <utility>

namespace hvn {

namespace {
constexpr std::uint16_t StringNumberRegister = 822;
constexpr std::uint16_t StringNumberCoil = 24693;

std::uint16_t word(std::int32_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFF);
}

namespace C = PendingCommandCode;

// Commands that are one or two register or coil writes; the others are named by their button.
bool plainWrite(int code) {
    return code == C::WriteCoil || code == C::WriteRegister || code == C::WriteRegisterSingleOnly ||
           code == C::WriteRegisterPair || code == C::MergeRegisterBits || code == C::ConstVoltOn ||
           code == C::WriteLifeEnergy || code == C::WriteSerialNumber || code == C::ToggleStringSwitch;
}

// Commands that "Broadcast" sends to every listed device, or drops, when it is chosen as they run.
bool sendChoiceDecides(int code) {
    return code == C::WriteCoil || code == C::WriteRegister || code == C::WriteRegisterSingleOnly ||
           code == C::MergeRegisterBits || code == C::GridUnlock || code == C::SwitchToSunSpec ||
           code == C::SwitchToNativeProtocol;
}
} // namespace

void TForm_Main::RestoreSelection(int slaveId) {
    Bus.CurrentSlaveId = static_cast<std::uint8_t>(slaveId);
    // Slave 255 (the Wi-Fi module) has no scan entry and no baud code.
    if (slaveId >= 0 && slaveId < static_cast<int>(Bus.BaudCodeById.size()))
        setDeviceSpeed(Bus.BaudCodeById[static_cast<std::size_t>(slaveId)]);
}

void TForm_Main::setDeviceSpeed(int baudCode) {
    // Only the RS-485 line runs at each device's speed; the radio modem's line stays at 38400 and TCP has
    // none.
    if (Bus.TransportMode == TransportSerial)
        Bus.SetBaudCode(baudCode);
    else if (Bus.TransportMode == TransportRadio)
        Bus.SetBaudCode(3);
}

int TForm_Main::FanOut(const std::function<int()> &perDevice, bool stopOnFailure) {
    const int remembered = Bus.CurrentSlaveId;
    int result = 0;
    for (int k = 0; k < DeviceList.Count && result == 0; ++k) {
        Bus.CurrentSlaveId = static_cast<std::uint8_t>(DeviceList.Ids[static_cast<std::size_t>(k)]);
        setDeviceSpeed(DeviceList.BaudCodes[static_cast<std::size_t>(k)]);
        if (perDevice() == 1 && stopOnFailure)
            result = 1;
    }
    RestoreSelection(remembered);
    return result;
}

void TForm_Main::noteRegisterWrite(std::uint16_t reg, std::uint16_t value) {
    const std::uint8_t id = Bus.CurrentSlaveId;
    if (!SharedWords.find(reg, id))
        return;
    if (Bus.WriteEchoed())
        SharedWords.store(reg, id, value);
    else
        SharedWords.drop(reg, id);
}

bool TForm_Main::boundToSelected(const PendingCommandRecord &cmd) {
    if (cmd.ForId < 0)
        return true;
    const std::uint8_t selected = selectedDevice();
    if (cmd.ForId == selected) {
        // A page that had the line may have left another device addressed.
        if (Bus.CurrentSlaveId != selected)
            RestoreSelection(selected);
        return true;
    }
    const bool write = plainWrite(cmd.Command);
    // A word made from that device's cache must not be trusted once another device was meant to get it.
    if (write)
        SharedWords.drop(word(cmd.Address), static_cast<std::uint8_t>(cmd.ForId));
    const QString what = write || cmd.Caption.isEmpty() ? QStringLiteral("Write") : cmd.Caption;
    dialogs().message(
        QStringLiteral("%1 for ID %2 not sent: ID %3 is selected").arg(what).arg(cmd.ForId).arg(selected));
    return false;
}

void TForm_Main::writeCachedBits(const PendingCommandRecord &cmd) {
    const std::uint16_t reg = word(cmd.Address);
    const auto id = static_cast<std::uint8_t>(cmd.ForId);
    const std::optional<std::uint16_t> cached = SharedWords.find(reg, id);
    if (!cached)
        return;
    const std::uint16_t mask = word(cmd.Value2);
    const auto composed = static_cast<std::uint16_t>((*cached & ~mask) | (word(cmd.Value) & mask));
    Bus.Request(reg, composed, 6);
    noteRegisterWrite(reg, composed);
}

int TForm_Main::MergeRegisterBits(const PendingCommandRecord &merge) {
    const std::uint16_t reg = word(merge.Address);
    const std::uint16_t bits = word(merge.Value);
    const std::uint16_t mask = word(merge.Value2);
    QStringList skipped;
    auto mergeOne = [&] {
        const std::uint8_t id = Bus.CurrentSlaveId;
        if (Bus.Request(reg, 1, 3) != 0) {
            SharedWords.drop(reg, id);
            return 1;
        }
        if (!Bus.ReplyOk(3) || Bus.ResponseBuffer[2] != 2) {
            SharedWords.drop(reg, id);
            skipped << QString::number(id);
            return 0;
        }
        const auto merged = static_cast<std::uint16_t>((Bus.Word(0) & ~mask) | (bits & mask));
        if (Bus.Request(reg, merged, 6) != 0) {
            SharedWords.drop(reg, id);
            return 1;
        }
        if (Bus.WriteEchoed())
            SharedWords.store(reg, id, merged);
        else
            SharedWords.drop(reg, id);
        return 0;
    };
    const bool all = broadcastChosen();
    const int result = all ? FanOut(mergeOne, true) : mergeOne();
    if (!skipped.isEmpty()) {
        const QString text = QStringLiteral("Error - Read ") + QString::number(reg);
        dialogs().message(all ? text + QStringLiteral(": ID ") + skipped.join(QStringLiteral(", ")) : text);
    }
    return result;
}

void TForm_Main::Image_SyncClockClick() {
    if (!ConnectionOpenFor(Bus, nullptr))
        return;
    Bus.PostCommand(PendingCommandCode::SyncClock);
    MarkQueued(Label_SyncClock);
}

int TForm_Main::RunPendingCommand() {
    // The command holds the line: a close waits for its end and its last message.
    const CloseHoldScope holdClose(this);
    applyPendingSelection();
    // Taken once: a control changed while this command waits for a reply posts its own command, which
    // stays in the slot for the next pass.
    PendingCommandRecord cmd = std::exchange(Bus.PendingCommand, PendingCommandRecord());
    RunningCommand = cmd;

    if (cmd.Command == C::ScanIds) {
        ShowWait();
        RebuildTree();
        CloseWait();
        return 0;
    }

    if (cmd.Command == C::SyncClock) {
        // "Done" only when every addressed device took both clock writes.
        int addressed = 0;
        int failed = 0;
        auto syncOne = [&] {
            ++addressed;
            if (Bus.SyncDeviceClock() != 0) {
                ++failed;
                dialogs().message(QStringLiteral("Sync Clock Fail"));
            }
            return 0;
        };
        if (Bus.TransportMode == TransportSerial)
            FanOut(syncOne, false);
        else if (Bus.TransportMode == TransportTcp)
            syncOne();
        if (addressed > 0 && failed == 0) {
            dialogs().message(QStringLiteral("Sync Clock Done"));
            SetValueColour(Label_SyncClock, ValueColour::Green);
        } else if (addressed == 0) {
            dialogs().message(QStringLiteral("Sync Clock Fail"));
        }
        return 0;
    }

    if (DesignModeActive == 0 && MonitorOptions.WritePermissionLocked == 1) {
        dialogs().message(QStringLiteral("Lock: Permission denied"));
        return 0;
    }

    // Under "Broadcast" the send choice, read now, decides where those commands go.
    if (!(broadcastChosen() && sendChoiceDecides(cmd.Command)) && !boundToSelected(cmd))
        return 0;

    if (cmd.Command == C::WriteCoil) {
        const std::uint16_t value = cmd.Value == 1 ? 0xFF00 : word(cmd.Value);
        // Under "Broadcast" the taken command becomes the fan-out below, after the pause.
        if (broadcastChosen()) {
            cmd.Command = C::BroadcastCoil;
            cmd.Value = static_cast<std::int16_t>(value);
        } else {
            Bus.Request(word(cmd.Address), value, 5);
        }
        appClock().sleepMs(500);
    } else if (cmd.Command == C::WriteRegister) {
        if (broadcastChosen()) {
            cmd.Command = C::BroadcastRegister;
        } else {
            Bus.Request(word(cmd.Address), word(cmd.Value), 6);
            noteRegisterWrite(word(cmd.Address), word(cmd.Value));
            if (cmd.Address == StringNumberRegister)
                Bus.Request(StringNumberCoil, 0, 5);
        }
    } else if (cmd.Command == C::WriteRegisterSingleOnly) {
        // Never to every listed device: with "Broadcast" it is dropped.
        if (broadcastChosen())
            return 0;
        if (cmd.ForId >= 0) {
            writeCachedBits(cmd);
        } else {
            Bus.Request(word(cmd.Address), word(cmd.Value), 6);
            noteRegisterWrite(word(cmd.Address), word(cmd.Value));
        }
        appClock().sleepMs(500);
        return 0;
    }

    const PendingCommandRecord queued = cmd;
    switch (queued.Command) {
    case C::ConstVoltOn:
        Bus.Request(824, 0, 6);
        Bus.Request(825, 1024, 6);
        break;
    case C::BroadcastCoil:
        FanOut([&] { return Bus.Request(word(queued.Address), word(queued.Value), 5); }, false);
        break;
    case C::BroadcastRegister:
        FanOut(
            [&] {
                Bus.Request(word(queued.Address), word(queued.Value), 6);
                noteRegisterWrite(word(queued.Address), word(queued.Value));
                if (queued.Address == StringNumberRegister)
                    Bus.Request(StringNumberCoil, 0, 5);
                return 0;
            },
            false);
        break;
    case C::MergeRegisterBits:
        if (MergeRegisterBits(queued) == 1)
            return 1;
        break;
    case C::WriteRegisterPair:
        // A window is written whole or not at all: the second word only after the first was echoed. No
        // failure ends the loop.
        for (const auto &[reg, value] :
             {std::pair{queued.Address, queued.Value}, {queued.Address + 1, queued.Value2}})
            if (Bus.Request(word(reg), word(value), 6) != 0 || !Bus.WriteEchoed()) {
                dialogs().message(QStringLiteral("Error - Write ") + QString::number(word(reg)));
                break;
            }
        break;
    default: {
        const auto entry = Commands.find(queued.Command);
        if (entry != Commands.end() && entry->second && entry->second() == 1)
            return 1;
        break;
    }
    }
    return 0;
}

} // namespace hvn
