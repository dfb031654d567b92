/*
 * Decides whether a file counts as a program from its identity, its execute bits and its first
 * four bytes. wouldRun compares it with the running executable first, and opens the file only when
 * an execute bit is set. Doubt while reading, such as a failed open or a changed identity, is
 * answered with true.
 */
#include "platform/files/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/files/file_identity.h"
#include "platform/files/posix_status.h"

namespace kesh {

namespace {

std::optional<FileIdentity> runningExecutable() {
    struct stat info {};
    if (::stat("/proc/self/exe", &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool startsAsProgram(const std::string& path, const FileStatus& info) {
    // Not through a link, without waiting, and only the file that was looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;
    struct stat opened {};
    char start[4] = {};
    // Stays -1 when the check below fails, so a replaced or non-regular file counts as a program.
    ssize_t got = -1;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        statusFromStat(opened).identity == info.identity) {
        do {
            got = ::pread(fd, start, sizeof start, 0);
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got < 0) return true;
    const auto length = static_cast<std::size_t>(got);
    // The literal is split because E is a hex digit and would otherwise join the \x7f escape.
    return (length >= 4 && std::memcmp(start,
                                       "\x7f"
                                       "ELF",
                                       4) == 0) ||
           (length >= 2 && std::memcmp(start, "#!", 2) == 0);
}

}  // namespace

bool wouldRun(const std::string& path, const FileStatus& info) {
    // The executable cannot change while the program runs, so it is looked up once.
    static const std::optional<FileIdentity> self = runningExecutable();
    if (self == info.identity) return true;
    return (info.permissions & 0111) != 0 && startsAsProgram(path, info);
}

}  // namespace kesh
