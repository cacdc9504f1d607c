#pragma once
// The one Modbus master: request framing, one transaction at a time over the serial line, TCP to the
// Wi-Fi module or the radio modem, link counters, link recovery and the stale-value marking.
#include "link/device_list.h"
#include "link/hvnclient.h"
#include "link/link_host.h"
#include "link/pending_command.h"
#include "link/tcomm.h"

#include <QString>
#include <array>
#include <cstdint>

namespace hvn {

enum TransportModes : std::int32_t { TransportNone = 0, TransportSerial = 1, TransportTcp = 2, TransportRadio = 3 };

class Modbus {
public:
    static constexpr int ResponseBufferSize = 8192;

    Modbus();
    explicit Modbus(std::shared_ptr<SerialBackend> serialBackend);
    Modbus(const Modbus &) = delete;
    Modbus &operator=(const Modbus &) = delete;

    // Link operations: 0 success, 1 transport failure (ExchangeTcp also -1: no socket built).
    int OpenSerial(const QString &portName);
    int SetBaudCode(int baudCode);
    int Request(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t functionCode);
    int Transact();
    int ExchangeSerial();
    int ExchangeTcp();
    int ExchangeRadio();

    // Radio modem
    int SetModemFrequency(int hz);
    int SetRadioFrequency(int hundredKHz);
    int InitRadioModem();
    void ParseRadioReply();

    // ID probe and scan, clock, legacy frame
    int ProbeId(int slaveId, int baudCode);
    int ScanDevices();
    int SyncDeviceClock();
    int RequestLegacy(std::uint8_t command, std::uint8_t subcommand);

    // Reply checks
    std::uint8_t CheckResponseCrc() const;
    static std::uint8_t CheckRadioFrameCrc(const std::uint8_t *bytes, int length);

    // Frame logs
    void LogTx();
    void LogRx();
    void LogRxText();
    void LogResponse();

    // A usable reply to the last request of this function code.
    bool ReplyOk(std::uint8_t functionCode) const {
        return ResponseValid == 1 && ResponseLength > 1 && ResponseBuffer[1] == functionCode;
    }
    // Register word i (0-based) of a read reply.
    std::uint16_t Word(int i) const {
        return static_cast<std::uint16_t>((ResponseBuffer[3 + 2 * i] << 8) | ResponseBuffer[4 + 2 * i]);
    }

    void setHost(LinkHost *host) { Host = host ? host : &NoHost; }
    LinkHost &host() const { return *Host; }

    Tcomm Port;
    std::array<std::uint8_t, ResponseBufferSize> ResponseBuffer{};
    std::uint8_t CurrentSlaveId = 0;
    PendingCommandRecord PendingCommand;
    IdTable FoundIds{};
    IdTable BaudCodeById{};
    IdTable DeviceTypeById{};
    std::uint8_t ResponseValid = 0;
    std::int32_t ScanLastId = 32;
    std::int32_t ScanFirstId = 0;
    std::int32_t TxCount = 0;
    std::int32_t FailureCount = 0;
    std::int32_t ErrorCount = 0;
    std::int32_t NoReplyCount = 0;
    std::int32_t NoConnectionCount = 0;
    HvnClient Client;
    std::int32_t TransportMode = TransportNone;
    QString PortName;
    std::int32_t RadioFallbackFrequency = 900000000;
    std::int32_t TxLength = 0;
    std::int32_t ResponseLength = 0;
    std::int32_t RadioFrequency = 900000000;
    std::int32_t ModemFrequency = 0;
    // Address of the Wi-Fi module (from the profile; no built-in address) and its port.
    QString TcpHost;
    QString TcpPort = QStringLiteral("5001");

private:
    void ClearReply();
    void Bookkeeping();
    LinkHost NoHost;
    LinkHost *Host = &NoHost;
};

} // namespace hvn
