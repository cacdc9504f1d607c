// The TCP exchange with the Wi-Fi module: plain RTU frames, no TCP framing header.
#include "link/modbus.h"
#include "platform/clock.h"

#include <algorithm>

namespace hvn {

namespace {
constexpr int ReceiveLimitSeconds = 6;
constexpr int ConnectSettleMs = 50;
constexpr int StatusTxCount = 3;
constexpr int StatusCounters = 5;
} // namespace

int Modbus::ExchangeTcp() {
    ClearReply();
    const int slot = CurrentSlaveId;
    if (!Client.HasSocket(slot)) {
        const int built = Client.Connect(slot, TcpHost, TcpPort);
        PumpWait(ConnectSettleMs);
        if (built == -1) {
            host().appendLogLine(QStringLiteral("Error - Build Socket"));
            return -1;
        }
    }
    ++TxCount;
    // A reply that came too late for the previous request must not pass for this one's.
    Client.DiscardInput(slot);
    Client.ConnectWaitSeconds = ReceiveLimitSeconds;
    if (Client.Send(slot, Port.TxFrame.data(), TxLength) != 0) {
        host().appendLogLine(QStringLiteral("Error - Send"));
        ++NoConnectionCount;
    } else {
        LogTx();
        const qint64 deadline = appClock().nowMs() + ReceiveLimitSeconds * 1000LL;
        if (Client.Receive(slot, ReceiveLimitSeconds) != 0) {
            host().appendLogLine(QStringLiteral("Error - Receive"));
        } else {
            ReceiveRestOfTcpReply(slot, deadline);
            TakeTcpReply();
        }
    }
    host().setStatusText(StatusTxCount, QString::number(TxCount));
    host().setStatusText(
        StatusCounters,
        QStringLiteral("NoCon/NoRx/Error:%1/%2/%3").arg(NoConnectionCount).arg(NoReplyCount).arg(ErrorCount));
    return 0;
}

// The module may pass a reply on in pieces as it comes off its serial side: the reply is complete only
// once its length is known and reached, within the receive limit. A peer that closes ends the wait.
void Modbus::ReceiveRestOfTcpReply(int slot, qint64 deadline) {
    for (;;) {
        const int have = Client.ReceivedLength;
        const int whole = ReplyLength(Client.ReceiveBuffer.data(), have, false);
        const qint64 left = deadline - appClock().nowMs();
        if (have <= 0 || (whole > 0 && whole <= have) || left <= 0)
            return;
        if (Client.ReceiveMore(slot, static_cast<int>(left)) != 0)
            return;
    }
}

void Modbus::TakeTcpReply() {
    const int n = Client.ReceivedLength;
    Port.RxCount = n;
    ResponseLength = n;
    if (n <= 0)
        return;
    std::copy_n(Client.ReceiveBuffer.begin(), n, ResponseBuffer.begin());
    std::copy_n(Client.ReceiveBuffer.begin(), n, Port.RxBuffer.begin());
    Port.RxBuffer[n] = 0;
    LogRx();
    if (LegacyRequestSent()) {
        ResponseValid = CheckLegacyReply(ResponseBuffer.data(), n);
        return;
    }
    ResponseValid = CheckResponseCrc();
    // A read whose length does not match what was asked would be read as zeros.
    if (ResponseValid == 1 && !ReplyShapeOk())
        ResponseValid = 0;
}

} // namespace hvn
