#pragma once
// The one Modbus master: request framing, one transaction at a time over the serial line, TCP to the
// Wi-Fi module or the radio modem, link counters, link recovery and the stale-value marking.
#include "link/device_list.h"
#include "link/hvnclient.h"
#include "link/lateness_guard.h"
#include "link/link_host.h"
#include "link/link_transport.h"
#include "link/pending_command.h"
#include "link/tcomm.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace hvn {

enum TransportModes : std::int32_t {
    TransportNone = 0,
    TransportSerial = 1,
    TransportTcp = 2,
    TransportRadio = 3
};

class Modbus {
public:
    static constexpr int ResponseBufferSize = 8192;
    static constexpr int RadioFrameLength = 13;

    Modbus();
    explicit Modbus(std::shared_ptr<SerialBackend> serialBackend);
    Modbus(const Modbus &) = delete;
    Modbus &operator=(const Modbus &) = delete;

    // Link operations: 0 success, 1 transport failure.
    int OpenSerial(const QString &portName);
    int SetBaudCode(int baudCode);
    int Request(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t functionCode);
    // The request in TxFrame on the transport of TransportMode, with its recovery and bookkeeping.
    int Transact();

    // Radio modem
    int SetModemFrequency(int hz);
    int SetRadioFrequency(int hundredKHz);
    int InitRadioModem();
    void ParseRadioReply();

    // ID probe and scan, clock, legacy frame
    // 0 found, 1 no device answered, ProbeTransportFailure when the port failed.
    int ProbeId(int slaveId, int baudCode);
    static constexpr int ProbeTransportFailure = 2;
    // Fills the scan tables; when the port fails it ends at once, puts the tables back as they were and
    // sets ScanTransportFailed.
    int ScanDevices();
    bool ScanTransportFailed = false;
    int SyncDeviceClock();
    int RequestLegacy(std::uint8_t command, std::uint8_t subcommand);
    // SyncDeviceClock's results: done only when every write was echoed.
    enum ClockSyncResult { ClockSyncDone = 0, ClockSyncTransportFailure = 1, ClockSyncNotEchoed = 2 };
    // Legacy STX/ETX replies: the full length once byte 3 has come (0 while unknown), and their check.
    static int LegacyReplyLength(const std::uint8_t *bytes, int available);
    static std::uint8_t CheckLegacyReply(const std::uint8_t *bytes, int length);
    // True while the frame in TxFrame is a legacy request.
    bool LegacyRequestSent() const;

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
    // The last request was answered with an exception reply (a usable reply that holds no values).
    bool ExceptionReplied(std::uint8_t functionCode) const;
    // The last transaction's reply passed its checks and answers the request (an exception reply too).
    bool ReplyUsable() const;
    // "<port>: <the system's reason>" after a transport failure, for a message.
    QString LinkFailureText() const;
    // The last read took a reply while an earlier one of its device could still come, and a frame of that
    // device heard after it showed the reply was that earlier one: the read counts as one without a reply.
    // A caller with tries sends it again without counting a try.
    bool DroppedByConfirmation = false;
    // Request, sent again while its reply is dropped by its confirmation.
    int RequestOwn(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t functionCode);
    // A new connection: the run of unusable replies of the last one is forgotten; what the lateness guard
    // knows of the last one's serial line is kept for the next connection on that line.
    void NewConnection();
    // The last register write (function 6) was answered by its echo.
    bool WriteEchoed() const {
        return ReplyOk(6) && ResponseLength == 8 && ResponseBuffer[2] == Port.TxFrame[2] &&
               ResponseBuffer[3] == Port.TxFrame[3] && ResponseBuffer[4] == Port.TxFrame[4] &&
               ResponseBuffer[5] == Port.TxFrame[5];
    }
    // Register word i (0-based) of a read reply.
    std::uint16_t Word(int i) const {
        return static_cast<std::uint16_t>((ResponseBuffer[3 + 2 * i] << 8) | ResponseBuffer[4 + 2 * i]);
    }

    // Queues the command in place of whatever the slot held, with the words it carries; bound to the host's
    // command target when it is for the selected device; caption: the button that queued it.
    void PostCommand(int command, CommandWords words, const QString &caption = QString());
    void PostCommand(int command, const QString &caption = QString()) { PostCommand(command, {}, caption); }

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
    // Transactions in a row without a usable reply (none, or one that failed its checks); the tenth marks
    // every value stale, the next usable reply after that lifts the marking.
    std::int32_t StaleCount = 0;
    std::int32_t NoReplyCount = 0;
    std::int32_t NoConnectionCount = 0;
    // The last transaction's request could not be sent on a connection built for it (TCP: the module
    // refused it or is gone). The poll loop goes on through it; a procedure that must not go on without
    // the module takes it as a transport failure.
    bool ModuleUnreachable = false;
    // Replies that came after their transaction had ended, dropped undecoded (serial line and radio).
    std::int32_t LateReplyCount = 0;
    // Exception replies since the connection was opened (status panel StatusExceptions).
    std::int32_t ExceptionCount = 0;
    static constexpr int StatusExceptions = 11;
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
    // 1 keeps every wait of a transaction at its full length; 0 drops them (benchmarks only).
    int WaitScale = 1;

