/*
 * Turns an errno value into the Windows code for the same condition through one switch, in which
 * several errno values may share a code. Only ENOENT consults the path, by a second look at the
 * file system. A value with no case of its own, 0 included, ends as kGeneralFailure, so callers
 * call this only after a failure.
 */
#include "platform/files/errno_codes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/files/runtime_errors.h"

namespace kesh::file_error {
namespace {

// Windows codes for conditions that have no text of their own; each is the code of the same
// condition, so that no text ever names a different one.
constexpr int kInvalidHandle = 6;
constexpr int kNotEnoughMemory = 8;
constexpr int kNotReady = 21;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;
constexpr int kInvalidParameter = 87;
constexpr int kBusy = 170;
constexpr int kDiskFullOs = 112;
constexpr int kSeekOnDevice = 132;
constexpr int kFilenameTooLong = 206;
constexpr int kIoDevice = 1117;
constexpr int kCantResolveFilename = 1921;

bool parentIsFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // "/a/b" gives "/a", "/a" keeps its slash and gives "/", and a bare "a" gives ".", the current
    // folder.
    const std::string parent =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    struct stat info {};
    // stat follows links, so a link to a folder counts as one. It may overwrite errno, which is
    // harmless here because the caller's value was passed in as a copy.
    return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int codeForErrno(int errnoValue, const std::string& path) {
    switch (errnoValue) {
        case ENOENT:
            return parentIsFolder(path) ? kFileNotFound : kPathNotFound;
        case ENOTDIR:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return kAccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kDiskFullOs;
        case ENAMETOOLONG:
            return kFilenameTooLong;
        case EIO:
            return kIoDevice;
        case EBADF:
            return kInvalidHandle;
        case ENOMEM:
            return kNotEnoughMemory;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return kNotReady;
        case EBUSY:
            return kBusy;
        // A non-blocking lock request fails with EAGAIN while another holder has the lock.
        case EAGAIN:
            return kSharingViolation;
        case EEXIST:
            return kFileExists;
        case EINVAL:
        case EOVERFLOW:
            return kInvalidParameter;
        case ESPIPE:
            return kSeekOnDevice;
        case ELOOP:
            return kCantResolveFilename;
        default:
            return kGeneralFailure;
    }
}

}  // namespace kesh::file_error
