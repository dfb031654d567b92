#include "platform/files/checked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/files/errno_codes.h"
#include "platform/files/file_paths.h"
#include "platform/files/posix_status.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

CheckedFile::~CheckedFile() {
    if (fd_ >= 0) ::close(fd_);
}

CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      identity_(other.identity_),
      position_(std::exchange(other.position_, 0)) {}

CheckedFile& CheckedFile::operator=(CheckedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        identity_ = other.identity_;
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

void CheckedFile::assign(std::string path) {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    path_ = std::move(path);
}

void CheckedFile::openForReading() {
    // Opening a FIFO for reading would wait for a writer: the open does not wait, and the type
    // is checked on what was opened, so nothing can swap the file in between.
    // A socket cannot even be opened, and opening a device may do something to it (a tape
    // rewinds): what is known to be no regular file is refused before any open.
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        throw EInOutError(file_error::kAccessDenied);
    }
    const unsigned mode = open(O_RDONLY | O_NONBLOCK);
    if (!S_ISREG(mode)) {
        ::close(std::exchange(fd_, -1));
        throw EInOutError(file_error::kAccessDenied);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(std::exchange(fd_, -1));
        fail(error);
    }
}

void CheckedFile::createExclusive() { open(O_RDWR | O_CREAT | O_EXCL); }

namespace {

std::string descriptorLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The status of a descriptor just opened; one that cannot be had closes it and fails.
struct stat statusOrClose(int fd, const std::string& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw EInOutError(file_error::codeForErrno(error, path));
    }
    return info;
}

}  // namespace

bool CheckedFile::createUnnamed() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    const std::string folder = kesh::extractFilePath(path_);
    int fd;
    do {
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // Each is how a file system, or a kernel before unnamed files, says it makes none.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) return false;
    if (fd < 0) fail(errno);
    const struct stat info = statusOrClose(fd, path_);
    // Only a process that may search every folder names a file by its descriptor alone; any
    // other goes through the descriptor's link in /proc, which must be there to lead to it.
    struct stat linked {};
    if (::stat(descriptorLink(fd).c_str(), &linked) != 0 || linked.st_dev != info.st_dev ||
        linked.st_ino != info.st_ino) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    identity_ = statusFromStat(info).identity;
    position_ = 0;
    return true;
}

void CheckedFile::linkTo(const std::string& name) {
    requireOpen();
    if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return;
    // Refused for want of the privilege, or the folder is gone; the link in /proc tells which.
    if (errno == ENOENT && ::linkat(AT_FDCWD, descriptorLink(fd_).c_str(), AT_FDCWD, name.c_str(),
                                    AT_SYMLINK_FOLLOW) == 0)
        return;
    throw EInOutError(file_error::codeForErrno(errno, name));
}

unsigned CheckedFile::open(int flags) {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    int fd;
    do {
        fd = ::open(path_.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(errno);
    const struct stat info = statusOrClose(fd, path_);
    fd_ = fd;
    identity_ = statusFromStat(info).identity;
    position_ = 0;
    return info.st_mode;
}

void CheckedFile::seek(std::int64_t offset) {
    requireOpen();
    if (offset < 0) throw EInOutError(file_error::kNegativeSeek);
    position_ = offset;
}

void CheckedFile::readExact(void* buffer, std::size_t count) {
    requireOpen();
    auto* at = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, at + done, count - done, static_cast<off_t>(position_));
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (got == 0) throw EInOutError(file_error::kReadBeyondEndOfFile);
        done += static_cast<std::size_t>(got);
        position_ += got;
    }
}

std::size_t CheckedFile::readAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    requireOpen();
    auto* at = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd_, at + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void CheckedFile::writeExact(const void* buffer, std::size_t count) {
    requireOpen();
    const auto* at = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(fd_, at + done, count - done, static_cast<off_t>(position_));
        if (put < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            // Space that ran out part way through is a write that accepted fewer bytes than
            // offered.
            const bool outOfSpace = error == ENOSPC || error == EDQUOT || error == EFBIG;
            if (done > 0 && outOfSpace) throw EInOutError(file_error::kDiskFull);
            fail(error);
        }
        if (put == 0) throw EInOutError(file_error::kDiskFull);
        done += static_cast<std::size_t>(put);
        position_ += put;
    }
}

void CheckedFile::flushToDisk() {
    requireOpen();
    // The data and what it takes to read it back (the size), not the times: what a crash must
    // not lose.
    if (::fdatasync(fd_) != 0) fail(errno);
}

void CheckedFile::setPermissions(unsigned mode) {
    requireOpen();
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) fail(errno);
}

void CheckedFile::close() {
    requireOpen();
    // The descriptor is gone after close() whatever it reports, so it is never closed twice.
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail(errno);
}

std::uint64_t CheckedFile::size() const {
    requireOpen();
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fail(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

CheckedFile CheckedFile::duplicate() const {
    requireOpen();
    CheckedFile copy;
    copy.fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy.fd_ < 0) fail(errno);
    copy.path_ = path_;
    copy.identity_ = identity_;
    return copy;
}

int CheckedFile::descriptor() const {
    requireOpen();
    return fd_;
}

FileIdentity CheckedFile::identity() const {
    requireOpen();
    return identity_;
}

FileStatus CheckedFile::status() const {
    requireOpen();
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fail(errno);
    return statusFromStat(info);
}

bool CheckedFile::tryLockExclusive() {
    requireOpen();
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    fail(errno);
}

void CheckedFile::requireOpen() const {
    if (fd_ < 0) throw EInOutError(file_error::kFileNotOpen);
}

void CheckedFile::fail(int systemError) const {
    throw EInOutError(file_error::codeForErrno(systemError, path_));
}

}  // namespace kesh
