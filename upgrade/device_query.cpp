/*
 * Asks each listed device, over the bootloader frames of a BootSession, for its boot mode and
 * identity, and stores the answers in the upgrade tool's per-device tables. Each BootQuery pairs a
 * command with the reply it expects and with the functions that store that reply or a
 * not-supported answer. ask builds the frame, runs the exchange, accepts a reply by the query's
 * rule and calls one of those functions. QueryBootModes makes two passes over the devices,
 * boot-mode queries first and Modbus register reads second; ReadDeviceInfo clears a device's
 * entries, then walks InfoQueries in order until one goes unanswered.
 */
#include "upgrade/device_query.h"

#include "link/byte_order.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "upgrade/boot_exchange.h"

#include <algorithm>
#include <optional>

namespace hvn {

namespace {

constexpr int BootModeTries = 2;
constexpr int InfoTries = 5;
constexpr int BadReplyWaitMs = 200;
constexpr std::uint16_t AppRunningRegister = 802;
// Stored as both halves of the hardware version when a device answers the hardware query as not
// supported; the software query stores 0 and 0 instead.
constexpr int UnsupportedHw = 120;
// Both text replies are 17 bytes long, but only this many data bytes are copied, and a
// not-supported answer fills as many with 'x'.
constexpr int SerialLength = 16;
constexpr int ModelLength = 10;

// Where one device's answers go.
struct DeviceSlot {
    upgradeTool &Tool;
    std::size_t Id;
    // The image's processor, as an index of the version tables.
    std::size_t Processor;
};

enum class ReplyRule {
    // The tries go on until the whole buffer is one reply from the device; only that reply is taken.
    WholeBuffer,
    // Whatever the tries ended with: a reply of the expected length and code at the first byte.
    AtStart,
};

struct BootQuery {
    BootCommand Command;
    std::uint8_t ReplyLength;
    std::uint8_t ReplyCode;
    int Tries;
    ReplyRule Rule;
    // The request carries the image's processor number and the reply's first data byte must echo it.
    bool ProcessorByte;
    void (*Store)(DeviceSlot &, const BootReply &);
    // What a "not supported" reply stores; none: such a reply is not taken.
    void (*StoreUnsupported)(DeviceSlot &);
};

void storeText(char *out, int length, const BootReply &r) {
    for (int k = 0; k < length; ++k)
        out[k] = static_cast<char>(r.Data[k]);
}

void fillText(char *out, int length) {
    std::fill(out, out + length, 'x');
}

// In the version replies Data[0] carries the echoed processor number, so the pair is built from
// Data[2] and then Data[1].
VersionPair versionOf(const BootReply &r) {
    return {r.Data[2], r.Data[1]};
}

// Under AtStart the exchange result is ignored, so a reply found at the start of the buffer is
// taken even after the tries ran out; no reply leaves BootVersions unchanged.
const BootQuery BootModeQuery{
    BootCommand::QueryBootMode,
    6,
    0x16,
    BootModeTries,
    ReplyRule::AtStart,
    false,
    [](DeviceSlot &d, const BootReply &r) { d.Tool.BootVersions[d.Id] = r.Data[0]; },
    nullptr};

// In the order they are asked; the first one not answered ends the device's listing.
const BootQuery InfoQueries[] = {
    {BootCommand::ReadProductId, 5, 0x00, InfoTries, ReplyRule::WholeBuffer, false,
     [](DeviceSlot &d, const BootReply &r) {
         d.Tool.ProductIds[d.Id] = static_cast<std::int32_t>(LittleEndian(r.Data));
         // Set on both a real reply and a not-supported one, so it marks that the device answered;
         // a not-supported device keeps product ID 0.
         d.Tool.ProductIdKnown[d.Id] = 1;
     },
     [](DeviceSlot &d) {
         d.Tool.ProductIds[d.Id] = 0;
         d.Tool.ProductIdKnown[d.Id] = 1;
     }},
    {BootCommand::ReadSerialNumber, 17, 0x01, InfoTries, ReplyRule::WholeBuffer, false,
     [](DeviceSlot &d, const BootReply &r) { storeText(d.Tool.SerialNumbers[d.Id].data(), SerialLength, r); },
     [](DeviceSlot &d) { fillText(d.Tool.SerialNumbers[d.Id].data(), SerialLength); }},
    {BootCommand::ReadModelName, 17, 0x02, InfoTries, ReplyRule::WholeBuffer, false,
     [](DeviceSlot &d, const BootReply &r) { storeText(d.Tool.ModelNames[d.Id].data(), ModelLength, r); },
     [](DeviceSlot &d) { fillText(d.Tool.ModelNames[d.Id].data(), ModelLength); }},
    {BootCommand::ReadHwVersion, 4, 0x03, InfoTries, ReplyRule::WholeBuffer, true,
     [](DeviceSlot &d, const BootReply &r) { d.Tool.HwVersions[d.Id][d.Processor] = versionOf(r); },
     [](DeviceSlot &d) {
         d.Tool.HwVersions[d.Id][d.Processor] = {UnsupportedHw, UnsupportedHw};
     }},
    {BootCommand::ReadSwVersion, 4, 0x04, InfoTries, ReplyRule::WholeBuffer, true,
     [](DeviceSlot &d, const BootReply &r) { d.Tool.SwVersions[d.Id][d.Processor] = versionOf(r); },
     [](DeviceSlot &d) {
         d.Tool.SwVersions[d.Id][d.Processor] = {0, 0};
     }},
};

bool listed(const upgradeTool &tool, int id) {
    // A slot counts only when it holds its own index; any other value, 0 included, leaves the
    // device out.
    return tool.DeviceIds[static_cast<std::size_t>(id)] == id;
}

// Asks one device and stores what a taken reply says. False when no reply was taken.
bool ask(BootSession &session, const BootQuery &q, DeviceSlot &device, std::uint8_t processor) {
    const int id = static_cast<int>(device.Id);
    std::vector<std::uint8_t> data;
    if (q.ProcessorByte)
        data.push_back(processor);
    session.Build(BootFrame::Make(static_cast<std::uint16_t>(id), q.Command, data));
    const bool exchanged = session.ExchangeBoot(q.Tries, BadReplyWaitMs) == 0;
    // AtStart parses the receive buffer whatever the exchange returned, and it has no
    // not-supported case.
    if (q.Rule == ReplyRule::AtStart) {
        const std::optional<BootReply> r =
            AcceptAtStart(session.Rx(), session.RxCount(), id, q.ReplyLength, q.ReplyCode);
        if (r)
            q.Store(device, *r);
        return r.has_value();
    }
    const std::optional<BootReply> r =
        exchanged ? AcceptWholeBuffer(session.Rx(), session.RxCount(), id) : std::nullopt;
    if (!r)
        return false;
    if (q.StoreUnsupported && IsUnsupportedReply(*r, q.Command)) {
        q.StoreUnsupported(device);
        return true;
    }
    // With ProcessorByte, Data[0] must equal the processor number that was sent; a reply for
    // another processor is refused.
    if (r->Length != q.ReplyLength || r->Code != q.ReplyCode || (q.ProcessorByte && r->Data[0] != processor))
        return false;
    q.Store(device, *r);
    return true;
}

// What an earlier listing read may belong to a device since exchanged.
void forget(upgradeTool &tool, std::size_t i) {
    tool.ProductIds[i] = 0;
    tool.ProductIdKnown[i] = 0;
    tool.SerialNumbers[i].fill(0);
    tool.ModelNames[i].fill(0);
    for (VersionPair &v : tool.HwVersions[i])
        v = {upgradeTool::UnknownVersion, 0};
    for (VersionPair &v : tool.SwVersions[i])
        v = {upgradeTool::UnknownVersion, 0};
}

} // namespace

int QueryBootModes(upgradeTool &tool, LineSink &log, double waitScale) {
    Modbus &bus = *tool.Link;
    BootSession session(tool, log, waitScale);
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        if (!listed(tool, id))
            continue;
        bus.SetBaudCode(tool.BaudCodes[static_cast<std::size_t>(id)]);
        DeviceSlot device{tool, static_cast<std::size_t>(id), 0};
        // The result is dropped: a device that does not answer keeps its earlier boot version, and
        // the pass goes on.
        ask(session, BootModeQuery, device, 0);
    }
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        if (!listed(tool, id))
            continue;
        const auto i = static_cast<std::size_t>(id);
        bus.SetBaudCode(tool.BaudCodes[i]);
        bus.CurrentSlaveId = static_cast<std::uint8_t>(id);
        // A transport failure ends the pass at once and leaves AppRunning of later devices
        // unchanged; a completed request without a valid read reply stores 0.
        if (bus.Request(AppRunningRegister, 1, ReadHoldingFn) != 0)
            return 1;
        tool.AppRunning[i] = bus.ReplyOk(ReadHoldingFn) ? 1 : 0;
    }
    return 0;
}

int ReadDeviceInfo(upgradeTool &tool, LineSink &log, double waitScale) {
    const int processor = tool.Meta.Processor;
    // Clamped only to index the version tables. The request carries the unclamped number truncated
    // to a byte, and the echo is compared with that value.
    const auto p = static_cast<std::size_t>(std::clamp(processor, 0, upgradeTool::ProcessorCount - 1));
    BootSession session(tool, log, waitScale);
    int result = 0;
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        if (!listed(tool, id))
            continue;
        DeviceSlot device{tool, static_cast<std::size_t>(id), p};
        forget(tool, device.Id);
        tool.Link->SetBaudCode(tool.BaudCodes[device.Id]);
        LogLine(log, QStringLiteral("ID%1: Getting Information").arg(id));
        // all_of stops at the first query whose reply is not taken, so the later fields stay as
        // forget set them.
        const bool answered =
            std::all_of(std::begin(InfoQueries), std::end(InfoQueries), [&](const BootQuery &q) {
                return ask(session, q, device, static_cast<std::uint8_t>(processor));
            });
        if (!answered) {
            result = 1;
            // The failure is remembered but the listing goes on; continue also skips the event
            // processing below.
            continue;
        }
        appClock().processEvents();
    }
    return result;
}

} // namespace hvn
