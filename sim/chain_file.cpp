/*
 * Builds SimDevice records and LineSettings from a line-based chain text made of [Line] and
 * [Device...] sections, key=value lines, and whole-line comments starting with '#' or ';'. Parser
 * applies each key to the last device opened, or to Line while inside [Line]. A Map key parses
 * another file, without sections, into the same device. Every holding or input value is also
 * recorded with its location so that checkShadows, run only after all parsing, can reject values
 * hidden by a page selector window. parseChain fills a local vector and hands it over only when
 * both steps succeed.
 */
#include "sim/chain_file.h"

#include "platform/file_io.h"
#include "sim/command_registers.h"
#include "sim/service_registers.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace hvn::sim {

namespace {

// A chain or map file: a regular file within the configuration limit.
bool readChainText(const std::string &path, std::string &text, std::string &error) {
    QByteArray bytes;
    QString reason;
    // On failure the message joins the path with the reader's reason, and text is left as it was.
    if (!hvn::ReadRegularFile(QString::fromStdString(path), hvn::ConfigFileLimit, bytes, reason)) {
        error = "cannot read " + path + ": " + reason.toStdString();
        return false;
    }
    text = bytes.toStdString();
    return true;
}

// Strips space, tab, CR and LF from both ends; a string of only those characters gives an empty
// string.
std::string trim(const std::string &s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) {
        return {};
    }
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Each part is trimmed; an empty input gives no parts at all.
std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) {
        parts.push_back(trim(part));
    }
    // std::getline drops a final empty field, so it is added back here: "1,2," gives three parts,
    // and the empty last one later fails number() instead of being ignored.
    if (!s.empty() && s.back() == sep) {
        parts.emplace_back();
    }
    return parts;
}

// Decimal or 0x hexadecimal, optionally negative.
bool number(const std::string &text, long long &out) {
    const std::string t = trim(text);
    if (t.empty()) {
        return false;
    }
    const bool negative = t[0] == '-';
    const std::string digits = negative ? t.substr(1) : t;
    const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const std::string body = hex ? digits.substr(2) : digits;
    // At most 12 digits keeps std::stoll from overflowing: 12 hexadecimal digits stay below 2^48,
    // and 12 decimal digits below 10^12.
    if (body.empty() || body.size() > 12) {
        return false;
    }
    for (const char c : body) {
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                  : std::isdigit(static_cast<unsigned char>(c)))) {
            return false;
        }
    }
    out = std::stoll(body, nullptr, hex ? 16 : 10);
    if (negative) {
        out = -out;
    }
    return true;
}

// Both bounds are inclusive.
bool inRange(const std::string &text, long long lo, long long hi, long long &out) {
    return number(text, out) && out >= lo && out <= hi;
}

// A register value: 0..65535, or -32768..-1 for its two's complement.
bool word(const std::string &text, std::uint16_t &out) {
    long long v = 0;
    if (!inRange(text, -32768, 65535, v)) {
        return false;
    }
    out = static_cast<std::uint16_t>(v & 0xFFFF);
    return true;
}

// "800" or "1000-1009"
bool registerRange(const std::string &text, int &first, int &last) {
    const std::vector<std::string> ends = split(text, '-');
    long long a = 0;
    long long b = 0;
    if (ends.size() == 1 && inRange(ends[0], 0, 65535, a)) {
        first = last = static_cast<int>(a);
        return true;
    }
    if (ends.size() == 2 && inRange(ends[0], 0, 65535, a) && inRange(ends[1], a, 65535, b)) {
        first = static_cast<int>(a);
        last = static_cast<int>(b);
        return true;
    }
    return false;
}

// Where a register value was given, for the check that no selector window hides it.
struct ValueOrigin {
    std::size_t Device = 0;
    bool Holding = false;
    int Register = 0;
    std::string Where; // "line N" or "line N: map: line M"
};

// One Parser serves the whole chain, including nested maps: InLine says whether keys go to Line,
// Where holds the location prefix for origins, and Depth counts open maps.
class Parser {
public:
    Parser(std::vector<SimDevice> &devices, std::string baseDir)
        : Devices(devices), BaseDir(std::move(baseDir)) {}

    LineSettings Line;