    // Auto ID: raw frames on the serial line that reach devices before they have distinct slave IDs
    // (link/autoid.cpp). Slot i belongs to row i + 1 of the Auto ID page.
    static constexpr int AutoIdSlots = 32;
    static constexpr int AutoIdSerialLength = 16;
    int ClearAutoIdTables();
    int SendAutoIdBroadcast();
    int CollectAutoIdReplies();
    int AssignAutoIds();
    std::array<std::array<std::uint8_t, AutoIdSerialLength + 1>, AutoIdSlots> AutoIdSerials{};
    std::array<std::int32_t, AutoIdSlots> AutoIdNewIds{};
    std::array<std::uint8_t, AutoIdSlots> AutoIdDone{};
    std::int32_t AutoIdCount = 0;

    // Gain calibration of the DC inputs: per slave ID and input, the typed low values and the readings
    // taken there. A device without an entry computes from zero.
    struct GainCalibrationRecord {
        std::int32_t TypedLowVdc = 0;
        std::int32_t TypedLowIdc = 0;
        std::int32_t TypedLowPdc = 0;
        std::int32_t AdcLowVdc = 0;
        std::int32_t AdcLowIdc = 0;
        std::int32_t AdcLowPdc = 0;
    };
    std::map<std::uint8_t, std::array<GainCalibrationRecord, 6>> GainCalibrationTable;
    std::int32_t GainChannel = 0;

private:
    friend class SerialTransport;
    friend class TcpTransport;
    friend class RadioTransport;

    // The transport of TransportMode; none while no transport is chosen.
    LinkTransport *transport() const;
    int Exchange(LinkTransport &transport);
    int OpenPort();
    void ClearReply();
    // The received bytes become the response, judged by the last request; with addressed, bytes from
    // another device are none.
    void TakeReply(const std::uint8_t *bytes, int count, bool addressed);
    void Bookkeeping();
    void PumpWait(int ms);
    void BlockWait(int ms);
    void BuildRequest(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t functionCode);
    void AppendCrc();
    void ShowTxCount();
    int ExpectedReplyLength() const;
    int ReplyLength(const std::uint8_t *bytes, int count, bool addressed) const;
    bool ReplyShapeOk() const;
    void ShowCounters();
    void ShowException();
    void SendModemCommand(const char *command);
    bool ReplyFromAddressedSlave() const;
    int ProbeIdByRadio(int slaveId, int baudCode);
    // Before a request: drops what came since the last wait and listens out the misses of the devices owed
    // a listen. learn: late bytes teach the lateness guard (the serial line; the radio modem reports no
    // timing).
    int SettleLine(int guardMs, const std::vector<std::uint8_t> &owed, bool learn);
    // Reads and drops what comes until quietUntil (which onBurst may move on) and then until the line has
    // been quiet guardMs; without listen, only while bytes come. onBurst gets each burst's first byte and
    // when it came; onBytes, when given, every byte and when it came.
    using HeardByte = std::function<void(std::uint8_t, qint64)>;
    int ListenUntil(qint64 &quietUntil, int guardMs, bool listen,
                    const std::function<void(qint64, std::uint8_t)> &onBurst, const HeardByte &onBytes = {});
    // Bytes whose first came at this time are taken for id's late reply: one of its replies due is no
    // longer due when they begin with its address, and heard within its last miss's listen they teach its
    // lateness; true when they show it later than seen before.
    bool HeardReplyOf(std::uint8_t id, qint64 firstByteMs);
    // A late reply of id began at this time: within its last miss's listen it teaches id's lateness, timed
    // from that missed request; true when that is later than seen before.
    bool LearnLateness(std::uint8_t id, qint64 firstByteMs);
    // A write's echo repeats the write; any other usable reply answers the request it came in.
    bool ReplyEchoesRequest() const;
    int DropEarlierBytes();
    // The guard's state becomes that of the line opened; a reopen of the same line keeps it.
    void TakeLine(const QString &portName);
    void KeepLine();
    LinkHost NoHost;
    LinkHost *Host = &NoHost;
    // The last serial or radio transaction ended without a complete reply: bytes of one may still be on
    // their way, and are dropped before the next request.
    bool LineUnsettled = false;
    std::uint8_t AddressedSlave() const;
    // What the lateness guard knows of the serial line in use, and of the lines used before.
    LineLateness Line;
    LineLatenessMemory KnownLines;
    QString LineName;
    QString LineFile;
    bool LineTaken = false;
    // The miss that left the line unsettled came on an earlier connection: the next request waits it out
    // whatever device it addresses.
    bool ListenBeforeFirstRequest = false;
    // Indexed by TransportMode.
    std::array<std::unique_ptr<LinkTransport>, 4> Transports;
};

} // namespace hvn
