#include "platform/files/leftover_files.h"

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "platform/files/leftover_sweep.h"

namespace kesh {

namespace {

constexpr char kPrefix[] = ".kesh-";
constexpr char kSuffix[] = ".tmp";
constexpr std::size_t kLetterCount = 6;
constexpr int kAbandonedAfterSeconds = 60;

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
    if (dueForALook(folder)) removeAbandonedFiles(folder, kAbandonedAfterSeconds);
}

}  // namespace kesh
