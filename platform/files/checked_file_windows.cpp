#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <limits>
#include <string>
#include <utility>

#include "platform/files/checked_file.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/windows_files.h"
#include "platform/files/windows_paths.h"

namespace kesh {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The byte the lock takes: far past any pack's end, since Windows's locks are mandatory and a
// lock on the bytes themselves would keep the program's own readers out.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;
constexpr DWORD kLockOffsetLow = 0xfffffffe;

}  // namespace

CheckedFile::~CheckedFile() {
    if (fd_ >= 0) ::_close(fd_);
}

CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      identity_(other.identity_),
      position_(std::exchange(other.position_, 0)) {}

CheckedFile& CheckedFile::operator=(CheckedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::_close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        identity_ = other.identity_;
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

void CheckedFile::assign(std::string path) {
    if (fd_ >= 0) ::_close(std::exchange(fd_, -1));
    path_ = std::move(path);
}

void CheckedFile::openForReading() {
    const unsigned mode = open(O_RDONLY);
    if (!S_ISREG(mode)) {
        ::_close(std::exchange(fd_, -1));
        throw EInOutError(file_error::kAccessDenied);
    }
}

void CheckedFile::createExclusive() { open(O_RDWR | O_CREAT | O_EXCL); }

// Windows has no files without a name: the replacing file names its new file at once.
bool CheckedFile::createUnnamed() {
    if (fd_ >= 0) ::_close(std::exchange(fd_, -1));
    return false;
}

void CheckedFile::linkTo(const std::string& name) {
    requireOpen();
    windows::requireValidFileName(name);
    if (::CreateHardLinkW(windows::widePath(name).c_str(), windows::widePath(path_).c_str(),
                          nullptr))
        return;
    throw EInOutError(windows::codeForError(::GetLastError()));
}

unsigned CheckedFile::open(int flags) {
    if (fd_ >= 0) ::_close(std::exchange(fd_, -1));
    windows::requireValidFileName(path_);
    const bool writing = (flags & O_RDWR) != 0;
    const DWORD disposition = (flags & O_CREAT) != 0 ? CREATE_NEW : OPEN_EXISTING;
    // Every handle lets others read, write, rename and delete the file meanwhile, as on POSIX:
    // a preview replaces tempo.wav while the player still reads the old one.
    const HANDLE handle = ::CreateFileW(windows::widePath(path_).c_str(),
                                        GENERIC_READ | (writing ? GENERIC_WRITE : 0),
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail(static_cast<int>(::GetLastError()));
    // A device or pipe opened by name (\\.\pipe\x) is no file.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        fail(static_cast<int>(error));
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                     (writing ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        throw EInOutError(file_error::kTooManyOpenFiles);
    }
    fd_ = fd;
    identity_ = windows::identityOf(info);
    position_ = 0;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? S_IFDIR : S_IFREG;
}

CheckedFile CheckedFile::duplicate() const {
    requireOpen();
    CheckedFile copy;
    // The descriptor's own copy, on a handle of its own to the same open file.
    copy.fd_ = ::_dup(fd_);
    if (copy.fd_ < 0) throw EInOutError(file_error::kTooManyOpenFiles);
    copy.path_ = path_;
    copy.identity_ = identity_;
    return copy;
}

void CheckedFile::seek(std::int64_t offset) {
    requireOpen();
    if (offset < 0) throw EInOutError(file_error::kNegativeSeek);
    position_ = offset;
}

namespace {

// Reads up to `count` bytes at `offset`; 0 at the end; the system's error code as a negative.
long long readSome(HANDLE handle, std::uint64_t offset, void* buffer, std::size_t count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto ask = static_cast<DWORD>(std::min<std::size_t>(count, 1 << 30));
    if (::ReadFile(handle, buffer, ask, &got, &at)) return got;
    const DWORD error = ::GetLastError();
    return error == ERROR_HANDLE_EOF ? 0 : -static_cast<long long>(error);
}

}  // namespace

void CheckedFile::readExact(void* buffer, std::size_t count) {
    requireOpen();
    auto* at = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const long long got =
            readSome(handleOf(fd_), static_cast<std::uint64_t>(position_), at + done, count - done);
        if (got < 0) fail(static_cast<int>(-got));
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
        const long long got = readSome(handleOf(fd_), offset + done, at + done, count - done);
        if (got < 0) fail(static_cast<int>(-got));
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
        OVERLAPPED where{};
        const auto offset = static_cast<std::uint64_t>(position_);
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        const auto ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1 << 30));
        if (!::WriteFile(handleOf(fd_), at + done, ask, &put, &where)) {
            const DWORD error = ::GetLastError();
            // Space that ran out part way through is a write that accepted fewer bytes than
            // offered.
            const bool outOfSpace = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
            if (done > 0 && outOfSpace) throw EInOutError(file_error::kDiskFull);
            fail(static_cast<int>(error));
        }
        if (put == 0) throw EInOutError(file_error::kDiskFull);
        done += put;
        position_ += put;
    }
}

void CheckedFile::flushToDisk() {
    requireOpen();
    if (!::FlushFileBuffers(handleOf(fd_))) fail(static_cast<int>(::GetLastError()));
}

void CheckedFile::setPermissions(unsigned mode) {
    requireOpen();
    // Windows keeps one permission bit of its own: whether the file is read-only.
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handleOf(fd_), FileBasicInfo, &basic, sizeof basic))
        fail(static_cast<int>(::GetLastError()));
    const DWORD readOnly = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
    basic.FileAttributes = (basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) | readOnly;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handleOf(fd_), FileBasicInfo, &basic, sizeof basic))
        fail(static_cast<int>(::GetLastError()));
}

void CheckedFile::close() {
    requireOpen();
    // The descriptor is gone after _close whatever it reports, so it is never closed twice;
    // CloseHandle's own error is still the thread's last.
    if (::_close(std::exchange(fd_, -1)) != 0) fail(static_cast<int>(::GetLastError()));
}

std::uint64_t CheckedFile::size() const {
    requireOpen();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(fd_), &size)) fail(static_cast<int>(::GetLastError()));
    return static_cast<std::uint64_t>(size.QuadPart);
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
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handleOf(fd_), &info))
        fail(static_cast<int>(::GetLastError()));
    return windows::statusOf(info);
}

bool CheckedFile::tryLockExclusive() {
    requireOpen();
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(handleOf(fd_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &at))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    fail(static_cast<int>(error));
}

void CheckedFile::requireOpen() const {
    if (fd_ < 0) throw EInOutError(file_error::kFileNotOpen);
}

void CheckedFile::fail(int systemError) const {
    throw EInOutError(windows::codeForError(static_cast<unsigned long>(systemError)));
}

}  // namespace kesh
