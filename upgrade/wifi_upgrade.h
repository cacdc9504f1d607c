#pragma once
// One inverter upgraded over TCP through its Wi-Fi module: device ID 1 in client slot 1 of the link's
// HvnClient, at the link's TcpHost and TcpPort. Every frame is acknowledged, each Program20 block too, so
// programming is paced by the acknowledgements. Step lines go to the upgrade log; the lines about
// reconnecting go to the communication log (the link host's appendLogLine), as do the status panels.
#include "link/line_sink.h"
#include "upgrade/boot_frame.h"
#include "upgrade/hex_image.h"
#include "upgrade/upgrade_tool.h"
#include "upgrade/upgrade_view.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace hvn {

class HvnClient;

class WifiUpgrade {
public:
    static constexpr int DeviceId = 1;
    static constexpr int ClientSlot = 1;

    // tool.Link (with its TcpHost) and tool.Meta must be set; the image is the one Meta describes.
    WifiUpgrade(upgradeTool &tool, const HexImage &image, LineSink &log, UpgradeView &view,
                double waitScale = 1.0);

    // What the steps up to the bank select return once a stop is asked: their frame is not sent, or the
    // wait for its reply ended.
    static constexpr int Stopped = 2;

    // All return 0 for success, 1 for failure. One run of the whole procedure; the caller repeats it.
    int RunWifiUpgrade();

    // These five also return Stopped.
    int WifiCheckPid(int id);
    int WifiEnterBoot1(int id);
    int WifiEnterBoot2(int id);
    int WifiSelectProcessor(int id, int processor);
    int WifiSelectBank(int id, std::uint32_t startAddress);
    int WifiBankClose(int id);
    int WifiDone(int id);
    // Also returns Stopped, for a block not the last.
    int WifiSendBlock20(int id, std::uint32_t address, std::uint32_t nextAddress, const std::uint8_t *data,
                        int n, bool last);
    int WifiReadProgress(int id, int &progress);
    // Also returns Stopped, up to the last block's first send.
    int WifiProgramImage(int id);

private:
    enum class Exchange { Ok, SendFailed, ReceiveFailed, Stopped };
    // How a reply is waited for. Until the image is through a stop ends the wait; after that the outcome is
    // the device's, and its replies are waited for whole.
    enum class ReplyWait { Whole, EndsAtStop };
    // Sends the frame and receives one whole reply (its announced length) within the time-out.
    Exchange exchange(const BootFrame &frame, int seconds, ReplyWait wait);
    // More of the reply by the deadline: 0 when some came, 1 when none came or the connection failed,
    // Stopped when a stop ended the wait.
    int receiveMore(qint64 deadline, ReplyWait wait);
    // The same with the error line of a failed send or receive, or the line of a stop, and the received
    // bytes logged.
    Exchange exchangeLogged(const BootFrame &frame, int seconds, ReplyWait wait,
                            const QString &receiveError = QStringLiteral("Error - Receive"));
    // The reply at the start of the received bytes, CRC valid, from id (id < 0: any device).
    std::optional<BootReply> replyFrom(int id, std::uint8_t length, std::uint8_t replyCode) const;
    int enterBoot(int id, BootCommand command, int mode);
    // Lets the window's pending events run first, so a close asked during a wait counts. True, with the
    // line that says so, once a stop is asked.
    bool stopHolds();
    int sendBlock(int id, const GridBlock &block, int size, bool last);
    int followingRow(int row) const;
    int connect();
    // False, with a line in the communication log, when the connection could not be set up.
    bool reconnect();
    int retried(const std::function<int()> &step, bool stopWhenNoConnection, const QString &beforeReconnect);
    int pollProgress(int polls, int failureLimit, bool showProgress, bool untilStop);
    void status(int panel, const QString &text);
    void eventLine(const QString &text);
    HvnClient &client();
    const std::uint8_t *rx() const;
    int rxCount() const;

    upgradeTool &Tool;
    const HexImage &Image;
    LineSink &Log;
    UpgradeView &View;
    RunWaits Waits;
};

} // namespace hvn
