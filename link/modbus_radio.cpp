// The radio modem's side of a transaction: text commands on the serial port, the request as hex text,
// the reply reported as hex text with its signal strength and signal-to-noise ratio.
#include "link/convert.h"
#include "link/crc16.h"
#include "link/modbus.h"
#include "link/waits.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <vector>

namespace hvn {

namespace {

constexpr int SendSettleMs = 200;
constexpr int ShortReadMs = 50;
constexpr int ReceiveWindowMs = 900;
constexpr int ModemAnswerMs = 100;
// A report is taken once the modem has been quiet this long after it; the modem itself ends a command
// after the same silence.
constexpr int ReportQuietMs = 20;
constexpr int PumpEveryMs = 10;
constexpr int LowestHundredKHz = 8620;
constexpr int HighestHundredKHz = 9320;
constexpr int DefaultHundredKHz = 9000;
constexpr int HundredKHz = 100000;

const char *const ReceiveOn = "rf rx_con on";
const char *const ReceiveOff = "rf rx_con off";
const char *const InitCommands[] = {"rf rx_con off", "rf set_sync 51", "rf set_sf 9", "rf set_bw 250",
                                    "rf set_pwr 15"};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The token without the blanks and line ends the modem puts around its report.
QByteArray trimmedBytes(const WebReqStr &token) {
    return QByteArray(token.text, token.length).trimmed();
}
QString trimmed(const WebReqStr &token) {
    return QString::fromLatin1(trimmedBytes(token));
}

// Pairs of hex digits, the first of each the high nibble. Refused (false) when the text holds anything
// else, has an odd count or may have been cut at the token limit.
bool decodeHexFrame(const QByteArray &text, std::vector<std::uint8_t> &bytes) {
    if (text.isEmpty() || text.size() % 2 != 0 || text.size() >= WebReqStr::MaxLength)
        return false;
    for (char c : text)
        if (!isHexDigit(c))
            return false;
    bytes.clear();
    for (int i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(HexToInt(text.constData() + i, 2)));
    return true;
}

// The zero-terminated text in the receive buffer, never read past the bytes taken.
QByteArray receivedText(const Tcomm &port) {
    const auto *data = reinterpret_cast<const char *>(port.RxBuffer.data());
    const int n = std::max(0, std::min<int>(port.RxCount, Tcomm::RxBufferSize));
    const void *zero = std::memchr(data, 0, static_cast<std::size_t>(n));
    return QByteArray(data, zero ? static_cast<int>(static_cast<const char *>(zero) - data) : n);
}

} // namespace

class RadioTransport final : public LinkTransport {
public:
    explicit RadioTransport(Modbus &bus) : Bus(bus) {}

    bool addressed() const override { return true; }

    // The modem sends the frame with the frequency to answer on; it takes it as hex text.
    void frameRequest() override {
        auto &f = Bus.Port.TxFrame;
        const auto hz = static_cast<std::uint32_t>(Bus.RadioFrequency);
        for (int i = 0; i < 4; ++i)
            f[static_cast<std::size_t>(6 + i)] = static_cast<std::uint8_t>(hz >> (24 - 8 * i));
        f[10] = 0xFF;
        const std::uint16_t crc = Crc16Modbus(f.data(), 11);
        f[11] = static_cast<std::uint8_t>(crc & 0xFF);
        f[12] = static_cast<std::uint8_t>(crc >> 8);
        Bus.Port.RadioText = QStringLiteral("rf tx ") + HexBytes(f.data(), Modbus::RadioFrameLength, false);
    }

    void recoverBefore() override { Bus.InitRadioModem(); }

    int guardLate() override {
        Bus.PumpWait(SendSettleMs);
        return Bus.SettleLine(ReportQuietMs, {}, false);
    }

    int purge() override {
        Bus.Port.PurgeInput();
        return 0;
    }

    int send() override {
        Tcomm &port = Bus.Port;
        if (port.WriteText() != 0)
            return 1;
        if (Bus.host().frameLogShown())
            Bus.host().appendLogLine(QStringLiteral("Tx:%1:").arg(port.RadioText.size()) + port.RadioText);
        return modemAnswer();
    }

    void showSent() override { Bus.ShowTxCount(); }

    int receive() override {
        Bus.SendModemCommand(ReceiveOn);
        if (modemAnswer() != 0)
            return 1;
        // The window ends once the modem has reported what it heard, at the latest after its full length.
        if (receiveReport() != 0)
            return 1;
        if (Bus.Port.RxCount > 0) {
            Bus.LogRxText();
            Bus.ParseRadioReply();
            Bus.LogResponse();
            if (addressed() && Bus.ResponseLength > 0 && !Bus.ReplyFromAddressedSlave())
                Bus.ClearReply();
        }
        Bus.LineUnsettled = Bus.ResponseLength == 0;
        Bus.SendModemCommand(ReceiveOff);
        return modemAnswer();
    }

    void showCounters() override { Bus.ShowCounters(); }

