#pragma once
// A started window on virtual time whose serial port is scripted: a chain of devices that echo every
// write and answer reads with zeros (silent IDs stay silent), every request recorded.
#include "link/crc16.h"
#include "mainwindow/form_main.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/support/config_root.h"
#include "tests/support/scripted_serial.h"
#include "tests/support/virtual_peer_socket.h"

#include <QComboBox>
#include <memory>
#include <set>
#include <vector>

namespace hvn::test {

// One request as the device saw it (register and coil numbers from 1).
struct SentRequest {
    qint64 AtMs = 0;
    int Slave = 0;
    int Function = 0;
    int Address = 0;
    int Value = 0;
    int Bps = 0;
};

inline bool operator==(const SentRequest &a, const SentRequest &b) {
    return a.Slave == b.Slave && a.Function == b.Function && a.Address == b.Address && a.Value == b.Value;
}

// A device's answer to a request: the echo of a write, zeros for a read; nothing for a broadcast or a
// request it does not know.
inline QByteArray ZeroReply(const QByteArray &frame) {
    if (frame.size() < 8)
        return {};
    const auto slave = static_cast<std::uint8_t>(frame[0]);
    const auto function = static_cast<std::uint8_t>(frame[1]);
    if (slave == 0)
        return {};
    if (function == 5 || function == 6)
        return frame.left(8);
    if (function != 3 && function != 4)
        return {};
    const int count = (static_cast<std::uint8_t>(frame[4]) << 8) | static_cast<std::uint8_t>(frame[5]);
    QByteArray reply;
    reply.append(static_cast<char>(slave));
    reply.append(static_cast<char>(function));
    reply.append(static_cast<char>(2 * count));
    reply.append(QByteArray(2 * count, '\0'));
    return withCrc(reply);
}

// The Wi-Fi module on virtual time, passing on each request to a device that answers as ZeroReply does.
class ZeroReplySocket : public VirtualPeerSocket {
public:
    ZeroReplySocket() : VirtualPeerSocket(300) {}
    int connect(const QString &, const QString &) override { return open(); }
    int send(int handle, const std::uint8_t *bytes, int length) override {
        Connection *c = sendable(handle);
        if (!c)
            return -1;
        const QByteArray reply = ZeroReply(QByteArray(reinterpret_cast<const char *>(bytes), length));
        if (!reply.isEmpty())
            c->pending.emplace(appClock().nowMs() + 5, reply);
        return length;
    }
};

class LoopFixture {
public:
    // Devices of the profile: ID5 at 19200, ID7 at 9600, ID120 at 38400.
    enum class Pages { Built, WhenNeeded };
    // Built: every page's controls are there before the test starts, as tests reach them without a mode.
    explicit LoopFixture(Pages pages = Pages::Built)
        : Dialogs(Scripted), ClockScope(Clock), Serial(std::make_shared<ScriptedSerial>()) {
        Root.writeProfile({QStringLiteral("[InvExist]"), QStringLiteral("ID5=2"), QStringLiteral("ID7=1"),
                           QStringLiteral("ID120=3")});
        Root.addModeFolder(QStringLiteral("Standard"));
        Form = std::make_unique<TForm_Main>(Root.path());
        Form->FormShow();
        Form->Combo_SelectMode->setCurrentIndex(0);
        if (pages == Pages::Built)
            Form->buildDeferredParts();
        Form->Bus.Port.Backend = Serial;
        Form->Combo_COM->setEditText(QStringLiteral("/dev/scripted"));
        Serial->OnWrite = [this](ScriptedSerial &s, const QByteArray &frame) { answer(s, frame); };
    }

    // Every request sent, in order (probe frames and keep-alives included).
    std::vector<SentRequest> requests() const {
        std::vector<SentRequest> out;
        for (const auto &w : Serial->Writes) {
            if (w.bytes.size() < 6)
                continue;
            const auto b = [&](int i) { return static_cast<int>(static_cast<std::uint8_t>(w.bytes[i])); };
            out.push_back(
                {w.atMs, b(0), b(1), ((b(2) << 8) | b(3)) + 1, (b(4) << 8) | b(5), speedAt(w.atMs)});
        }
        return out;
    }
    std::vector<SentRequest> writes() const {
        std::vector<SentRequest> out;
        for (const SentRequest &r : requests())
            if (r.Function == 5 || r.Function == 6)
                out.push_back(r);
        return out;
    }

    std::set<int> Silent; // slave IDs that never answer
    TempConfigRoot Root;
    ScriptedDialogs Scripted;
    ScopedDialogs Dialogs;
    VirtualClock Clock;
    ScopedClock ClockScope;
    std::shared_ptr<ScriptedSerial> Serial;
    std::unique_ptr<TForm_Main> Form;

private:
    int speedAt(qint64 at) const {
        int bps = 0;
        for (const auto &e : Serial->Events)
            if (e.atMs <= at && e.what.startsWith(QStringLiteral("speed ")))
                bps = e.what.mid(6).toInt();
        return bps;
    }
    void answer(ScriptedSerial &s, const QByteArray &frame) {
        if (frame.size() >= 8 && Silent.count(static_cast<std::uint8_t>(frame[0])))
            return;
        const QByteArray reply = ZeroReply(frame);
        if (!reply.isEmpty())
            s.deliverAt(appClock().nowMs() + 5, reply);
    }
};

} // namespace hvn::test
