#include "platform/files/leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace kesh {

namespace {

constexpr char kPrefix[] = ".kesh-";
constexpr char kSuffix[] = ".tmp";
constexpr std::size_t kLetterCount = 6;
constexpr std::time_t kAbandonedAfterSeconds = 60;

// Reading a folder costs as much as a small write itself (25 µs for 130 files on ext4, more
// with more), so each folder is looked through once a minute at most: a leftover is gone at
// the latest two minutes after it was left, by the first write after that.
bool dueForALook(const std::string& folder) {
    using Clock = std::chrono::steady_clock;
    static std::mutex guard;
    static std::map<std::string, Clock::time_point> lastLook;
    const std::lock_guard<std::mutex> lock(guard);
    const Clock::time_point now = Clock::now();
    const auto [at, first] = lastLook.try_emplace(folder, now);
    if (first) return true;
    if (now - at->second < std::chrono::seconds(kAbandonedAfterSeconds)) return false;
    at->second = now;
    return true;
}

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string temporaryName() { return temporaryName(kPrefix, kSuffix); }

std::string temporaryName(std::string_view prefix, std::string_view suffix) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mutex guard;
    static std::mt19937_64 random{std::random_device{}()};
    std::string name(prefix);
    {
        const std::lock_guard<std::mutex> lock(guard);
        for (std::size_t i = 0; i < kLetterCount; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
    }
    return name.append(suffix);
}

bool isTemporaryName(const std::string& name) {
    const std::size_t prefix = sizeof kPrefix - 1;
    const std::size_t suffix = sizeof kSuffix - 1;
    if (name.size() != prefix + kLetterCount + suffix || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return false;
    for (std::size_t i = prefix; i < prefix + kLetterCount; ++i)
        if (!isAsciiLetterOrDigit(name[i])) return false;
    return true;
}

void removeLeftovers(const std::string& folder) {
    if (!dueForALook(folder)) return;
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
        if (now - info.st_mtime <= kAbandonedAfterSeconds) continue;
        ::unlinkat(fd, entry->d_name, 0);
    }
}

}  // namespace kesh
