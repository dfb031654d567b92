#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "platform/files/leftover_files.h"
#include "platform/files/leftover_sweep.h"

namespace kesh {

void removeAbandonedFiles(const std::string& folder, int seconds) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(fd), ::closedir);
    if (!entries) {
        ::close(fd);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(entries.get())) {
        // A cheap look at the name first: a folder of many files costs no more than its reading.
        if (entry->d_name[0] != '.' || !isTemporaryName(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (now - info.st_mtime <= seconds) continue;
        ::unlinkat(fd, entry->d_name, 0);
    }
}

}  // namespace kesh
