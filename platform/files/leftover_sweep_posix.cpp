#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "platform/files/leftover_files.h"
#include "platform/files/leftover_sweep.h"
#include "platform/files/staging_folder.h"

namespace kesh {

namespace {

// Whether the entry `name` of the folder `fd` is a `type` (S_IFREG, S_IFDIR) of the user's own,
// itself and no link, untouched for more than `seconds`.
bool abandoned(int fd, const char* name, mode_t type, std::time_t now, int seconds) {
    struct stat info {};
    if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if ((info.st_mode & S_IFMT) != type || info.st_uid != ::geteuid()) return false;
    return now - info.st_mtime > seconds;
}

// Removes the abandoned leftovers from the folder `fd`, which it takes; `nested` when the folder
// is a staging folder, whose own staging folders are no run's.
void removeAbandonedIn(int fd, std::time_t now, int seconds, bool nested) {
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(fd), ::closedir);
    if (!entries) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
        // A cheap look at the name first: a folder of many files costs no more than its reading.
        if (entry->d_name[0] != '.') continue;
        if (kesh::isTemporaryName(entry->d_name)) {
            if (abandoned(fd, entry->d_name, S_IFREG, now, seconds))
                ::unlinkat(fd, entry->d_name, 0);
        } else if (!nested && kesh::isStagingFolderName(entry->d_name)) {
            // A run's staging folder holds its files by their descriptors alone: one left
            // standing a while is empty, or holds leftovers of the same pattern.
            if (!abandoned(fd, entry->d_name, S_IFDIR, now, seconds)) continue;
            const int inner =
                ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) continue;
            removeAbandonedIn(inner, now, seconds, true);
            ::unlinkat(fd, entry->d_name, AT_REMOVEDIR);
        }
    }
}

}  // namespace

void removeAbandonedFiles(const std::string& folder, int seconds) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    removeAbandonedIn(fd, std::time(nullptr), seconds, false);
}

}  // namespace kesh
