/*
 * Simulates device bootloaders on a SimChain. addBootloaders copies each device's BootSettings
 * into a Bootloaders::Device and registers a frame kind whose matcher takes CRC-valid boot frames
 * only for addresses some device hears. answer passes each frame to every device under the mutex:
 * it refreshes the ID and clock, lets a finished internal process restart, then calls hear. hear
 * screens by address, baud and boot state, then hands over to respond for commands or block for
 * program blocks. Fault counts in BootFaults are spent through takeOne, and replies are framed by
 * frameOf with a Modbus CRC.
 */
#include "sim/bootloader.h"

#include "link/crc16.h"
#include "link/device_words.h"
#include "sim/faults.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

namespace hvn::sim {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Read little-endian from the first two bytes of a master frame; every device hears it, subject to
// hear's rules.
constexpr int Broadcast = 0xE000;
// Baud code at which the enter commands are also heard, besides the device's own rate.
constexpr int Code9600 = 1;
constexpr std::uint8_t EnterBoot1 = 0x05;
constexpr std::uint8_t EnterBoot2 = 0x06;
constexpr std::uint8_t Program10 = 0x10;
constexpr std::uint8_t SelectProcessor = 0x11;
constexpr std::uint8_t SelectBank = 0x12;
constexpr std::uint8_t BankClose = 0x13;
constexpr std::uint8_t Done = 0x14;
constexpr std::uint8_t QueryBootMode = 0x16;
constexpr std::uint8_t Program20 = 0x20;
// Shares 0x90 with RetryCode; bootFrameLength allows one extra byte for a progress read with
// length byte 1.
constexpr std::uint8_t ReadProgress = 0x90;
constexpr std::uint8_t RetryCode = 0x90;
constexpr std::uint8_t BlockAck = 0xA0;
constexpr int FullProgress = 100;
constexpr std::size_t BinRowBytes = 512;
constexpr std::size_t SmallestFfSpan = 128;
constexpr std::uint8_t BankNumber = 1;
// Past the end of any image a bank can hold.
constexpr std::uint32_t BeyondAnyImage = 0xFFFFFF00u;
// flash() gives an empty image when the blocks span more than this.
constexpr std::size_t MaxFlashBytes = 16 * 1024 * 1024;
const Bytes StrayBytes = {0x00, 0xFF, 0x55};

// Little-endian: 0x08001000 goes out as 00 10 00 08; get32 reads it back the same way.
void put32(Bytes &out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t get32(const std::uint8_t *p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Cut to 16 bytes, then padded with zero bytes.
Bytes text16(const std::string &s) {
    Bytes b(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(s.size(), 16)));
    b.resize(16, 0);
    return b;
}

// Spends one strike of a fault count: a count of 3 strikes the next three calls, and 0 or less
// never strikes.
bool takeOne(int &count) {
    if (count <= 0)
        return false;
    --count;
    return true;
}

// [FF][FF][id low][id high][L][code][data][CRC]
Bytes frameOf(int id, std::uint8_t code, const Bytes &data, bool idTwice = false) {
    // The head goes in front of a copy of the data: GCC 12 at -O3 wrongly reports a range insert after a
    // six-byte list as a write out of bounds.
    Bytes r = data;
    // With idTwice the low ID byte is written twice; the length byte counts the code plus data. ID
    // 0x0102 with three data bytes gives FF FF 02 01 04 code.
    const std::uint8_t head[] = {0xFF,
                                 0xFF,
                                 static_cast<std::uint8_t>(id & 0xFF),
                                 static_cast<std::uint8_t>(idTwice ? id & 0xFF : id >> 8),
                                 static_cast<std::uint8_t>(data.size() + 1),
                                 code};
    r.insert(r.begin(), std::begin(head), std::end(head));
    appendCrc(r);
    return r;
}

} // namespace

// Bootloader state of one device, kept between frames; Bootloaders' public methods reach it under
// their mutex.
struct Bootloaders::Device {
    // A copy of the settings: fault counts run down here, and Sw takes SwAfter at restart.
    BootSettings S;
    // Refreshed from the chain's device before each frame.
    int Id = 0;
    // Baud code the application uses; restart gives it back to the chain device.
    int AppBaud = 3;
    bool InBoot = false;
    // Set by a valid EnterBoot1; EnterBoot2 needs it unless the device is already in its
    // bootloader.
    bool Armed = false;
    bool BankOpen = false;
    // Set by SilentFromBlock; from then on every frame goes unanswered.
    bool Dead = false;
    // Start address from the bank select; flash offsets are measured from it.
    std::uint32_t BankStart = 0;
    // Keyed and ordered by address; a resent block replaces the earlier bytes.
    std::map<std::uint32_t, Bytes> Blocks;
    // Addresses of lost blocks not yet stored; the lowest is asked for again.
    std::set<std::uint32_t> Missing;
    std::optional<std::uint32_t> LostAddress;
    int LoseLeft = 0;
    // Blocks heard since the bank select, counted from 1; the fault positions compare with it.
    int Heard = 0;
    std::int64_t LastStoredMs = 0;
    bool Stored = false;
    std::uint8_t BlockCommand = 0; // how the blocks came: Program10 or Program20
    bool ChecksumTrue = false;     // the last bank close reported the flash's own checksum
    bool Processing = false;       // the internal process after Done runs
    int Progress = 0;
    int Readiness = 0; // progress reported after a bank select
    // Set by answer before each frame.
    std::int64_t NowMs = 0;
    std::int64_t ProgressFromMs = 0; // when the internal process or the readiness began
    bool OverTcp = false;
    bool DropNext = false; // TCP: the connection closes instead of this answer

