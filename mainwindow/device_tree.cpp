// The device list, the ID range and the device tree.
#include "layout/port_takeover.h"
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>

namespace hvn {

namespace {
constexpr int MarkRole = Qt::UserRole + 1;
constexpr int FirstId = 1;
constexpr int LastId = 254;

QString nodeText(int id) {
    return QStringLiteral("ID:%1").arg(id, 3, 10, QLatin1Char('0'));
}
} // namespace

void TForm_Main::markTreeSelection(int index) {
    if (!IdTreeRoot)
        return;
    for (int k = 0; k < IdTreeRoot->childCount(); ++k) {
        QTreeWidgetItem *item = IdTreeRoot->child(k);
        item->setData(0, MarkRole, k == index ? 2 : 1);
        item->setForeground(0, k == index ? QBrush(QColor(0, 140, 0)) : QBrush());
        QFont f = item->font(0);
        f.setBold(k == index);
        item->setFont(0, f);
    }
    // The highlight and the keyboard cursor go with the marks.
    TreeView->clearSelection();
    if (index >= 0 && index < IdTreeRoot->childCount()) {
        TreeView->setCurrentItem(IdTreeRoot->child(index));
        IdTreeRoot->child(index)->setSelected(true);
    }
}

void TForm_Main::setSelectedDevice(int index) {
    // Over TCP every request goes to the module's slave ID 255; the list is not used.
    if (Bus.TransportMode == TransportTcp)
        return;
    const auto k = static_cast<std::size_t>(index);
    SelectedId = static_cast<std::uint8_t>(DeviceList.Ids[k]);
    Bus.CurrentSlaveId = *SelectedId;
    setDeviceSpeed(DeviceList.BaudCodes[k]);
}

void TForm_Main::BuildIdTree() {
    if (!IdTreeRoot)
        return;
    SelectedId.reset();
    for (int k = 0; k < DeviceList.Count; ++k) {
        auto *node = new QTreeWidgetItem(IdTreeRoot,
                                         QStringList(nodeText(DeviceList.Ids[static_cast<std::size_t>(k)])));
        node->setData(0, MarkRole, 1);
    }
    ExeSelectInv(0);
    TreeView->expandAll();
    if (Hooks.CountryListInit)
        Hooks.CountryListInit();
}

void TForm_Main::RebuildTree() {
    // A close waits for the whole scan, so the profile is saved from the list it leaves.
    const CloseHoldScope holdClose(this);
    Bus.ScanDevices();
    if (Bus.ScanTransportFailed) {
        // The tables are as before the scan; the list, the tree and the profile keep them too.
        dialogs().message(QStringLiteral("COM Error"));
        LinkLossShown = true;
        return;
    }
    if (IdTreeRoot)
        while (IdTreeRoot->childCount() > 0)
            delete IdTreeRoot->takeChild(IdTreeRoot->childCount() - 1);
    BuildDeviceList(DeviceList, Bus.FoundIds, Bus.BaudCodeById);
    // No device is chosen from an empty list, yet what the last one showed is no longer shown as read.
    if (DeviceList.Count == 0)
        ForgetShownValues(this, false);
    BuildIdTree();
}

void TForm_Main::ExeSelectInv(int index) {
    if (index < 0 || index >= DeviceList.Count)
        return;
    const int shown = commandTarget();
    // A list just built has no device shown yet; inside a loop the page still holds the last device's values.
    const bool anotherDevice = Bus.TransportMode != TransportTcp &&
                               shown != DeviceList.Ids[static_cast<std::size_t>(index)] &&
                               (shown >= 0 || pollLoopRunning());
    markTreeSelection(Bus.TransportMode == TransportTcp ? -1 : index);
    if (anotherDevice)
        ForgetShownValues(this, pollLoopRunning());
    if (pollLoopRunning())
        PendingSelection = {index, false};
    else
        setSelectedDevice(index);
    relabel(ValueColour::Red, ValueColour::Blue, true);
}

void TForm_Main::TreeViewDblClick() {
    if (Bus.TransportMode == TransportTcp || !IdTreeRoot)
        return;
    QTreeWidgetItem *item = TreeView->currentItem();
    if (!item || item->parent() != IdTreeRoot)
        return;
    const int k = IdTreeRoot->indexOfChild(item);
    if (k < 0 || k >= DeviceList.Count)
        return;
    markTreeSelection(k);
    // Inside a running loop this handler may run in the middle of a transaction, or of a command that holds
    // the line for minutes: the new device takes effect at the next poll item, never between a request and
    // its reply. The page shows nothing of the last device from now on, not even what a read under way
    // still brings.
    PendingSelection = {k, true};
    ForgetShownValues(this, pollLoopRunning());
    if (!pollLoopRunning())
        applyPendingSelection();
}

void TForm_Main::applyPendingSelection() {
    if (PendingSelection.Index < 0)
        return;
    const SelectionRequest request = PendingSelection;
    PendingSelection = SelectionRequest();
    // The reads from here on are the new device's.
    ReleaseHeldValues(this);
    if (request.Index >= DeviceList.Count)
        return;
    setSelectedDevice(request.Index);
    if (!request.FromTree)
        return;
    if (Hooks.CountryListInit)
        Hooks.CountryListInit();
}

void TForm_Main::Edit_StartIDExit() {
    const int s = SafeStrToInt(Edit_StartID->text());
    if (s == 0 || s > LastId) {
        dialogs().message(QStringLiteral("ID Range 1~254"));
        Edit_StartID->setText(QStringLiteral("1"));
        Edit_StartID->selectAll();
    }
}

void TForm_Main::Edit_EndIDExit() {
    const int e = SafeStrToInt(Edit_EndID->text());
    const int s = SafeStrToInt(Edit_StartID->text());
    if (e == 0 || e > LastId) {
        dialogs().message(QStringLiteral("ID Range 1~254"));
        Edit_EndID->setText(QStringLiteral("32"));
        Edit_EndID->selectAll();
    } else if (e < s) {
        dialogs().message(QStringLiteral("Error: End ID < Start ID"));
        Edit_EndID->setText(QString::number(std::min(s + 1, LastId)));
        Edit_EndID->selectAll();
    }
}

void TForm_Main::Btn_ScanIDClick() {
    if (Bus.TransportMode == TransportTcp)
        return;
    // Edits that never lost focus (or came from the profile) may hold anything: probe only 1 to 254.
    auto takeRange = [this] {
        Bus.ScanLastId = std::min(SafeStrToInt(Edit_EndID->text()), LastId);
        Bus.ScanFirstId = std::max(SafeStrToInt(Edit_StartID->text()), FirstId);
    };
    // A running loop may be inside a transaction (even one that is ending for a page that takes the port):
    // the scan waits for the runner.
    if (pollLoopRunning()) {
        takeRange();
        Bus.PostCommand(PendingCommandCode::ScanIds);
    } else if (KeepPortOpen == 1) {
        takeRange();
        RebuildTree();
    } else {
        dialogs().message(QStringLiteral("Please Connect to Inverters first"));
    }
}

} // namespace hvn
