/*
 * Reads a file's status with one stat or lstat call and converts it to a FileStatus. Both public
 * functions go through look and statusFromStat, and differ only in whether a missing name throws
 * or gives an empty result.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/errno_codes.h"
#include "platform/files/file_status.h"
#include "platform/files/posix_status.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

FileStatus statusFromStat(const struct stat& info) {
    const FileKind kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                          : S_ISDIR(info.st_mode) ? FileKind::Folder
                          : S_ISLNK(info.st_mode) ? FileKind::Link
                                                  : FileKind::Other;
    return {kind,
            {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
            static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
            static_cast<unsigned>(info.st_mode & 07777)};
}

namespace {

// For a link whose target is gone, Report still succeeds with the link's own status, while Follow
// fails with ENOENT.
int look(const std::string& path, LinkHandling links, struct stat& info) {
    return links == LinkHandling::Report ? ::lstat(path.c_str(), &info)
                                         : ::stat(path.c_str(), &info);
}

}  // namespace

FileStatus statusOf(const std::string& path, LinkHandling links) {
    struct stat info {};
    // errno must be read before any other system call; codeForErrno may itself call stat, but
    // works on the value handed to it.
    if (look(path, links, info) != 0) throw EInOutError(file_error::codeForErrno(errno, path));
    return statusFromStat(info);
}

std::optional<FileStatus> statusIfAny(const std::string& path, LinkHandling links) {
    struct stat info {};
    if (look(path, links, info) == 0) return statusFromStat(info);
    if (errno == ENOENT || errno == ENAMETOOLONG) return std::nullopt;
    throw EInOutError(file_error::codeForErrno(errno, path));
}

}  // namespace kesh