    // Lays the blocks out from BankStart on an 0xFF background, so gaps stay 0xFF. With BankStart
    // 0x1000 and 4-byte blocks at 0x1000 and 0x1010, the image is 20 bytes, with 0xFF at offsets 4
    // to 15.
    Bytes flash() const {
        if (Blocks.empty())
            return {};
        const auto &last = *Blocks.rbegin();
        const std::size_t end = last.first - BankStart + last.second.size();
        // A block below BankStart makes the subtraction above wrap; both that case and an image
        // over 16 MiB give an empty image.
        if (Blocks.begin()->first < BankStart || end > MaxFlashBytes)
            return {};
        Bytes out(end, 0xFF);
        for (const auto &[address, data] : Blocks)
            std::copy(data.begin(), data.end(), out.begin() + (address - BankStart));
        return out;
    }

    // Modbus CRC over the blocks' bytes joined in address order, without the 0xFF gaps flash()
    // would fill in. In mode 0x20 an unnumbered first block is skipped; BIN images use the
    // row-chained form instead.
    std::uint16_t checksum() const {
        if (S.Bin)
            return rowChainedChecksum();
        Bytes all;
        for (auto it = Blocks.begin(); it != Blocks.end(); ++it) {
            if (it == Blocks.begin() && BlockCommand == Program20 && unnumbered(it->first, it->second.size()))
                continue;
            all.insert(all.end(), it->second.begin(), it->second.end());
        }
        return Crc16Modbus(all.data(), static_cast<int>(all.size()));
    }

    // Each 512-byte row of the flash continues from the CRC of the rows before it.
    std::uint16_t rowChainedChecksum() const {
        const Bytes bytes = flash();
        std::uint16_t crc = 0xFFFF;
        // Each row is seeded with the CRC so far: 1300 bytes run as rows of 512, 512 and 276.
        for (std::size_t at = 0; at < bytes.size(); at += BinRowBytes) {
            const std::size_t n = std::min(BinRowBytes, bytes.size() - at);
            crc = Crc16ModbusFromSeed(bytes.data() + at, static_cast<std::uint16_t>(n), crc);
        }
        return crc;
    }

    // The program leaves a first row out of mode 0x20's checksum when it is all 0xFF over its span.
    bool unnumbered(std::uint32_t address, std::size_t blockSize) const {
        // With EraseSize 0 and a 256-byte block the span is 256; with EraseSize 1024 it is 1024
        // and reaches into the following blocks.
        const std::size_t span =
            std::max({static_cast<std::size_t>(std::max(S.EraseSize, 0)), SmallestFfSpan, blockSize});
        const Bytes bytes = flash();
        const std::size_t from = address - BankStart;
        // Bytes past the end of the image are not checked, so a short image can still count as all
        // 0xFF.
        for (std::size_t i = from; i < std::min(bytes.size(), from + span); ++i)
            if (bytes[i] != 0xFF)
                return false;
        return true;
    }

