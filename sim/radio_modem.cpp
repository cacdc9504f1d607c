/*
 * Parses the modem's text commands and schedules its answers on a millisecond clock that the
 * caller supplies. feed appends text and cuts off every command whose end is already known; expire
 * takes what remains after CommandGapMs of silence; each command is logged, run, and answered into
 * Due, a time-ordered queue that takeDue drains. A transmitted frame is checked, turned into a
 * Modbus request for the chain, and its reply waits in Heard until the receive window is open,
 * when scheduleReport times the radio_rx report. The caller is expected to come back at nextWakeMs
 * so that expiries and due text are not late.
 */
#include "sim/radio_modem.h"

#include "link/crc16.h"

#include <cctype>

namespace hvn::sim {

namespace {

constexpr char TxPrefix[] = "rf tx ";
// Six prefix characters and 26 hex digits, the 13 bytes that transmit requires.
constexpr std::size_t TxLength = 6 + 26;
constexpr char FreqPrefix[] = "rf set_freq ";
// Twelve prefix characters and nine digits, so a nine-digit frequency ends the command without
// waiting for a pause.
constexpr std::size_t FreqLength = 12 + 9;
constexpr char RxOnCommand[] = "rf rx_con on";
constexpr char RxOffCommand[] = "rf rx_con off";

bool startsWith(const std::string &s, const char *prefix) {
    return s.rfind(prefix, 0) == 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Returns nullopt for an odd length or any non-hex character; "0aFF" gives {0x0A, 0xFF}.
std::optional<std::vector<std::uint8_t>> fromHex(const std::string &hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

std::string toHex(const std::vector<std::uint8_t> &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (const std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

// Empty text counts as not all digits, so a command with nothing after its prefix is answered
// Error.
bool allDigits(const std::string &s) {
    if (s.empty()) {
        return false;
    }
    for (const char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Length of the command at the start of the buffer when its end is known without a pause, else 0.
std::size_t knownLength(const std::string &b) {
    // A line end takes precedence over the fixed lengths; takeCommands has already stripped line
    // ends from the front, so this never returns 0 because of one.
    const std::size_t lineEnd = b.find_first_of("\r\n");
    if (lineEnd != std::string::npos) {
        return lineEnd;
    }
    if (startsWith(b, TxPrefix) && b.size() >= TxLength) {
        return TxLength;
    }
    if (startsWith(b, FreqPrefix) && b.size() >= FreqLength) {
        return FreqLength;
    }
    if (startsWith(b, RxOffCommand)) {
        return sizeof(RxOffCommand) - 1;
    }
    if (startsWith(b, RxOnCommand)) {
        return sizeof(RxOnCommand) - 1;
    }
    // Zero makes takeCommands stop and leaves the text for more input or for expire.
    return 0;
}

} // namespace

RadioModem::RadioModem(SimChain &chain) : Chain(chain) {}

void RadioModem::feed(const char *text, std::size_t n, std::int64_t nowMs) {
    Buffer.append(text, n);
    // Every arrival restarts the silence that expire and nextWakeMs measure from LastInMs.
    LastInMs = nowMs;
    takeCommands(nowMs);
}

void RadioModem::takeCommands(std::int64_t nowMs) {
    for (;;) {
        // Line ends and spaces between commands are dropped, so they never reach run as a command
        // of their own.
        const std::size_t skip = Buffer.find_first_not_of("\r\n ");
        Buffer.erase(0, skip == std::string::npos ? Buffer.size() : skip);
        const std::size_t length = knownLength(Buffer);
        if (length == 0) {
            return;
        }
        const std::string command = Buffer.substr(0, length);
        Buffer.erase(0, length);
        run(command, nowMs);
    }
}

void RadioModem::expire(std::int64_t nowMs) {
    // The whole unfinished buffer becomes one command, so an unknown or short command still gets
    // its Ok or Error.
    if (!Buffer.empty() && nowMs - LastInMs >= CommandGapMs) {
        const std::string command = Buffer;
        Buffer.clear();
        run(command, nowMs);
    }
}

std::string RadioModem::takeDue(std::int64_t nowMs) {
    // The report is queued at nowMs and drained by the loop below in the same call, after any text
    // already due at that time.
    if (ReportAt && *ReportAt <= nowMs && Heard) {
        answer("radio_rx " + *Heard, nowMs);
        Heard.reset();
        ReportAt.reset();
    }
    std::string out;
    // Due is ordered by time; all texts due are joined with nothing between them and logged as one
    // Radio Tx entry.
    while (!Due.empty() && Due.begin()->first <= nowMs) {
        out += Due.begin()->second;
        Due.erase(Due.begin());
    }
    if (!out.empty()) {
        Chain.log().add(Channel::Radio, Direction::Tx, std::vector<std::uint8_t>(out.begin(), out.end()),
                        out);
    }
    return out;
}

std::int64_t RadioModem::nextWakeMs() const {
    std::int64_t next = -1;
    // next stays -1 until the first candidate, then keeps the smallest.
    auto consider = [&next](std::int64_t t) { next = next < 0 || t < next ? t : next; };
    if (!Due.empty()) {
        consider(Due.begin()->first);
    }
    if (ReportAt) {
        consider(*ReportAt);
    }
    if (!Buffer.empty()) {
        consider(LastInMs + CommandGapMs);
    }
    return next;
}

void RadioModem::answer(const std::string &text, std::int64_t atMs) {
    Due.emplace(atMs, text);
}

void RadioModem::scheduleReport(std::int64_t nowMs) {
    // With the window closed nothing is scheduled; a later rx_con on schedules the report, counted
    // from that moment.
    if (Heard && RxOn) {
        ReportAt = nowMs + ReportDelayMs + HeardDelayMs;
    }
}

void RadioModem::run(const std::string &command, std::int64_t nowMs) {
    // Every command is logged as received before it runs, including those answered Error.
    Chain.log().add(Channel::Radio, Direction::Rx, std::vector<std::uint8_t>(command.begin(), command.end()),
                    command);
    if (startsWith(command, TxPrefix)) {
        transmit(command.substr(sizeof(TxPrefix) - 1), nowMs);
        return;
    }
    if (command == RxOnCommand) {
        RxOn = true;
        answer("Ok", nowMs);
        scheduleReport(nowMs);
        return;
    }
    if (command == RxOffCommand) {
        RxOn = false;
        // Closing the window forgets a heard reply, so reopening it reports nothing until the next
        // transmission.
        Heard.reset();
        ReportAt.reset();
        answer("Ok", nowMs);
        return;
    }
    if (startsWith(command, FreqPrefix)) {
        const std::string digits = command.substr(sizeof(FreqPrefix) - 1);
        // At most ten digits keeps stoll in range; anything else becomes 0 and fails the 100 MHz
        // to 1 GHz check below.
        const long long hz = allDigits(digits) && digits.size() <= 10 ? std::stoll(digits) : 0;
        if (hz < 100000000 || hz > 1000000000) {
            answer("Error", nowMs);
            return;
        }
        // Only a change is logged as an event; the same frequency again is just answered Ok.
        if (hz != FrequencyHz) {
            FrequencyHz = static_cast<int>(hz);
            Chain.log().event(Channel::Radio, "freq " + digits);
        }
        answer("Ok", nowMs);
        return;
    }
    for (const char *setting : {"rf set_sync ", "rf set_sf ", "rf set_bw ", "rf set_pwr "}) {
        if (startsWith(command, setting) && allDigits(command.substr(std::string(setting).size()))) {
            answer("Ok", nowMs);
            return;
        }
    }
    answer("Error", nowMs);
}

void RadioModem::transmit(const std::string &hex, std::int64_t nowMs) {
    const auto frame = fromHex(hex);
    // The fixed length gives 13 bytes, but a command ended by a line end or a pause can have any
    // length and is refused here.
    if (!frame || frame->size() != 13) {
        answer("Error", nowMs);
        return;
    }
    // Ok goes out for any well-formed frame, even one the devices then drop, and any earlier heard
    // reply is discarded.
    answer("Ok", nowMs);
    Heard.reset();
    ReportAt.reset();
    // Over the air the devices check the radio frame's own CRC, then answer the Modbus request in it.
    const std::vector<std::uint8_t> &f = *frame;
    // Bytes 11 and 12 carry the Modbus CRC of bytes 0..10, low byte first.
    const std::uint16_t crc = Crc16Modbus(f.data(), 11);
    if (f[11] != (crc & 0xFF) || f[12] != (crc >> 8)) {
        Chain.log().add(Channel::Air, Direction::Rx, f, "dropped: bad CRC");
        return;
    }
    // Bytes 0..5 get a fresh Modbus CRC to form the 8-byte request the frame kinds expect; baud
    // code 0 is enough because findDevice checks the speed only on the serial line.
    std::vector<std::uint8_t> request(f.begin(), f.begin() + 6);
    appendCrc(request);
    const Reply reply = Chain.handleFrame(Channel::Air, request, 0);
    if (reply.empty()) {
        return;
    }
    const std::vector<std::uint8_t> bytes = reply.bytes();
    Chain.log().add(Channel::Air, Direction::Tx, bytes);
    int rssi = 0;
    int snr = 0;
    Chain.signalOf(f[0], rssi, snr);
    // The report holds the reply in upper-case hex, then the rssi and snr of the addressed device,
    // which stay 0 if signalOf finds none.
    Heard = toHex(bytes) + " " + std::to_string(rssi) + " " + std::to_string(snr);
    HeardDelayMs = 0;
    // Delays that faults or wire time put on the reply pieces postpone the report by their sum.
    for (const Chunk &c : reply.Chunks) {
        HeardDelayMs += c.DelayMs;
    }
    scheduleReport(nowMs);
}

} // namespace hvn::sim
