#include "platform/files/kept_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/files/errno_codes.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

// The attributes a careful editor keeps: the user's own, and the ACL (a default ACL only a
// folder has). Others belong to the system (security labels) or to root (trusted.).
bool kept(std::string_view name) {
    return name.starts_with("user.") || name == "system.posix_acl_access" ||
           name == "system.posix_acl_default";
}

// The process may not, or the file system cannot hold it.
bool cannotKeep(int error) {
    return error == EPERM || error == EACCES || error == ENOSYS || error == EOPNOTSUPP ||
           error == ENOTSUP || error == EINVAL || error == ENOSPC || error == E2BIG ||
           error == EDQUOT || error == ERANGE;
}

// A file with an execute bit may come to hold bytes that run (a pack's entry is any bytes): with
// set-user-ID or set-group-ID they would run with its owner's or group's rights, so those go.
mode_t keptMode(mode_t mode) {
    mode &= 07777;
    if ((mode & 0111) != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    return mode;
}

// The whole list, or of one attribute's value, read with `read(buffer, size)`; empty when the
// file system has none. Each is asked again should it grow between the two calls.
template <class Read>
std::string readGrowing(const Read& read) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size <= 0) return {};
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t got = read(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno != ERANGE) return {};
    }
    return {};
}

}  // namespace

KeptAttributes::KeptAttributes(const std::string& path, const struct stat& info)
    : owner_(info.st_uid), group_(info.st_gid), mode_(keptMode(info.st_mode)) {
    const char* at = path.c_str();
    const std::string names = readGrowing(
        [at](char* buffer, std::size_t size) { return ::llistxattr(at, buffer, size); });
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = names.find('\0', start);
        const std::string name = names.substr(start, end - start);
        start = end == std::string::npos ? names.size() : end + 1;
        if (!kept(name)) continue;
        const char* key = name.c_str();
        std::string value = readGrowing([at, key](char* buffer, std::size_t size) {
            return ::lgetxattr(at, key, buffer, size);
        });
        attributes_.emplace_back(name, std::move(value));
    }
}

void KeptAttributes::applyTo(int fd, const std::string& path) const {
    const auto check = [&path](int result) {
        if (result != 0 && !cannotKeep(errno))
            throw EInOutError(file_error::codeForErrno(errno, path));
        return result == 0;
    };
    // Owner first: a change of owner clears set-user-ID and set-group-ID, which the mode then
    // gives back. One who may not give the file away may still give it a group of their own.
    struct stat now {};
    if (::fstat(fd, &now) != 0) throw EInOutError(file_error::codeForErrno(errno, path));
    if (now.st_uid != owner_ || now.st_gid != group_) {
        if (!check(::fchown(fd, owner_, group_)) && now.st_gid != group_)
            check(::fchown(fd, static_cast<uid_t>(-1), group_));
    }
    // The ACL sets the group bits from its mask; the mode, set last, agrees with it.
    for (const auto& [name, value] : attributes_)
        check(::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0));
    check(::fchmod(fd, mode_));
}

void KeptAttributes::restoreModeTo(int fd, const std::string& path) const {
    if ((mode_ & (S_ISUID | S_ISGID)) == 0) return;
    if (::fchmod(fd, mode_) != 0 && !cannotKeep(errno))
        throw EInOutError(file_error::codeForErrno(errno, path));
}

}  // namespace kesh
