#include "platform/files/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/files/errno_codes.h"
#include "platform/files/file_paths.h"
#include "platform/files/kept_attributes.h"
#include "platform/files/leftover_files.h"
#include "platform/files/posix_status.h"
#include "platform/files/program_file.h"
#include "platform/files/range_copy.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

[[noreturn]] void fail(int errnoValue, const std::string& path) {
    throw EInOutError(file_error::codeForErrno(errnoValue, path));
}

[[noreturn]] void refuse() { throw EInOutError(file_error::kAccessDenied); }

bool inGroup(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

// The system's verdict, and also the file's own permission bits for the user's class: root
// passes any bits, yet a file that says it is read-only is not one to replace.
bool writableByUser(const std::string& path, const struct stat& info) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    const mode_t bit = info.st_uid == ::geteuid() ? S_IWUSR
                       : inGroup(info.st_gid)     ? S_IWGRP
                                                  : S_IWOTH;
    return (info.st_mode & bit) != 0;
}

// Checks what is at `target` now; what the file there has, when it may be replaced, or nothing
// when there is no file of that name.
std::optional<KeptAttributes> checkTarget(const std::string& target,
                                          const ReplacingFile::Options& options) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        // A missing folder on the way shows when the new file cannot be made in it.
        if (errno == ENOENT) return std::nullopt;
        fail(errno, target);
    }
    // A path that ends in its folder names no file to make: the folder itself is never replaced.
    // Whatever else is there (a link to nowhere, a folder) is kept when nothing may be replaced.
    if (!options.replaceExisting && !target.ends_with('/'))
        throw EInOutError(file_error::kFileExists);
    if (!S_ISREG(info.st_mode)) refuse();
    if (options.protectedFile == FileIdentity{info.st_dev, info.st_ino}) refuse();
    if (kesh::wouldRun(target, statusFromStat(info))) refuse();
    if (!writableByUser(target, info)) refuse();
    return KeptAttributes(target, info);
}

void flushFolder(const std::string& folder) {
    const std::string path = folder.empty() ? std::string(".") : folder;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(errno, path);
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0) fail(error, path);
}

// Runs `make` on a fresh hidden name in `folder`, and on another while the name exists already;
// returns the name it made.
template <class Make>
std::string underFreshName(const std::string& folder, const Make& make) {
    for (int attempt = 0;; ++attempt) {
        std::string name = folder + kesh::temporaryName();
        try {
            make(name);
            return name;
        } catch (const EInOutError& error) {
            if (error.code() != file_error::kFileExists || attempt == 100) throw;
        }
    }
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target, Options options)
    : target_(std::move(target)), options_(options) {
    kept_ = checkTarget(target_, options_);
    targetExisted_ = kept_.has_value();
    kesh::removeLeftovers(kesh::extractFilePath(target_));
    temporary_.assign(target_);
    if (!temporary_.createUnnamed()) createNamed();
    try {
        if (kept_) kept_->applyTo(temporary_.descriptor(), target_);
    } catch (...) {
        if (!hiddenName_.empty()) ::unlink(hiddenName_.c_str());
        throw;
    }
}

ReplacingFile::~ReplacingFile() {
    if (!hiddenName_.empty() && !committed_) ::unlink(hiddenName_.c_str());
}

void ReplacingFile::createNamed() {
    hiddenName_ = underFreshName(kesh::extractFilePath(target_), [this](const std::string& name) {
        temporary_.assign(name);
        temporary_.createExclusive();
    });
}

void ReplacingFile::writeExact(const void* buffer, std::size_t count) {
    temporary_.writeExact(buffer, count);
}

void ReplacingFile::copyFrom(const CheckedFile& source, std::uint64_t offset,
                             std::uint64_t length) {
    kesh::copyRange(source, offset, length, temporary_);
}

bool ReplacingFile::copyComparing(const CheckedFile& source, std::uint64_t offset,
                                  std::uint64_t length, const CheckedFile& other,
                                  std::uint64_t otherOffset) {
    return kesh::copyRangeComparing(source, offset, length, temporary_, other, otherOffset);
}

void ReplacingFile::commit() {
    if (kept_) kept_->restoreModeTo(temporary_.descriptor(), target_);
    if (options_.durable) temporary_.flushToDisk();
    if (hiddenName_.empty()) {
        commitUnnamed();
    } else {
        // The close may report a late write error (NFS and FUSE report one there): before
        // beforeNaming, which may let go of what the target now holds.
        temporary_.close();
        runBeforeNaming();
        place();
    }
    committed_ = true;
    if (options_.durable) flushFolder(kesh::extractFilePath(target_));
}

void ReplacingFile::commitUnnamed() {
    // Where there was no file to replace, the new one is named the target at once; the link
    // fails when a file of that name has appeared meanwhile, which only a rename may replace.
    if (!targetExisted_ || !options_.replaceExisting) {
        try {
            runBeforeNaming();
            linkAsTarget();
            return;
        } catch (const EInOutError& error) {
            if (!options_.replaceExisting || error.code() != file_error::kFileExists) throw;
        }
    }
    // A name of its own first: only a rename puts a file over another in one step.
    hiddenName_ = underFreshName(kesh::extractFilePath(target_),
                                 [this](const std::string& name) { temporary_.linkTo(name); });
    temporary_.close();
    runBeforeNaming();
    place();
}

void ReplacingFile::runBeforeNaming() {
    // Once, also when the link that was tried first met a new file of the target's name.
    if (const std::function<void()> step = std::exchange(options_.beforeNaming, nullptr)) step();
}

void ReplacingFile::linkAsTarget() {
    temporary_.linkTo(target_);
    const FileIdentity placed = temporary_.identity();
    try {
        temporary_.close();
    } catch (...) {
        struct stat info {};
        if (::lstat(target_.c_str(), &info) == 0 &&
            placed == FileIdentity{info.st_dev, info.st_ino})
            ::unlink(target_.c_str());
        throw;
    }
}

void ReplacingFile::place() {
    const char* from = hiddenName_.c_str();
    const char* to = target_.c_str();
    if (options_.replaceExisting) {
        if (options_.disposable && targetExisted_ &&
            ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
            struct stat old {};
            if (::lstat(from, &old) == 0 && S_ISREG(old.st_mode)) {
                ::unlink(from);
                return;
            }
            // Something else than a file took the target's name since it was checked (a
            // rename would have refused a folder): it gets its name back.
            ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
            refuse();
        }
        if (::rename(from, to) == 0) return;
        fail(errno, target_);
    }
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) fail(errno, target_);
    // Some file systems cannot rename without replacing; a second name fails the same way
    // when the target has appeared meanwhile.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return;
    }
    // Nor make a second name (FAT): the name is looked at, then the file renamed to it. A file
    // that appears between the two is replaced; such a file system leaves no way to close that
    // window.
    if (errno != EPERM && errno != EOPNOTSUPP) fail(errno, target_);
    struct stat info {};
    if (::lstat(to, &info) == 0) fail(EEXIST, target_);
    if (errno != ENOENT) fail(errno, target_);
    if (::rename(from, to) == 0) return;
    fail(errno, target_);
}

}  // namespace kesh
