#pragma once
// A serial port on the application clock: bytes arrive at scripted (virtual) times, every write and
// port call is recorded, and failures can be switched on. For cases a pseudo-terminal cannot make.
#include "link/tcomm.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <deque>
#include <functional>
#include <vector>

namespace hvn::test {

class ScriptedSerial : public SerialBackend {
public:
    struct Piece {
        int delayMs = 0; // after the write that triggers the reply
        QByteArray bytes;
    };
    using Reply = std::vector<Piece>; // empty: silence
    struct Write {
        qint64 atMs = 0;
        QByteArray bytes;
        qint64 atUs = 0;
    };
    struct Event {
        qint64 atMs = 0;
        QString what; // "open <name>", "close", "speed <bps>", "purge in", "purge out", "write"
    };

    // Bytes that arrive at an absolute time.
    void deliverAt(qint64 ms, const QByteArray &bytes);
    // Bytes whose first byte arrives at an absolute time, the others after it at the line's speed.
    void deliverFrom(qint64 ms, const QByteArray &bytes);
    // How long n bytes take on the line (0 without a line speed).
    qint64 lineMs(qint64 n) const { return LineBitsPerSecond > 0 ? n * 10 * 1000 / LineBitsPerSecond : 0; }
    // The answer to the next write that finds no OnWrite handler: pieces relative to the write.
    void queueReply(const QByteArray &bytes, int delayMs = 0);
    void queueReply(Reply pieces);
    void queueSilence();
    // Runs on every write instead of the reply queue (a fake modem, for example).
    std::function<void(ScriptedSerial &, const QByteArray &written)> OnWrite;

    // Failure switches.
    bool FailOpen = false;
    bool FailConfigure = false;
    bool FailWrite = false;
    bool ThrowOnWrite = false;
    bool FailQuery = false;
    bool FailRead = false;
    int ReportWaiting = -1; // >= 0: the query reports this many bytes waiting
    bool HangUp = false;    // waiting on the port reports a hang-up (adapter unplugged)
    QString Reason;         // what the port gives as the reason of a failure

    // > 0: bytes cross the line at this speed, each arriving on its own; a piece given for a time has
    // its last byte there.
    int LineBitsPerSecond = 0;

    // Records.
    std::vector<Write> Writes;
    std::vector<Event> Events;
    std::vector<int> Speeds;
    int Opens = 0;
    int Closes = 0;
    int InputPurges = 0;
    int Queries = 0;

    QByteArray arrived() const { return Arrived; }
    int eventCount(const QString &what) const;

    bool open(const QString &name) override;
    void close() override;
    bool isOpen() const override { return Open; }
    QString lastError() const override { return Reason; }
    bool configure(int bitsPerSecond) override;
    bool write(const std::uint8_t *data, int n) override;
    int bytesWaiting() override;
    int read(std::uint8_t *data, int n) override;
    void purgeInput() override;
    void purgeOutput() override;
    // Moves the application clock on in 1 ms steps until bytes have come or ms have passed.
    bool waitReadable(int ms) override;

private:
    void record(const QString &what);
    void takeDue();
    struct Scheduled {
        qint64 atMs;
        QByteArray bytes;
    };
    bool Open = false;
    QByteArray Arrived;
    std::vector<Scheduled> Pending;
    std::deque<Reply> Replies;
};

// Frame helpers for scripting replies: bytes with the CRC-16/MODBUS appended, low byte first.
QByteArray withCrc(const QByteArray &bytes);
QByteArray fromHex(const char *hex);

} // namespace hvn::test
