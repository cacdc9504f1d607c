// ID probe and scan.
#include "link/byte_order.h"
#include "link/crc16.h"
#include "link/modbus.h"
#include "platform/clock.h"

#include <algorithm>

namespace hvn {

namespace {

constexpr int FirstScanId = 1;
constexpr int LastScanId = 254;
constexpr std::uint16_t ProbeRegister = 40963;
constexpr int ProbeSettleMs = 50;
constexpr int ProbeAnswerMs = 200;

} // namespace

// On the serial line the probe is a fixed raw frame rather than a Modbus read; IDs below 0 or
// above 254, and transports other than serial and radio, count as not found.
int Modbus::ProbeId(int slaveId, int baudCode) {
    host().setStatusText(StatusId, QStringLiteral("ID: %1").arg(slaveId));
    if (slaveId < 0 || slaveId > LastScanId)
        return 1;
    if (TransportMode == TransportRadio)
        return ProbeIdByRadio(slaveId, baudCode);
    if (TransportMode != TransportSerial)
        return 1;

    std::uint8_t *f = Port.TxFrame.data();
    f[0] = static_cast<std::uint8_t>(slaveId);
    f[1] = 0x00;
    f[2] = 0xFF;
    f[3] = 0xFF;
    f[4] = 0x01;
    f[5] = 0x00;
    const std::uint16_t crc = Crc16Modbus(f, 6);
    f[6] = static_cast<std::uint8_t>(crc & 0xFF);
    f[7] = static_cast<std::uint8_t>(crc >> 8);
    TxLength = 8;

    PumpWait(ProbeSettleMs);
    // A late answer to the previous probe must not be read as this ID's.
    Port.PurgeInput();
    if (Port.WriteFrame(TxLength) != 0)
        return ProbeTransportFailure;
    ++TxCount;
    host().setStatusText(StatusTxCount, QString::number(TxCount));
    // A single read follows a fixed 200 ms wait: an answer still arriving then is judged on the
    // bytes so far and fails the length check.
    PumpWait(ProbeAnswerMs);
    if (Port.ReadNow() != 0)
        return ProbeTransportFailure;

    const std::uint8_t *r = Port.RxBuffer.data();
    // A found device answers with at least 10 bytes starting FF FF, repeats the probed ID in byte
    // 2 and has 05 00 in bytes 4 and 5; its type is read little-endian from byte 6.
    if (Port.RxCount < 10 || r[0] != 0xFF || r[1] != 0xFF || r[2] != slaveId || r[4] != 0x05 || r[5] != 0x00)
        return 1;
    FoundIds[slaveId] = slaveId;
    BaudCodeById[slaveId] = baudCode;
    DeviceTypeById[slaveId] = static_cast<std::int32_t>(LittleEndian(r + 6));
    return 0;
}

int Modbus::ProbeIdByRadio(int slaveId, int baudCode) {
    CurrentSlaveId = static_cast<std::uint8_t>(slaveId);
    if (Request(ProbeRegister, 1, 4) != 0)
        return ProbeTransportFailure;
    // The radio path records no device type, so after a scan clears the tables it stays 0; an
    // exception reply (function 0x84) counts as no answer.
    if (ResponseValid != 1 || ResponseBuffer[0] != slaveId || ResponseBuffer[1] != 4)
        return 1;
    FoundIds[slaveId] = slaveId;
    BaudCodeById[slaveId] = baudCode;
    return 0;
}

int Modbus::ScanDevices() {
    // A port lost mid-scan (an unplugged adapter) must not empty the tables it found before.
    const IdTable found = FoundIds, baudCodes = BaudCodeById, types = DeviceTypeById;
    ScanTransportFailed = false;
    FoundIds.fill(0);
    BaudCodeById.fill(0);
    DeviceTypeById.fill(0);
    // Outside 1..254 a probe would be a broadcast or miss the tables.
    const int first = std::max<int>(ScanFirstId, FirstScanId);
    const int last = std::min<int>(ScanLastId, LastScanId);
    auto probeAll = [&](int code) {
        for (int id = first; id <= last; ++id)
            if (ProbeId(id, code) == ProbeTransportFailure)
                return false;
        return true;
    };
    bool whole = true;
    if (TransportMode == TransportSerial) {
        // Each baud code from 1 to 3 scans the whole range; a device answering at several codes
        // keeps the last, so ID 5 answering at codes 1 and 3 is recorded with code 3.
        for (int code = 1; code <= 3 && whole; ++code) {
            SetBaudCode(code);
            whole = probeAll(code);
        }
    } else if (TransportMode == TransportRadio) {
        SetBaudCode(3);
        whole = probeAll(3);
    }
    if (!whole) {
        FoundIds = found;
        BaudCodeById = baudCodes;
        DeviceTypeById = types;
        ScanTransportFailed = true;
        Host->lineLost();
    }
    // Returns 1 whatever happened; the outcome lies in the tables and ScanTransportFailed.
    return 1;
}

} // namespace hvn
