// Connect, disconnect and the choice of transport.
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/dry_contact_test.h"
#include "panels/shown_from.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace hvn {

namespace {
QStringList SystemSerialPorts() {
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    std::sort(ports.begin(), ports.end());
    return ports;
}
} // namespace

void TForm_Main::OpenPortClick() {
    if (Combo_SelectMode->currentIndex() < 0) {
        dialogs().message(QStringLiteral("You have to select Monitor Mode first"));
        return;
    }
    OpenPort->setEnabled(false);
    ClosePortButton->setEnabled(true);
    for (int i = 0; i < 4; ++i)
        setStatusText(i, QString());
    Bus.PendingCommand.clear();
    SharedWords.clear();
    // The next inverter may answer at the same ID: nothing shown counts as read until read on this line,
    // and nothing read on the last connection is shown as this one's.
    ForgetReadFrom(this);
    ForgetShownValues(this, false);
    LastReadForgotten = true;
    forgetDeviceFields();
    if (auto *dryContact = findChild<DryContactTest *>())
        dryContact->ConnectionOpened();
    Bus.CurrentSlaveId = 0;
    Bus.TxCount = 0;
    Bus.FailureCount = 0;
    Bus.ErrorCount = 0;
    Bus.NoReplyCount = 0;
    Bus.NoConnectionCount = -1;
    Bus.NewConnection();
    LinkLossShown = false;
    Bus.ExceptionCount = 0;
    setStatusText(Modbus::StatusExceptions, QString());
    // Every slot empty; one left from an earlier connection is closed, not leaked.
    Bus.Client.CloseAll();
    PendingSelection = SelectionRequest();

    if (Radio_ComWifi->isChecked()) {
        Bus.TransportMode = TransportTcp;
        ConnectionOpen = true;
        Bus.CurrentSlaveId = 255;
        // The module answers for every request: no node of the tree stands for the device shown.
        markTreeSelection(-1);
        Bus.Client.Startup();
        PollLoop();
    }
    if (Radio_ComRS485->isChecked()) {
        if (Bus.OpenSerial(Combo_COM->currentText().trimmed()) != 0) {
            ClosePort();
        } else {
            Bus.TransportMode = TransportSerial;
            ConnectionOpen = true;
            ExeSelectInv(0);
            PollLoop();
        }
    }
    if (Radio_ComSub1g->isChecked()) {
        if (Bus.OpenSerial(Combo_COM->currentText().trimmed()) != 0) {
            ClosePort();
            return;
        }
        Bus.TransportMode = TransportRadio;
        ConnectionOpen = true;
        ExeSelectInv(0);
        Bus.SetBaudCode(3);
        Bus.InitRadioModem();
        const long double mhz = SafeStrToFloat(Edit_RolaNextFreq->text());
        Bus.SetRadioFrequency(static_cast<int>(std::trunc(static_cast<double>(mhz * 10))));
        PollLoop();
    }
}

void TForm_Main::ClosePortClick() {
    StopFlag = 1;
    // A line held with no loop (a page took it, perhaps lost it there) has no loop left to see the flag.
    if ((connected() || KeepPortOpen == 1) && !pollLoopRunning())
        ClosePort();
}

void TForm_Main::lineLost() {
    ConnectionOpen = false;
    forgetLastRead();
}

void TForm_Main::forgetLastRead() {
    if (LastReadForgotten)
        return;
    LastReadForgotten = true;
    // Switches, radios and flags too, not only values.
    ForgetShownValues(this, false);
}

void TForm_Main::reportLinkLoss() {
    const QString why = Bus.LinkFailureText();
    if (DataLoggingActive && Hooks.StopDataLogOnClose)
        Hooks.StopDataLogOnClose(why);
    // A scan that lost the port has said so already.
    if (!LinkLossShown)
        dialogs().message(QStringLiteral("Connection lost - ") + why);
    LinkLossShown = true;
}

int TForm_Main::ClosePort() {
    ConnectionOpen = false;
    KeepPortOpen = 0;
    markValuesStale();
    forgetLastRead();
    // The device's fields go with the connection, even when nothing was read since the last forget.
    forgetDeviceFields();
    // A log goes on no further than its connection (a lost line has said why already).
    if (DataLoggingActive && Hooks.StopDataLogOnClose)
        Hooks.StopDataLogOnClose(QStringLiteral("disconnected"));
    DataLoggingActive = 0;
    OpenPort->setEnabled(true);
    ClosePortButton->setEnabled(false);
    if (Bus.TransportMode == TransportTcp) {
        Bus.Client.CloseAll();
        Bus.Client.Cleanup();
    } else {
        Bus.Port.Close();
        setStatusText(4, QStringLiteral("COM Close"));
    }
    return 0;
}

void TForm_Main::Combo_COMEnter() {
    const QStringList ports = ListSerialPorts ? ListSerialPorts() : SystemSerialPorts();
    // A typed device path (a pseudo-terminal is listed nowhere) stays as typed. It becomes the current
    // item: an edit text that differs from the current item is replaced by that item on Return.
    const QString typed = Combo_COM->currentText();
    {
        const QSignalBlocker block(Combo_COM);
        Combo_COM->clear();
        Combo_COM->addItems(ports);
        if (!typed.isEmpty() && !ports.contains(typed))
            Combo_COM->addItem(typed);
        if (!typed.isEmpty())
            Combo_COM->setCurrentIndex(Combo_COM->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive));
        else
            Combo_COM->setCurrentIndex(ports.isEmpty() ? -1 : 0);
    }
    // Typing replaces the whole text (a click that gave the focus selects it again on its release).
    Combo_COM->lineEdit()->selectAll();
}

void TForm_Main::Radio_ComWifiClick() {
    Combo_COM->setEnabled(false);
}

void TForm_Main::Radio_ComRS485Click() {
    Combo_COM->setEnabled(true);
}

void TForm_Main::Radio_ComSub1gClick() {
    Combo_COM->setEnabled(true);
    Edit_RolaNextFreq->show();
    Radio_Sub1GDef900M->show();
    Radio_Sub1GDef400M->show();
}

void TForm_Main::Radio_Sub1GDef900MClick() {
    Bus.RadioFallbackFrequency = 900000000;
}

void TForm_Main::Radio_Sub1GDef400MClick() {
    Bus.RadioFallbackFrequency = 470000000;
}

} // namespace hvn
