#pragma once

#include <sys/resource.h>

// A limit on the size of any file the process writes, as a disk that fills up stops a write: a
// write past it fails with EFBIG, and one that reaches it part way writes only the bytes below
// it. Child processes inherit it. The signal the system sends meanwhile, SIGXFSZ, is left as it
// is: the programs ignore it themselves (failWritesPastTheSizeLimit()), and the tests see that
// they do.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};
