#include <windows.h>

#include "platform/files/leftover_files.h"
#include "platform/files/leftover_sweep.h"
#include "platform/files/windows_paths.h"

namespace kesh {

void removeAbandonedFiles(const std::string& folder, int seconds) {
    std::wstring pattern;
    try {
        pattern = windows::widePath((folder.empty() ? std::string(".\\") : folder) + ".kesh-*.tmp");
    } catch (const std::exception&) {
        return;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    };
    const std::uint64_t oldest = ticks(now) - std::uint64_t(seconds) * 10'000'000;
    const std::wstring prefix = pattern.substr(0, pattern.find_last_of(L'\\') + 1);
    do {
        // Only files: a folder or a link of that name is left alone.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                       FILE_ATTRIBUTE_DEVICE)) != 0)
            continue;
        if (!isTemporaryName(windows::narrowText(found.cFileName))) continue;
        if (ticks(found.ftLastWriteTime) >= oldest) continue;
        // What the user may not delete (another user's file) stays: DeleteFileW refuses it.
        ::DeleteFileW((prefix + found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace kesh
