// The TCP exchange with the Wi-Fi module: plain RTU frames, no TCP framing header.
#include "link/modbus.h"
#include "platform/clock.h"

#include <algorithm>

namespace hvn {

namespace {
constexpr int ReceiveLimitSeconds = 6;
constexpr int ConnectSettleMs = 50;
constexpr int TcpPauseMs = 250;
} // namespace

class TcpTransport final : public LinkTransport {
public:
    explicit TcpTransport(Modbus &bus) : Bus(bus) {}

    // The module answers for every ID.
    bool addressed() const override { return false; }
    void frameRequest() override { Bus.AppendCrc(); }

    // A socket that is gone is connected again.
    int guardLate() override {
        Bus.ClearReply();
        Slot = Bus.CurrentSlaveId;
        Fresh = !Bus.Client.HasSocket(Slot);
        if (!Fresh)
            return 0;
        const int built = Bus.Client.Connect(Slot, Bus.TcpHost, Bus.TcpPort);
        Bus.PumpWait(ConnectSettleMs);
        if (built != -1)
            return 0;
        Bus.host().appendLogLine(QStringLiteral("Error - Build Socket"));
        return -1;
    }

    // A reply that came too late for the previous request must not pass for this one's.
    int purge() override {
        Bus.Client.DiscardInput(Slot);
        return 0;
    }

    // A send that fails is counted and logged; the request still counts as sent.
    int send() override {
        HvnClient &client = Bus.Client;
        client.ConnectWaitSeconds = ReceiveLimitSeconds;
        Sent = client.Send(Slot, Bus.Port.TxFrame.data(), Bus.TxLength) == 0;
        if (!Sent) {
            logFailure(QStringLiteral("Error - Send"));
            ++Bus.NoConnectionCount;
            // An old socket may only have gone stale; a new one that cannot send means no module.
            Bus.ModuleUnreachable = Fresh;
            return 0;
        }
        Bus.LogTx();
        return 0;
    }

    // Shown with the counters once the exchange is over.
    void showSent() override {}

    int receive() override {
        if (!Sent)
            return 0;
        HvnClient &client = Bus.Client;
        const qint64 deadline = appClock().nowMs() + ReceiveLimitSeconds * 1000LL;
        if (client.Receive(Slot, ReceiveLimitSeconds) != 0) {
            logFailure(QStringLiteral("Error - Receive"));
            return 0;
        }
        receiveRest(deadline);
        const int n = client.ReceivedLength;
        Tcomm &port = Bus.Port;
        port.RxCount = n;
        if (n > 0) {
            std::copy_n(client.ReceiveBuffer.begin(), n, port.RxBuffer.begin());
            port.RxBuffer[static_cast<std::size_t>(n)] = 0;
            Bus.LogRx();
        }
        Bus.TakeReply(client.ReceiveBuffer.data(), n, addressed());
        return 0;
    }

    void showCounters() override {
        Bus.host().setStatusText(StatusTxCount, QString::number(Bus.TxCount));
        Bus.host().setStatusText(StatusCounters, QStringLiteral("NoCon/NoRx/Error:%1/%2/%3")
                                                     .arg(Bus.NoConnectionCount)
                                                     .arg(Bus.NoReplyCount)
                                                     .arg(Bus.ErrorCount));
    }

    // The module's pause between requests blocks: no window event may start another one.
    void rest() override {
        appClock().processEvents();
        Bus.BlockWait(TcpPauseMs);
    }

private:
    // The line names the module and the system's reason; status panel 1 keeps the last one.
    void logFailure(const QString &what) {
        const QString line = what + QLatin1Char(' ') + Bus.TcpHost + QLatin1Char(':') + Bus.TcpPort +
                             QStringLiteral(": ") + Bus.Client.LastError;
        Bus.host().appendLogLine(line);
        Bus.host().setStatusText(StatusTcpError, line);
    }

    // The module may pass a reply on in pieces as it comes off its serial side: the reply is complete
    // only once its length is known and reached, within the receive limit. A peer that closes ends the
    // wait.
    void receiveRest(qint64 deadline) {
        HvnClient &client = Bus.Client;
        for (;;) {
            const int have = client.ReceivedLength;
            const int whole = Bus.ReplyLength(client.ReceiveBuffer.data(), have, addressed());
            const qint64 left = deadline - appClock().nowMs();
            if (have <= 0 || (whole > 0 && whole <= have) || left <= 0)
                return;
            if (client.ReceiveMore(Slot, static_cast<int>(left)) != 0)
                return;
        }
    }

    Modbus &Bus;
    // The slot of the exchange under way: the ID it was addressed to.
    int Slot = 0;
    // The exchange built its own connection.
    bool Fresh = false;
    bool Sent = false;
};

std::unique_ptr<LinkTransport> makeTcpTransport(Modbus &bus) {
    return std::make_unique<TcpTransport>(bus);
}

} // namespace hvn