    // A request that got no reply goes out once more on the other frequency; the modem is tuned back to
    // the main one after a reply.
    bool again(int tries, bool answered) override {
        const int main = Bus.RadioFrequency;
        if (tries == 1 && !answered) {
            Bus.SetModemFrequency(Bus.ModemFrequency == main ? Bus.RadioFallbackFrequency : main);
            return true;
        }
        if (answered && (tries == 1 || Bus.ModemFrequency == Bus.RadioFallbackFrequency))
            Bus.SetModemFrequency(main);
        return false;
    }

private:
    // The modem's answer to what was just written, into the communication log.
    int modemAnswer() {
        Bus.PumpWait(ShortReadMs);
        if (Bus.Port.ReadNow() != 0)
            return 1;
        Bus.LogRxText();
        return 0;
    }

    int receiveReport() {
        Tcomm &port = Bus.Port;
        if (port.ReadNow() != 0)
            return 1;
        Clock &clock = appClock();
        const qint64 start = clock.nowMs();
        const qint64 end = start + static_cast<qint64>(ReceiveWindowMs) * Bus.WaitScale;
        qint64 lastByte = port.RxCount > 0 ? start : -1;
        qint64 nextPump = start + PumpEveryMs;
        for (;;) {
            const qint64 now = clock.nowMs();
            if (now >= nextPump) {
                if (Bus.WaitScale > 0)
                    clock.processEvents();
                nextPump += PumpEveryMs;
                continue;
            }
            const int before = port.RxCount;
            if (port.ReadMore() != 0)
                return 1;
            if (port.RxCount > before)
                lastByte = now;
            const bool reported = receivedText(port).contains("radio_rx");
            if ((reported && now - lastByte >= ReportQuietMs) || now >= end)
                return 0;
            const qint64 until = std::min({nextPump, end, reported ? lastByte + ReportQuietMs : end});
            if (port.WaitReadable(static_cast<int>(until - now)) != 0)
                return 1;
        }
    }

    Modbus &Bus;
};

std::unique_ptr<LinkTransport> makeRadioTransport(Modbus &bus) {
    return std::make_unique<RadioTransport>(bus);
}

void Modbus::SendModemCommand(const char *command) {
    Port.WriteBytes(reinterpret_cast<const std::uint8_t *>(command), static_cast<int>(std::strlen(command)));
}

int Modbus::SetModemFrequency(int hz) {
    if (hz == ModemFrequency)
        return 0;
    Host->setStatusText(StatusBaud, QString::number(hz));
    appClock().processEvents();
    // Every frequency in use has nine digits, so the command is 21 bytes.
    const QByteArray command = QByteArrayLiteral("rf set_freq ") + QByteArray::number(hz);
    SendModemCommand(command.constData());
    PumpWait(ModemAnswerMs);
    Port.ReadNow();
    LogRxText();
    if (ContainsText(receivedText(Port).constData(), "Ok") != 1)
        return 1;
    ModemFrequency = hz;
    return 0;
}

int Modbus::SetRadioFrequency(int hundredKHz) {
    if (hundredKHz < LowestHundredKHz || hundredKHz > HighestHundredKHz) {
        dialogs().message(QStringLiteral("illegal freq, default setting"));
        hundredKHz = DefaultHundredKHz;
    }
    RadioFrequency = hundredKHz * HundredKHz;
    return 0;
}

int Modbus::InitRadioModem() {
    SetModemFrequency(RadioFallbackFrequency);
    for (const char *command : InitCommands) {
        SendModemCommand(command);
        Host->appendLogLine(QString::fromLatin1(command));
        PumpWait(ModemAnswerMs);
        Port.ReadNow();
        LogRxText();
    }
    return 0;
}

void Modbus::ParseRadioReply() {
    std::vector<WebReqStr> tokens;
    SplitTokens(receivedText(Port).constData(), ' ', tokens);
    std::size_t at = 0;
    while (at < tokens.size() && ContainsText(tokens[at].text, "radio_rx") != 1)
        ++at;
    if (at >= tokens.size())
        return;
    if (at + 1 < tokens.size()) {
        std::vector<std::uint8_t> frame;
        const bool decoded = decodeHexFrame(trimmedBytes(tokens[at + 1]), frame);
        const int n = static_cast<int>(frame.size());
        ResponseValid = decoded ? CheckRadioFrameCrc(frame.data(), n) : 0;
        if (ResponseValid == 1) {
            ResponseLength = n;
            std::copy(frame.begin(), frame.end(), ResponseBuffer.begin());
            // A read reply shorter than asked would show its CRC bytes as register values.
            if (!ReplyShapeOk())
                ResponseValid = 0;
        }
    }
    if (at + 2 < tokens.size())
        Host->showReadStatus(StatusRssi, QStringLiteral("RSSI: ") +
                                             QString::number(SafeStrToInt(trimmed(tokens[at + 2]))));
    if (at + 3 < tokens.size())
        Host->showReadStatus(StatusSnr, QStringLiteral("SNR: ") +
                                            QString::number(SafeStrToInt(trimmed(tokens[at + 3]))));
}

} // namespace hvn
