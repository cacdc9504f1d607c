#pragma once
// A FIFO where a writer must refuse to write. Should the writer wait in its open for a reader instead, the
// guard becomes that reader after a long while and drains what comes, so the test fails rather than hangs.
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hvn::test {

class FifoGuard {
public:
    explicit FifoGuard(const QString &path, std::chrono::milliseconds patience = std::chrono::seconds(20))
        : Path(QFile::encodeName(path)) {
        Made = ::mkfifo(Path.constData(), 0666) == 0;
        if (Made)
            Watch = std::thread([this, patience] { watch(patience); });
    }
    ~FifoGuard() {
        {
            const std::lock_guard<std::mutex> lock(Mutex);
            Done = true;
        }
        Wake.notify_all();
        if (Watch.joinable())
            Watch.join();
        if (isFifo())
            ::unlink(Path.constData());
    }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    bool made() const { return Made; }
    // A writer blocked on the FIFO until the guard opened its other end.
    bool fired() const { return Fired; }
    // The FIFO is still where it was put (not removed, not renamed over).
    bool isFifo() const {
        struct stat st {};
        return ::lstat(Path.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    void watch(std::chrono::milliseconds patience) {
        std::unique_lock<std::mutex> lock(Mutex);
        if (Wake.wait_for(lock, patience, [this] { return Done; }))
            return;
        const int fd = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        Fired = true;
        char sink[4096];
        while (!Wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return Done; }))
            while (fd >= 0 && ::read(fd, sink, sizeof sink) > 0) {
            }
        if (fd >= 0)
            ::close(fd);
    }

    QByteArray Path;
    bool Made = false;
    std::atomic<bool> Fired{false};
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Done = false;
    std::thread Watch;
};

} // namespace hvn::test
