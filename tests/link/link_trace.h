#pragma once
// What a transaction shows outside the link, in order and with its virtual time: port calls and writes
// (or socket connects, sends and closes), status texts, log lines, the stale markings and the passes of
// window events. A run of event passes at most 10 ms apart with nothing else between them is one line:
// "<first>..<last> N pumps". The transport tests compare these lines whole, so a change to any wait, its
// event passes or what the window is told shows up as a changed line.
#include "link/link_host.h"
#include "platform/clock.h"
#include "tests/support/scripted_serial.h"
#include "tests/support/scripted_socket.h"

#include <QString>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace hvn::test {

class LinkTrace : public LinkHost {
public:
    explicit LinkTrace(VirtualClock &clock) : Clock(clock) {
        clock.setPumpHook([this] { pump(); });
    }
    ~LinkTrace() override { Clock.setPumpHook(nullptr); }
    LinkTrace(const LinkTrace &) = delete;
    LinkTrace &operator=(const LinkTrace &) = delete;

    void watch(const ScriptedSerial &serial) { Serial = &serial; }
    void watch(const ScriptedSocket &socket) { Socket = &socket; }

    void setStatusText(int panel, const QString &text) override {
        note(QStringLiteral("status %1 \"%2\"").arg(panel).arg(text));
    }
    bool frameLogShown() const override { return false; }
    void appendLogLine(const QString &line) override { note(QStringLiteral("log ") + line); }
    void markValuesStale() override { note(QStringLiteral("stale")); }
    void markValuesRecovered() override { note(QStringLiteral("recovered")); }

    // A line of the test's own (which request follows), so a long run can be cut into pieces.
    void mark(const QString &text) {
        flush();
        Trace.push_back(markLine(text));
    }
    // Runs at every event pass (an event handler that throws, for example).
    std::function<void()> OnPump;

    using Lines = std::vector<std::string>;

    Lines lines() {
        flush();
        return Trace;
    }
    // The lines after the mark up to the next mark (or the end).
    Lines piece(const QString &markText) {
        const Lines all = lines();
        auto at = std::find(all.begin(), all.end(), markLine(markText));
        Lines out;
        if (at == all.end())
            return out;
        for (++at; at != all.end() && at->rfind("-- ", 0) != 0; ++at)
            out.push_back(*at);
        return out;
    }

private:
    static QString shown(const QByteArray &bytes) {
        for (char c : bytes)
            if (c < 0x20 || c > 0x7E)
                return QString::fromLatin1(bytes.toHex(' ').toUpper());
        return QLatin1Char('"') + QString::fromLatin1(bytes) + QLatin1Char('"');
    }

    static std::string markLine(const QString &text) { return (QStringLiteral("-- ") + text).toStdString(); }

    void add(qint64 at, const QString &text) {
        Trace.push_back(QStringLiteral("%1 %2").arg(at).arg(text).toStdString());
    }

    void flushPumps() {
        if (Pumps.empty())
            return;
        if (Pumps.size() == 1)
            add(Pumps.front(), QStringLiteral("pump"));
        else
            Trace.push_back(QStringLiteral("%1..%2 %3 pumps")
                                .arg(Pumps.front())
                                .arg(Pumps.back())
                                .arg(Pumps.size())
                                .toStdString());
        Pumps.clear();
    }

    // Port and socket calls made since the last line; they came before whatever is noted next.
    void flushTransport() {
        if (Serial) {
            for (; SerialEvents < Serial->Events.size(); ++SerialEvents) {
                flushPumps();
                const auto &e = Serial->Events[SerialEvents];
                if (e.what != QStringLiteral("write")) {
                    add(e.atMs, e.what);
                    continue;
                }
                const auto &w = Serial->Writes[SerialWrites++];
                add(w.atMs, QStringLiteral("write ") + shown(w.bytes));
            }
        }
        if (Socket) {
            for (; SocketConnects < Socket->Connects; ++SocketConnects) {
                flushPumps();
                add(Clock.nowMs(), QStringLiteral("connect"));
            }
            for (; SocketSends < Socket->Sends.size(); ++SocketSends) {
                flushPumps();
                const auto &s = Socket->Sends[SocketSends];
                add(s.atMs, QStringLiteral("send ") + shown(s.bytes));
            }
            for (; SocketCloses < Socket->Closes; ++SocketCloses) {
                flushPumps();
                add(Clock.nowMs(), QStringLiteral("close"));
            }
        }
    }

    void flush() {
        flushTransport();
        flushPumps();
    }

    void pump() {
        flushTransport();
        // A pass more than 10 ms after the one before ends a run: the time between was blocked.
        if (!Pumps.empty() && Clock.nowMs() - Pumps.back() > PumpEveryMs)
            flushPumps();
        Pumps.push_back(Clock.nowMs());
        if (OnPump)
            OnPump();
    }

    void note(const QString &text) {
        flush();
        add(Clock.nowMs(), text);
    }

    static constexpr qint64 PumpEveryMs = 10;
    VirtualClock &Clock;
    const ScriptedSerial *Serial = nullptr;
    const ScriptedSocket *Socket = nullptr;
    std::size_t SerialEvents = 0;
    std::size_t SerialWrites = 0;
    int SocketConnects = 0;
    std::size_t SocketSends = 0;
    int SocketCloses = 0;
    std::vector<qint64> Pumps;
    Lines Trace;
};

} // namespace hvn::test
