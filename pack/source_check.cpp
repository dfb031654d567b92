#include "pack/source_check.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/errno_codes.h"
#include "platform/files/runtime_errors.h"

namespace kesh {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

void requireUnchanged(const SourceAsRead& source) {
    struct stat info {};
    if (::stat(source.path.c_str(), &info) != 0) throw SourceChanged(source.path);
    if (FileIdentity{info.st_dev, info.st_ino} != source.identity) throw SourceChanged(source.path);
    if (source.contentToo &&
        (info.st_size != source.size || !sameTime(info.st_mtim, source.modified)))
        throw SourceChanged(source.path);
}

PackLock::PackLock(const std::string& path) {
    // Never waits: not for a FIFO put at the path, not for the lock.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw EInOutError(file_error::codeForErrno(errno, path));
    const auto fail = [&](int error) {
        ::close(fd_);
        throw EInOutError(file_error::codeForErrno(error, path));
    };
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            ::close(fd_);
            throw PackBusy();
        }
        fail(errno);
    }
    // Taken under the lock: what another writer did before it let go is part of the file read.
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fail(errno);
    if (!S_ISREG(info.st_mode)) fail(EACCES);
    locked_ = {path, {info.st_dev, info.st_ino}, true, info.st_size, info.st_mtim};
}

PackLock::~PackLock() { ::close(fd_); }

}  // namespace kesh
