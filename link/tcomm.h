#pragma once
// The serial port. Tcomm keeps the device's read and wait rules; the OS side sits behind SerialBackend
// so a scripted backend can stand in where a pseudo-terminal cannot make the case.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace hvn {

class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    // false when the device cannot be opened (missing, not a character device, in use).
    virtual bool open(const QString &name) = 0;
    // Why the last open or transfer failed ("no such file", "in use by another program", "Input/output
    // error"); empty when not known.
    virtual QString lastError() const { return QString(); }
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // 8N1 raw at the given bits per second; false when the settings cannot be applied.
    virtual bool configure(int bitsPerSecond) = 0;
    virtual bool write(const std::uint8_t *data, int n) = 0;
    // Bytes waiting in the input queue, -1 when the query fails.
    virtual int bytesWaiting() = 0;
    // Reads up to n bytes that are waiting; -1 on failure.
    virtual int read(std::uint8_t *data, int n) = 0;
    virtual void purgeInput() = 0;
    virtual void purgeOutput() = 0;
    // Returns once input waits or ms have passed; false when the port reports an error or a hang-up
    // (adapter unplugged). The default just sleeps on the application clock.
    virtual bool waitReadable(int ms);
};

// termios backend; exclusive (TIOCEXCL + flock), raw 8N1, no flow control.
std::shared_ptr<SerialBackend> makePosixSerialBackend();

// The line-settings code of a speed (0 for 4800 up to 3 for 38400), -1 for a speed the settings lack.
int BaudCodeOf(int bitsPerSecond);

class Tcomm {
public:
    static constexpr int RxBufferSize = 8192;
    static constexpr int TxFrameSize = 512;
    static constexpr int ReadWaitStepMs = 40;
    // Window events are handled at least this often while a read waits.
    static constexpr int PumpEveryMs = 10;
    // Full length of the reply whose first count bytes are given, 0 while it cannot be told yet.
    using ReplyLengthFn = std::function<int(const std::uint8_t *bytes, int count)>;

    Tcomm();
    explicit Tcomm(std::shared_ptr<SerialBackend> backend);

    int Open(const QString &portName);
    void SetBaud(int baudCode);
    void Close();
    int WriteFrame(int n);
    int WriteBytes(const std::uint8_t *bytes, int n);
    int WriteText();
    int ReadNow();
    // Appends what has arrived to the RxCount bytes already in RxBuffer; results as ReadNow.
    int ReadMore();
    int ReadWait(int expected);
    // The same wait, also ended as soon as replyLength tells the reply is complete; waitScale 0 handles
    // no window events (benchmarks only). The wait sleeps on the port, so a reply is taken when it comes.
    int ReadWait(int expected, const ReplyLengthFn &replyLength, int waitScale);
    // How long n bytes take on the line at the speed set (rounded up; 0 while none is set).
    int LineMs(int n) const;
    // Waits on the port up to ms; 1 when the port failed (error or hang-up), else 0.
    int WaitReadable(int ms);
    int BytesWaiting();
    bool IsOpen() const;
    // Drops what waits in the input queue.
    void PurgeInput();
    // Why the last call that failed failed, as the system put it; empty when not known.
    QString FailureReason() const;

    // Copies share the backend (the OS handle); only the live instance closes it.
    std::shared_ptr<SerialBackend> Backend;
    std::array<std::uint8_t, RxBufferSize + 1> RxBuffer{};
    std::array<std::uint8_t, TxFrameSize> TxFrame{};
    QString RadioText;
    // The message of the last open that failed ("COM Can't Open" with the path and the reason when the
    // backend knows it); empty after an open that worked.
    QString LastError;
    std::int32_t RxCount = 0;
    std::int32_t BaudRate = 0;
    // When the first byte ReadWait took came (the bytes taken with it having crossed the line after it);
    // -1 when it took none.
    std::int64_t FirstByteMs = -1;

private:
    // Appends what waits to RxBuffer; false on a failed call or too many bytes.
    bool TakeWaiting(int &taken);
};

} // namespace hvn
