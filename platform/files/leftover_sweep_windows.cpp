#include <windows.h>

#include <functional>

#include "platform/files/leftover_files.h"
#include "platform/files/leftover_sweep.h"
#include "platform/files/staging_folder.h"
#include "platform/files/windows_paths.h"

namespace kesh {

namespace {

std::uint64_t ticks(const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Calls `found` for each entry of `folder` (with its trailing separator) whose name matches the
// wildcard `pattern`, with its full wide path.
void forEachMatching(
    const std::string& folder, const char* pattern,
    const std::function<void(const WIN32_FIND_DATAW&, const std::wstring&)>& found) {
    std::wstring wide;
    try {
        wide = windows::widePath((folder.empty() ? std::string(".\\") : folder) + pattern);
    } catch (const std::exception&) {
        return;
    }
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    const std::wstring prefix = wide.substr(0, wide.find_last_of(L'\\') + 1);
    do {
        found(entry, prefix + entry.cFileName);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
}

constexpr DWORD kNotAFile =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

void removeAbandonedIn(const std::string& folder, std::uint64_t oldest, bool nested) {
    forEachMatching(folder, ".kesh-*.tmp",
                    [&](const WIN32_FIND_DATAW& found, const std::wstring& path) {
                        // Only files: a folder or a link of that name is left alone.
                        if ((found.dwFileAttributes & kNotAFile) != 0) return;
                        if (!isTemporaryName(windows::narrowText(found.cFileName))) return;
                        if (ticks(found.ftLastWriteTime) >= oldest) return;
                        // What the user may not delete (another user's file) stays: DeleteFileW
                        // refuses it.
                        ::DeleteFileW(path.c_str());
                    });
    if (nested) return;
    // A run's staging folder holds its files by their handles alone: one left standing a while
    // is empty, or holds leftovers of the same pattern. A file still open there is only marked
    // for deletion, and the folder stays until it is closed.
    forEachMatching(
        folder, ".kesh-staging-*", [&](const WIN32_FIND_DATAW& found, const std::wstring& path) {
            if ((found.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                FILE_ATTRIBUTE_DIRECTORY)
                return;
            const std::string name = windows::narrowText(found.cFileName);
            if (!isStagingFolderName(name) || ticks(found.ftLastWriteTime) >= oldest) return;
            removeAbandonedIn((folder.empty() ? std::string(".\\") : folder) + name + "\\", oldest,
                              true);
            ::RemoveDirectoryW(path.c_str());
        });
}

}  // namespace

void removeAbandonedFiles(const std::string& folder, int seconds) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    removeAbandonedIn(folder, ticks(now) - std::uint64_t(seconds) * 10'000'000, false);
}

}  // namespace kesh