    // Rewrites the whole file each time; an empty image leaves an empty file.
    void saveFlash() const {
        if (S.FlashFile.empty())
            return;
        const Bytes bytes = flash();
        std::ofstream out(S.FlashFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A reply once entered may be spoilt by the switches.
    Answer reply(int id, std::uint8_t code, const Bytes &data) {
        Answer a;
        a.SlaveId = id;
        a.Kind = Framing::Boot;
        a.Bytes = frameOf(id, code, data, OverTcp && S.ReplyIdTwice);
        // Replies from the application are never spoilt.
        if (!InBoot)
            return a;
        if (takeOne(S.Faults.BadCrc))
            a.Bytes[a.Bytes.size() - 2] ^= 0xFF;
        if (takeOne(S.Faults.StrayBytes)) {
            a.Bytes.insert(a.Bytes.begin(), StrayBytes.begin(), StrayBytes.end());
            // With stray bytes in front, the answer is marked Framing::Other instead of Boot.
            a.Kind = Framing::Other;
        }
        return a;
    }

    // Over TCP a frame names the device in both address bytes (the product-ID read: ID, then 0).
    static int tcpAddress(int address) {
        // 0x0005 and 0x0505 both give 5; 0x0305 gives -1, which matches no device.
        const int low = address & 0xFF;
        const int high = address >> 8;
        return high == 0 || high == low ? low : -1;
    }

    std::optional<Answer> hear(SimDevice &d, int address, const Bytes &q, int baud, std::int64_t now,
                               Channel channel) {
        // Recorded per frame, so ReplyIdTwice applies only to answers over TCP.
        OverTcp = channel == Channel::Tcp;
        if (OverTcp)
            return hearTcp(d, tcpAddress(address), q, now);
        const std::uint8_t command = q[5];
        // The bytes between the command and the two CRC bytes.
        const Bytes payload(q.begin() + 6, q.end() - 2);
        if (Dead || (address != Broadcast && address != d.Id))
            return std::nullopt;
        if (InBoot) {
            // A device left in its bootloader takes the enter commands again, at 9600 baud too.
            const bool enter = command == EnterBoot1 || command == EnterBoot2;
            // In the bootloader only its own baud code counts, except for enter commands addressed
            // to this device at 9600 baud.
            if (baud != S.BaudCode && !(enter && baud == Code9600 && address != Broadcast))
                return std::nullopt;
            // On the serial line blocks are taken only as broadcasts; an addressed block is
            // ignored.
            if (command == Program10 || command == Program20)
                return address == Broadcast ? block(d, command, payload, now) : std::nullopt;
            // A broadcast in the bootloader is answered only for codes 0x11 to 0x14.
            if (address == Broadcast && (command < SelectProcessor || command > Done))
                return std::nullopt;
            return respond(d, command, payload);
        }
        // The application hears its own ID at its own rate; the enter commands also at 9600 baud.
        const bool enter = command == EnterBoot1 || command == EnterBoot2;
        const bool ownRate = baud == AppBaud;
        // The application never answers a broadcast.
        if (address == Broadcast || (!ownRate && !(enter && baud == Code9600)))
            return std::nullopt;
        if (command == EnterBoot1 && ownRate && S.Faults.IgnoreEnterAtOwnRate)
            return std::nullopt;
        // The application answers codes below 0x10 and QueryBootMode; all other codes, the
        // progress read included, go unanswered.
        if (command >= Program10 && command != QueryBootMode)
            return std::nullopt;
        return respond(d, command, payload);
    }

    // Over TCP there is no baud or broadcast check: the address must resolve to the device's own
    // ID.
    std::optional<Answer> hearTcp(SimDevice &d, int id, const Bytes &q, std::int64_t now) {
        const std::uint8_t command = q[5];
        const Bytes payload(q.begin() + 6, q.end() - 2);
        if (Dead || id != d.Id)
            return std::nullopt;
        if (!InBoot && (command >= Program10 && command != QueryBootMode))
            return std::nullopt;
        // Mode 0x10 blocks are never taken over TCP.
        if (command == Program10)
            return std::nullopt;
        if (command != Program20)
            return respond(d, command, payload);
        // Silent is applied here for blocks because block() does not pass through respond.
        if (takeOne(S.Faults.Silent[command]))
            return std::nullopt;
        const int heard = Heard + 1;
        // A retry request goes back in place of the acknowledgement; a block not heard gets neither.
        std::optional<Answer> retry = block(d, command, payload, now);
        // A block that is stored and one not heard both return no answer from block(); Heard left
        // unchanged tells the second case, which gets no acknowledgement.
        if (retry || Dead || Heard != heard)
            return retry;
        std::uint32_t address = get32(payload.data());
        // WrongAck acknowledges the address one past the block's own.
        if (takeOne(S.Faults.WrongAck))
            address += 1;
        Bytes ack;
        put32(ack, address);
        Answer a = reply(d.Id, BlockAck, ack);
        // Set when this is the DropAfterBlock-th block heard; answer then queues a DropConnection
        // fault for the device.
        DropNext = Heard == S.Faults.DropAfterBlock;
        return a;
    }

    // Silent strikes first; while the internal process runs only progress reads are answered;
    // unsupported codes come back as 0x80 | code with no data.
    std::optional<Answer> respond(SimDevice &d, std::uint8_t command, const Bytes &payload) {
        if (takeOne(S.Faults.Silent[command]))
            return std::nullopt;
        if (Processing && command != ReadProgress)
            return std::nullopt;
        if (S.Unsupported.count(command))
            return reply(d.Id, static_cast<std::uint8_t>(0x80 | command), {});
        switch (command) {
        case 0x00: {
            Bytes b;
            // Four bytes, low first, defaulting to the chain device's type.
            put32(b, S.ProductId.value_or(d.DeviceType));
            return reply(d.Id, command, b);
        }
        case 0x01:
            return reply(d.Id, command, text16(d.Serial));
        case 0x02:
            return reply(d.Id, command, text16(S.Model));
        case 0x03:
        case 0x04:
            return versionReply(d, command, payload);
        case EnterBoot1:
            return enterFirst(d, payload);
        case EnterBoot2:
            return enterSecond(d, payload);
        case SelectProcessor:
            // Echoes the one processor byte; any other payload size gets no reply.
            return payload.size() == 1 ? std::optional<Answer>(reply(d.Id, command, {payload[0]}))
                                       : std::nullopt;
        case SelectBank:
            return selectBank(d, payload);
        case BankClose:
            return bankClose(d);
        case Done:
            return done(d);
        case QueryBootMode:
            // The bootloader version followed by four zero bytes.
            return reply(d.Id, command, {static_cast<std::uint8_t>(S.Version), 0, 0, 0, 0});
        case ReadProgress:
            return progress(d);
        default:
            // Unknown codes get the same reply as unsupported ones.
            return reply(d.Id, static_cast<std::uint8_t>(0x80 | command), {});
        }
    }

    std::optional<Answer> versionReply(SimDevice &d, std::uint8_t command, const Bytes &payload) {
        if (payload.size() != 1)
            return std::nullopt;
        const auto &table = command == 0x03 ? S.Hw : S.Sw;
        const auto it = table.find(payload[0]);
        // A processor missing from the table reports version 0.0; the reply is processor, minor,
        // major.
        const BootVersion v = it == table.end() ? BootVersion{} : it->second;
        return reply(d.Id, command, {payload[0], v.Minor, v.Major});
    }

    std::optional<Answer> enterFirst(SimDevice &d, const Bytes &payload) {
        // The payload must equal EnterBoot1Guard exactly, in length and bytes.
        if (!std::equal(payload.begin(), payload.end(), EnterBoot1Guard.begin(), EnterBoot1Guard.end()))
            return std::nullopt;
        Armed = true;
        return reply(d.Id, EnterBoot1, {});
    }

    std::optional<Answer> enterSecond(SimDevice &d, const Bytes &payload) {
        if (!std::equal(payload.begin(), payload.end(), EnterBoot2Guard.begin(), EnterBoot2Guard.end()) ||
            !(Armed || InBoot))
            return std::nullopt;
        // The reply is built before enterBoot, so from the application it goes out unspoilt by the
        // bootloader's faults.
        Answer a = reply(d.Id, EnterBoot2, {});
        enterBoot(d);
        return a;
    }

    void enterBoot(SimDevice &d) {
        InBoot = true;
        Armed = false;
        d.BaudCode = -1; // no Modbus replies at any rate while the bootloader runs
    }

    // Payload byte 0 is not read; bytes 1 to 4 give the bank start. The open image, lost blocks,
    // counters and readiness all start afresh.
    std::optional<Answer> selectBank(SimDevice &d, const Bytes &payload) {
        if (payload.size() != 5)
            return std::nullopt;
        BankStart = get32(payload.data() + 1);
        BankOpen = true;
        Blocks.clear(); // erased: every byte 0xFF
        Missing.clear();
        LostAddress.reset();
        Heard = 0;
        Stored = false;
        BlockCommand = 0;
        ChecksumTrue = false;
        Readiness = 0;
        // Readiness progress counts from the bank select.
        ProgressFromMs = NowMs;
        saveFlash();
        Bytes b{BankNumber};
        put32(b, BankStart);
        return reply(d.Id, SelectBank, b);
    }

    std::optional<Answer> bankClose(SimDevice &d) {
        std::uint16_t crc = checksum();
        // With no bank open, or when WrongChecksum strikes, the CRC is inverted: 0x1234 is
        // reported as 0xEDCB.
        ChecksumTrue = BankOpen && !takeOne(S.Faults.WrongChecksum);
        if (!ChecksumTrue)
            crc = static_cast<std::uint16_t>(crc ^ 0xFFFF);
        saveFlash();
        return reply(d.Id, BankClose,
                     {0x00, static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)});
    }

    std::optional<Answer> done(SimDevice &d) {
        // The reply is built before Processing is set, so respond's block on non-progress commands
        // does not apply to it.
        Answer a = reply(d.Id, Done, {BankNumber});
        saveFlash();
        BankOpen = false;
        // From version 3 on the device runs an internal process first and restarts when it is through.
        if (S.Version > 2) {
            Processing = true;
            Progress = 0;
            ProgressFromMs = NowMs;
            return a;
        }
        restart(d);
        return a;
    }

    // Software versions change only when the last bank close reported the true checksum and
    // OldVersionAfter is off.
    void restart(SimDevice &d) {
        InBoot = false;
        Processing = false;
        d.BaudCode = AppBaud;
        if (ChecksumTrue && !S.Faults.OldVersionAfter)
            for (const auto &[processor, version] : S.SwAfter)
                S.Sw[processor] = version;
    }

    int progressLimit() const {
        // ProgressStuck caps only the internal process after Done, never the readiness after a
        // bank select.
        return Processing && S.Faults.ProgressStuck > 0 ? S.Faults.ProgressStuck : FullProgress;
    }

    // With ProgressMs the process runs by itself, one step per period; without it each query is a step.
    std::int64_t timedSteps() const {
        // With step 25 and period 3000 ms, 7000 ms after the start gives (2 + 1) * 25 = 75. It is
        // only called with ProgressMs above zero.
        return ((NowMs - ProgressFromMs) / S.ProgressMs + 1) * std::max(1, S.ProgressStep);
    }
    int timedProgress() const {
        return static_cast<int>(std::min<std::int64_t>(progressLimit(), timedSteps()));
    }

    // Called with every frame on the line: a device whose internal process has shown 100 for a period
    // restarts.
    void advance(SimDevice &d) {
        // The restart comes one period after 100 is reached: with step 25 and 3000 ms, 100 shows
        // from 9000 ms and the restart comes at 12000 ms, when 5 * 25 = 125. A stuck process never
        // restarts.
        if (Processing && S.ProgressMs > 0 && progressLimit() == FullProgress &&
            timedSteps() >= FullProgress + std::max(1, S.ProgressStep))
            restart(d);
    }

    // [FF][FF][id][0][01][90][progress][CRC]: one data byte behind a length byte of 1.
    std::optional<Answer> progress(SimDevice &d) {
        // The internal process comes first, then readiness after a bank select; with neither, the
        // "not supported" form goes back.
        int *value = Processing ? &Progress : BankOpen ? &Readiness : nullptr;
        if (!value)
            return reply(d.Id, static_cast<std::uint8_t>(0x80 | ReadProgress), {});
        *value = S.ProgressMs > 0 ? timedProgress()
                                  : std::min(progressLimit(), *value + std::max(1, S.ProgressStep));
        Answer a = reply(d.Id, ReadProgress, {static_cast<std::uint8_t>(*value)});
        // The CRC is dropped and the length byte set to 1, then the CRC is appended anew over the
        // changed frame.
        a.Bytes.erase(a.Bytes.end() - 2, a.Bytes.end());
        a.Bytes[4] = 1;
        appendCrc(a.Bytes);
        // Untimed, the device restarts on the query that reports 100.
        if (Processing && S.ProgressMs == 0 && *value >= FullProgress)
            restart(d);
        return a;
    }

    std::optional<Answer> block(SimDevice &d, std::uint8_t command, const Bytes &payload, std::int64_t now) {
        // Mode 0x10 blocks carry a 4-byte address head; mode 0x20 blocks carry 8 bytes, of which
        // only the first four, the address, are read. A shorter payload is ignored without being
        // counted.
        const std::size_t head = command == Program10 ? 4 : 8;
        if (!BankOpen || payload.size() < head)
            return std::nullopt;
        ++Heard;
        BlockCommand = command;
        if (S.Faults.SilentFromBlock > 0 && Heard >= S.Faults.SilentFromBlock) {
            Dead = true;
            return std::nullopt;
        }
        const std::uint32_t address = get32(payload.data());
        // The k-th block picks the address to lose; that address is then lost LoseBlockTimes
        // times, resends included.
        if (Heard == S.Faults.LoseBlock) {
            LostAddress = address;
            LoseLeft = S.Faults.LoseBlockTimes;
        }
        // A block also counts as lost when it comes within ProgramMs of the last stored one: with
        // ProgramMs 50, a block at 1030 after one stored at 1000 is lost.
        const bool lost = (LostAddress == address && takeOne(LoseLeft)) ||
                          (S.ProgramMs > 0 && Stored && now - LastStoredMs < S.ProgramMs);
        if (lost) {
            Missing.insert(address);
        } else {
            Blocks[address] = Bytes(payload.begin() + static_cast<std::ptrdiff_t>(head), payload.end());
            Missing.erase(address);
            LastStoredMs = now;
            Stored = true;
        }
        Bytes request;
        if (Heard == S.Faults.RetryBeyond)
            put32(request, BeyondAnyImage);
        else if (!lost && !Missing.empty() && address > *Missing.begin())
            put32(request, *Missing.begin()); // a block past the gap: the master has gone on without it
        // Without a retry request no answer goes out, so on the serial line a stored block gets no
        // reply.
        if (request.empty())
            return std::nullopt;
        return reply(d.Id, RetryCode, request);
    }
};

namespace {

// [address low][address high][FF][FF][L][command ...][CRC], the progress read's one extra byte included.
int bootFrameLength(const std::uint8_t *buf, std::size_t n) {
    // Bytes are checked as they arrive; a length byte of 0 is rejected.
    if ((n >= 3 && buf[2] != 0xFF) || (n >= 4 && buf[3] != 0xFF) || (n >= 5 && buf[4] == 0))
        return -1;
    if (n < 6)
        return 0;
    // Two address bytes, FF FF, the length byte, L bytes of code and data, and two CRC bytes: L =
    // 3 gives 10 bytes, and a progress read with L = 1 and code 0x90 gives 9.
    const std::size_t length = std::size_t{buf[4]} + 7 + (buf[4] == 1 && buf[5] == 0x90 ? 1 : 0);
    if (n < length)
        return 0;
    const std::uint16_t crc = Crc16Modbus(buf, static_cast<int>(length - 2));
    return buf[length - 2] == (crc & 0xFF) && buf[length - 1] == (crc >> 8) ? static_cast<int>(length) : -1;
}

} // namespace

// Linear search by current ID; callers hold the mutex.
std::shared_ptr<Bootloaders::Device> Bootloaders::byId(int id) const {
    for (const auto &entry : Devices)
        if (entry.second->Id == id)
            return entry.second;
    return nullptr;
}

std::vector<std::uint8_t> Bootloaders::flash(int id) const {
    std::lock_guard<std::mutex> lock(Mutex);
    const auto d = byId(id);
    return d ? d->flash() : std::vector<std::uint8_t>{};
}

bool Bootloaders::inBootloader(int id) const {
    std::lock_guard<std::mutex> lock(Mutex);
    const auto d = byId(id);
    return d && d->InBoot;
}

int Bootloaders::blocksHeard(int id) const {
    std::lock_guard<std::mutex> lock(Mutex);
    const auto d = byId(id);
    return d ? d->Heard : 0;
}

void Bootloaders::setClock(std::function<std::int64_t()> now) {
    std::lock_guard<std::mutex> lock(Mutex);
    Now = std::move(now);
}

bool Bootloaders::hears(int address) const {
    std::lock_guard<std::mutex> lock(Mutex);
    const int low = address & 0xFF;
    const bool idTwice = (address >> 8) == low;
    // Matches the broadcast, a device ID, or an ID written in both bytes, such as 0x0707 for
    // device 7, and only when some device has a bootloader.
    return !Devices.empty() && (address == Broadcast || byId(address) || (idTwice && byId(low)));
}

std::vector<Answer> Bootloaders::answer(SimChain &chain, Channel channel,
                                        const std::vector<std::uint8_t> &frame, int baud) {
    std::lock_guard<std::mutex> lock(Mutex);
    const int address = frame[0] | frame[1] << 8;
    // A clock given through setClock takes the place of the chain's.
    const std::int64_t now = Now ? Now() : chain.nowMs();
    std::vector<Answer> out;
    for (auto &entry : Devices) {
        auto &device = entry.second;
        chain.withDevice(entry.first, [&](SimDevice &d) {
            // The chain device's ID can change, for instance through an Auto ID assignment, so it
            // is copied before each frame.
            device->Id = d.Id;
            device->NowMs = now;
            // advance runs before hear, so a device whose process is through restarts first and
            // hears this frame as its application.
            device->advance(d);
            std::optional<Answer> a = device->hear(d, address, frame, baud, now, channel);
            if (!a)
                return;
            if (device->DropNext) {
                device->DropNext = false;
                // The answer still goes out, and a DropConnection fault for this device is queued
                // alongside it.
                chain.addFault({FaultKind::DropConnection, d.Id, 1});
            }
            out.push_back(std::move(*a));
        });
    }
    return out;
}

std::shared_ptr<Bootloaders> addBootloaders(SimChain &chain) {
    auto loaders = std::make_shared<Bootloaders>();
    // Only devices with Boot settings get a bootloader, keyed by their chain index.
    for (int i = 0; i < chain.deviceCount(); ++i) {
        chain.withDevice(i, [&](SimDevice &d) {
            if (!d.Boot)
                return;
            auto device = std::make_shared<Bootloaders::Device>();
            device->S = *d.Boot;
            device->Id = d.Id;
            // AppBaud is captured before enterBoot overwrites the chain device's baud code.
            device->AppBaud = d.BaudCode;
            if (device->S.StartInBoot)
                device->enterBoot(d);
            loaders->Devices[i] = device;
        });
    }
    chain.addFrameKind(
        {"bootloader",
         [loaders](const std::uint8_t *buf, std::size_t n) {
             const int length = bootFrameLength(buf, n);
             // A valid boot frame that no bootloader hears is rejected as this kind.
             return length > 0 && !loaders->hears(buf[0] | buf[1] << 8) ? -1 : length;
         },
         [loaders](SimChain &c, Channel channel, const std::vector<std::uint8_t> &q, int baud) {
             // Only the serial line and TCP reach the bootloaders.
             const bool line = channel == Channel::Serial || channel == Channel::Tcp;
             return line ? loaders->answer(c, channel, q, baud) : std::vector<Answer>{};
         }});
    return loaders;
}

} // namespace hvn::sim