    // The caller's Where is kept as a prefix, so lines of a nested map are located as "line N:
    // map: line M". The returned error carries only the local line number; map() adds the file
    // name in front of it.
    bool parse(const std::string &text, bool sectionsAllowed, std::string &error) {
        std::istringstream in(text);
        std::string raw;
        int lineNo = 0;
        const std::string outer = Where;
        while (std::getline(in, raw)) {
            ++lineNo;
            const std::string line = trim(raw);
            std::string reason;
            Where = outer + "line " + std::to_string(lineNo);
            // A comment must start the trimmed line: a '#' after a value stays part of that value.
            if (!line.empty() && line[0] != '#' && line[0] != ';' && !take(line, sectionsAllowed, reason)) {
                error = "line " + std::to_string(lineNo) + ": " + reason;
                return false;
            }
        }
        return true;
    }

    // A value inside a selector's window would never be read: the window shows the chosen page instead.
    bool checkShadows(std::string &error) const {
        for (const ValueOrigin &o : Origins) {
            const SimDevice &d = Devices[o.Device];
            for (const auto &[number, s] : d.Selectors) {
                if ((o.Holding && !s.Holding) || o.Register < s.Window || o.Register >= s.Window + s.Size) {
                    continue;
                }
                error = o.Where + ": " + (o.Holding ? "HR." : "IR.") + std::to_string(o.Register) +
                        " lies in the window " + std::to_string(s.Window) + ".." +
                        std::to_string(s.Window + s.Size - 1) + " of page selector " +
                        std::to_string(number) +
                        ", which shows the chosen page there; give its words with Page." +
                        std::to_string(number) + ".<page>";
                return false;
            }
        }
        return true;
    }

private:
    // Section names ignore case. Any name beginning with "device", such as [Device 2], appends a
    // new device. Opening any section other than [Line] clears InLine, and a repeated [Line] just
    // resumes it.
    bool take(const std::string &line, bool sectionsAllowed, std::string &reason) {
        if (line.front() == '[') {
            // Section lines are refused inside a map, where sectionsAllowed is false; "[]" passes
            // this test but then fails as an unknown section.
            if (!sectionsAllowed || line.back() != ']') {
                reason = "unexpected section line";
                return false;
            }
            const std::string name = lower(trim(line.substr(1, line.size() - 2)));
            InLine = name == "line";
            if (InLine) {
                return true;
            }
            if (name.rfind("device", 0) != 0) {
                reason = "unknown section [" + line.substr(1, line.size() - 2) + "]";
                return false;
            }
            Devices.emplace_back();
            return true;
        }
        // The key is the text before the first '=', so a value may itself contain '='.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            reason = "no '=' in the line";
            return false;
        }
        if (InLine) {
            return lineValue(lower(trim(line.substr(0, eq))), trim(line.substr(eq + 1)), reason);
        }
        if (Devices.empty()) {
            reason = "a value before the first [Device] section";
            return false;
        }
        return value(Devices.back(), trim(line.substr(0, eq)), trim(line.substr(eq + 1)), reason);
    }

    // Keys ignore case. Each check() call assigns inside a comma expression that runs only after
    // the range test has passed, so a rejected value leaves the field unchanged.
    bool value(SimDevice &d, const std::string &key, const std::string &v, std::string &reason) {
        const std::string k = lower(key);
        long long n = 0;
        if (k == "id") {
            return check(inRange(v, 1, 255, n) && (d.Id = static_cast<int>(n), true), "Id must be 1 to 255",
                         reason);
        }
        if (k == "baudcode") {
            return check(inRange(v, 0, 3, n) && (d.BaudCode = static_cast<int>(n), true),
                         "BaudCode must be 0 to 3", reason);
        }
        if (k == "devicetype") {
            return check(inRange(v, 0, 0xFFFFFFFFLL, n) &&
                             (d.DeviceType = static_cast<std::uint32_t>(n), true),
                         "DeviceType must be a 32-bit number", reason);
        }
        if (k == "serial") {
            // Exactly 16 characters of any kind are accepted.
            return check(v.size() == 16 && (d.Serial = v, true), "Serial must be 16 characters", reason);
        }
        if (k == "rssi" || k == "snr") {
            return check(inRange(v, -200, 200, n) &&
                             ((k == "rssi" ? d.Rssi : d.Snr) = static_cast<int>(n), true),
                         key + " must be a number", reason);
        }
        if (k == "clock") {
            return check(inRange(v, 0, 1, n) && (d.HasClock = n == 1, true), "Clock must be 0 or 1", reason);
        }
        if (k == "energyhistory") {
            return check(inRange(v, 1, 65535, n) && (addEnergyHistory(d, static_cast<int>(n)), true),
                         "EnergyHistory takes a seed 1 to 65535", reason);
        }
        if (k == "refusewrites") {
            // Registers are applied one by one, so a bad entry still leaves the entries before it
            // applied; the whole parse fails anyway.
            for (const std::string &part : split(v, ',')) {
                if (!inRange(part, 1, 65535, n)) {
                    reason = "RefuseWrites takes register numbers";
                    return false;
                }
                refuseWrites(d, static_cast<std::uint16_t>(n));
            }
            return true;
        }
        if (k == "coilreply") {
            const std::string form = lower(v);
            return check((form == "packed" || form == "bytes") && (d.CoilBytes = form == "bytes", true),
                         "CoilReply must be packed or bytes", reason);
        }
        // 25411 is the only value accepted.
        if (k == "commandregister") {
            // Only the registers whose command words the simulator knows: the lock register.
            return check(inRange(v, 25411, 25411, n) && (addLockCommandRegister(d), true),
                         "CommandRegister takes 25411", reason);
        }
        if (k == "bitcommand") {
            for (const std::string &part : split(v, ',')) {
                if (!inRange(part, 1, 65535, n)) {
                    reason = "BitCommand takes register numbers";
                    return false;
                }
                d.BitCommands.insert(static_cast<std::uint16_t>(n));
            }
            return true;
        }
        if (k == "map") {
            return map(v, reason);
        }
        // The part before the first dot picks the kind: "hr.1000-1009" gives kind "hr" and the
        // range "1000-1009". Values that registers() accepts are then recorded by noteOrigins for
        // the window check.
        const std::size_t dot = k.find('.');
        const std::string kind = k.substr(0, dot);
        if (dot != std::string::npos && (kind == "hr" || kind == "ir" || kind == "coil")) {
            return registers(d, kind, k.substr(dot + 1), v, reason) &&
                   noteOrigins(kind, k.substr(dot + 1), v);
        }
        if (dot != std::string::npos && kind == "page") {
            return page(d, split(k.substr(dot + 1), '.'), v, reason);
        }
        if (dot != std::string::npos && kind == "legacy") {
            return legacy(d, split(k.substr(dot + 1), '.'), v, reason);
        }
        // The first Boot key creates the device's BootSettings, so a single Boot line of any kind
        // gives the device a bootloader.
        if (dot != std::string::npos && kind == "boot") {
            if (!d.Boot) {
                d.Boot.emplace();
            }
            return boot(*d.Boot, split(k.substr(dot + 1), '.'), v, reason);
        }
        reason = "unknown key " + key;
        return false;
    }

    // take() has already lowered the key.
    bool lineValue(const std::string &key, const std::string &v, std::string &reason) {
        long long n = 0;
        if (key == "wiretime") {
            return check(inRange(v, 0, 1, n) && (Line.WireTime = n == 1, true), "WireTime must be 0 or 1",
                         reason);
        }
        if (key == "turnaroundms") {
            return check(inRange(v, 0, 1000, n) && (Line.TurnaroundMs = static_cast<int>(n), true),
                         "TurnaroundMs must be 0 to 1000", reason);
        }
        reason = "unknown key " + key + " in [Line]";
        return false;
    }

    // Sets reason only on failure and passes ok through, so each branch can return it directly.
    static bool check(bool ok, const std::string &why, std::string &reason) {
        if (!ok) {
            reason = why;
        }
        return ok;
    }

    // A single value fills the whole range. Otherwise a range takes one value per register, while
    // a single register followed by a list writes consecutive registers from it: "HR.100 = 1,2,3"
    // sets 100, 101 and 102.
    static bool registers(SimDevice &d, const std::string &kind, const std::string &where,
                          const std::string &v, std::string &reason) {
        int first = 0;
        int last = 0;
        if (!registerRange(where, first, last)) {
            reason = "bad register number or range " + where;
            return false;
        }
        const std::vector<std::string> parts = split(v, ',');
        const int span = last - first + 1;
        const bool fill = parts.size() == 1;
        if (!fill && first != last && static_cast<int>(parts.size()) != span) {
            reason = "a range takes one value or one value per register";
            return false;
        }
        const int count = fill ? span : static_cast<int>(parts.size());
        // For example, "HR.65534 = 1,2,3" would reach 65534+3-1 = 65536, and is refused.
        if (first + count - 1 > 65535) {
            reason = "the values run past register 65535";
            return false;
        }
        for (int i = 0; i < count; ++i) {
            std::uint16_t w = 0;
            const std::string &part = parts[fill ? 0 : static_cast<std::size_t>(i)];
            // Coils take only 0 or 1; "-1" wraps to 0xFFFF and fails.
            if (!word(part, w) || (kind == "coil" && w > 1)) {
                reason = "bad value " + part;
                return false;
            }
            const auto reg = static_cast<std::uint16_t>(first + i);
            if (kind == "hr") {
                d.Holding[reg] = w;
            } else if (kind == "ir") {
                d.Input[reg] = w;
            } else {
                d.Coils[reg] = w == 1;
            }
        }
        return true;
    }

    // The path must be exactly a selector number and one item. Naming a selector creates it in
    // d.Selectors, even when the item is then rejected.
    static bool page(SimDevice &d, const std::vector<std::string> &path, const std::string &v,
                     std::string &reason) {
        long long sel = 0;
        if (path.size() != 2 || !inRange(path[0], 1, 65535, sel)) {
            reason = "Page keys are Page.<selector>.<Window|Size|Echo|Holding|page number>";
            return false;
        }
        PageSelector &s = d.Selectors[static_cast<std::uint16_t>(sel)];
        long long n = 0;
        const std::string &what = path[1];
        if (what == "window") {
            return check(inRange(v, 1, 65535, n) && (s.Window = static_cast<int>(n), true), "bad Window",
                         reason);
        }
        if (what == "size") {
            return check(inRange(v, 1, 65535, n) && (s.Size = static_cast<int>(n), true), "bad Size", reason);
        }
        if (what == "echo" || what == "holding") {
            return check(inRange(v, 0, 1, n) && ((what == "echo" ? s.Echo : s.Holding) = n == 1, true),
                         "Echo and Holding take 0 or 1", reason);
        }
        // Any other item is a page number 0..65535. Its word list replaces any earlier list for
        // that page, and its length is not compared with Size here.
        if (!inRange(what, 0, 65535, n)) {
            reason = "bad page number " + what;
            return false;
        }
        std::vector<std::uint16_t> words;
        for (const std::string &part : split(v, ',')) {
            std::uint16_t w = 0;
            if (!word(part, w)) {
                reason = "bad value " + part;
                return false;
            }
            words.push_back(w);
        }
        s.Pages[static_cast<std::uint16_t>(n)] = words;
        return true;
    }

    static bool legacy(SimDevice &d, const std::vector<std::string> &path, const std::string &v,
                       std::string &reason) {
        long long command = 0;
        long long sub = 0;
        if (path.size() != 2 || !inRange(path[0], 0, 255, command) || !inRange(path[1], 0, 255, sub)) {
            reason = "Legacy keys are Legacy.<command>.<subcommand>";
            return false;
        }
        std::vector<std::uint8_t> data;
        // A quoted value is taken byte for byte without escapes, so "AB" in quotes gives two
        // bytes. Otherwise the value is a comma list of bytes 0..255.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            data.assign(v.begin() + 1, v.end() - 1);
        } else {
            for (const std::string &part : split(v, ',')) {
                long long b = 0;
                if (!inRange(part, 0, 255, b)) {
                    reason = "bad byte " + part;
                    return false;
                }
                data.push_back(static_cast<std::uint8_t>(b));
            }
        }
        // The 250-byte limit applies to both forms.
        if (data.size() > 250) {
            reason = "a legacy reply holds at most 250 bytes";
            return false;
        }
        d.Legacy[{static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(sub)}] = data;
        return true;
    }

    // "major.minor", each 0..255
    static bool version(const std::string &v, BootVersion &out) {
        const std::vector<std::string> parts = split(v, '.');
        long long major = 0;
        long long minor = 0;
        if (parts.size() != 2 || !inRange(parts[0], 0, 255, major) || !inRange(parts[1], 0, 255, minor)) {
            return false;
        }
        out = {static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor)};
        return true;
    }

    // The name is already lowercase; unknown names return false, so the Silent branch reports its
    // usage text.
    static bool bootCommand(const std::string &name, std::uint8_t &command) {
        static const std::pair<const char *, std::uint8_t> names[] = {
            {"enterboot2", 0x06}, {"selectprocessor", 0x11}, {"selectbank", 0x12},
            {"done", 0x14},       {"program20", 0x20},       {"readprogress", 0x90}};
        for (const auto &[text, code] : names) {
            if (name == text) {
                command = code;
                return true;
            }
        }
        return false;
    }

    // Boot.<key>: the device's bootloader and its fault switches.
    static bool boot(BootSettings &b, const std::vector<std::string> &path, const std::string &v,
                     std::string &reason) {
        long long n = 0;
        const std::string &key = path.front();
        // Counts are bounded to 0..1000000 and written only when in range.
        const auto count = [&](int &field) {
            return check(inRange(v, 0, 1000000, n) && (field = static_cast<int>(n), true),
                         "Boot." + key + " takes a count", reason);
        };
        if (path.size() == 2 && (key == "hw" || key == "sw" || key == "swafter")) {
            BootVersion ver;
            auto &table = key == "hw" ? b.Hw : key == "sw" ? b.Sw : b.SwAfter;
            return check(inRange(path[1], 0, 255, n) && version(v, ver) &&
                             (table[static_cast<int>(n)] = ver, true),
                         "Boot.Hw.<processor>, Boot.Sw.<processor> and Boot.SwAfter.<processor> take "
                         "major.minor",
                         reason);
        }
        std::uint8_t command = 0;
        if (path.size() == 2 && key == "silent") {
            return check(bootCommand(path[1], command) && inRange(v, 0, 1000000, n) &&
                             (b.Faults.Silent[command] = static_cast<int>(n), true),
                         "Boot.Silent.<EnterBoot2|SelectProcessor|SelectBank|Done|Program20|ReadProgress> "
                         "takes a count",
                         reason);
        }
        if (path.size() != 1) {
            reason = "unknown key Boot." + key;
            return false;
        }
        if (key == "version") {
            return check(inRange(v, 0, 255, n) && (b.Version = static_cast<int>(n), true),
                         "Boot.Version must be 0 to 255", reason);
        }
        if (key == "baudcode") {
            return check(inRange(v, 0, 3, n) && (b.BaudCode = static_cast<int>(n), true),
                         "Boot.BaudCode must be 0 to 3", reason);
        }
        if (key == "productid") {
            return check(inRange(v, 0, 0xFFFFFFFFLL, n) &&
                             (b.ProductId = static_cast<std::uint32_t>(n), true),
                         "Boot.ProductId must be a 32-bit number", reason);
        }
        if (key == "model") {
            return check(v.size() <= 16 && (b.Model = v, true), "Boot.Model takes at most 16 characters",
                         reason);
        }
        if (key == "unsupported") {
            for (const std::string &part : split(v, ',')) {
                if (!inRange(part, 0, 255, n)) {
                    reason = "Boot.Unsupported takes command codes";
                    return false;
                }
                b.Unsupported.insert(static_cast<std::uint8_t>(n));
            }
            return true;
        }
        const std::pair<const char *, bool *> flags[] = {
            {"start", &b.StartInBoot},
            {"ignoreenteratownrate", &b.Faults.IgnoreEnterAtOwnRate},
            {"bin", &b.Bin},
            {"oldversionafter", &b.Faults.OldVersionAfter},
            {"replyidtwice", &b.ReplyIdTwice}};
        for (const auto &[name, field] : flags) {
            if (key == name) {
                return check(inRange(v, 0, 1, n) && (*field = n == 1, true),
                             "Boot." + key + " must be 0 or 1", reason);
            }
        }
        // The path is stored as written, and no base directory is applied here.
        if (key == "flashfile") {
            b.FlashFile = v;
            return true;
        }
        const std::pair<const char *, int *> counts[] = {{"programms", &b.ProgramMs},
                                                         {"wrongchecksum", &b.Faults.WrongChecksum},
                                                         {"loseblock", &b.Faults.LoseBlock},
                                                         {"loseblocktimes", &b.Faults.LoseBlockTimes},
                                                         {"retrybeyond", &b.Faults.RetryBeyond},
                                                         {"silentfromblock", &b.Faults.SilentFromBlock},
                                                         {"straybytes", &b.Faults.StrayBytes},
                                                         {"badcrc", &b.Faults.BadCrc},
                                                         {"erasesize", &b.EraseSize},
                                                         {"progressstep", &b.ProgressStep},
                                                         {"progressms", &b.ProgressMs},
                                                         {"progressstuck", &b.Faults.ProgressStuck},
                                                         {"dropafterblock", &b.Faults.DropAfterBlock},
                                                         {"wrongack", &b.Faults.WrongAck}};
        for (const auto &[name, field] : counts) {
            if (key == name) {
                return count(*field);
            }
        }
        reason = "unknown key Boot." + key;
        return false;
    }

    // Called after registers() took the line, so the range and values are good.
    bool noteOrigins(const std::string &kind, const std::string &where, const std::string &v) {
        if (kind == "coil") {
            return true;
        }
        int first = 0;
        int last = 0;
        registerRange(where, first, last);
        const auto values = split(v, ',');
        const int count = values.size() == 1 ? last - first + 1 : static_cast<int>(values.size());
        for (int reg = first; reg < first + count; ++reg) {
            // The origin belongs to the last device opened, which is the one registers() just
            // wrote.
            Origins.push_back({Devices.size() - 1, kind == "hr", reg, Where});
        }
        return true;
    }

    // A path starting with '/' is used as is; any other path is joined to BaseDir. BaseDir does
    // not change inside nested maps, so every relative map path resolves against the top file's
    // directory.
    bool map(const std::string &file, std::string &reason) {
        const std::string path = !file.empty() && file[0] == '/' ? file : BaseDir + "/" + file;
        std::string text;
        // Depth is checked before reading. The top file's maps start at depth 0, so eight levels
        // of maps can nest before this refuses.
        if (Depth >= 8) {
            reason = "cannot read the map " + path + ": maps nested too deep";
            return false;
        }
        if (!readChainText(path, text, reason)) {
            return false;
        }
        ++Depth;
        std::string error;
        const std::string here = Where;
        // Origins inside the map get "line N: file: line M"; restoring Where afterwards keeps the
        // outer file's later locations unprefixed.
        Where = here + ": " + file + ": ";
        const bool ok = parse(text, false, error);
        Where = here;
        --Depth;
        if (!ok) {
            reason = file + ": " + error;
        }
        return ok;
    }

    // A reference to the caller's vector, which must outlive the parser.
    std::vector<SimDevice> &Devices;
    std::string BaseDir;
    int Depth = 0;
    bool InLine = false;
    std::string Where;
    std::vector<ValueOrigin> Origins;
};

} // namespace

// Parsing into a local vector means devices is replaced only on success; line is written only when
// it is non-null and parsing succeeded.
bool parseChain(const std::string &text, const std::string &baseDir, std::vector<SimDevice> &devices,
                std::string &error, LineSettings *line) {
    std::vector<SimDevice> parsed;
    Parser p(parsed, baseDir);
    if (!p.parse(text, true, error) || !p.checkShadows(error)) {
        return false;
    }
    devices = std::move(parsed);
    if (line) {
        *line = p.Line;
    }
    return true;
}

// The directory is the path before its last '/': "conf/a.chain" gives "conf", a bare "a.chain"
// gives ".", and "/a.chain" gives "", so its map "x" resolves to "/x".
bool loadChainFile(const std::string &path, std::vector<SimDevice> &devices, std::string &error,
                   LineSettings *line) {
    std::string text;
    if (!readChainText(path, text, error)) {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    // Parse errors get the path as a prefix; read errors already name it through readChainText.
    if (!parseChain(text, dir, devices, error, line)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace hvn::sim
