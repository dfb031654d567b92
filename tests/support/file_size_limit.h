#pragma once

#include <sys/resource.h>

#include <csignal>

// A limit on the size of any file the process writes, as a disk that fills up stops a write: a
// write past it fails with EFBIG (SIGXFSZ is ignored meanwhile), and one that reaches it part way
// writes only the bytes below it. Child processes inherit both.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : savedSignal_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*savedSignal_)(int);
    rlimit saved_{};
};
