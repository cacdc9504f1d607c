#pragma once
// A file-size limit for the process while in scope, as a full disk stands for it: a write beyond it fails
// with EFBIG (File too large). SIGXFSZ, which such a write also raises, is ignored meanwhile; the limit and
// the signal's handling are restored on leaving the scope, so other tests are not affected.
#include <csignal>
#include <sys/resource.h>

namespace hvn::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : OldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        if (::getrlimit(RLIMIT_FSIZE, &Old) != 0)
            return;
        rlimit limit = Old;
        limit.rlim_cur = bytes;
        Set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        if (Set)
            ::setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool set() const { return Set; }

private:
    void (*OldHandler)(int);
    rlimit Old{};
    bool Set = false;
};

} // namespace hvn::test
