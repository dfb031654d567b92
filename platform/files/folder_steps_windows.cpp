#include <windows.h>

#include "platform/files/folder_steps.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/windows_paths.h"

namespace kesh {

void makePrivateFolder(const std::string& path) {
    windows::requireValidFileName(path);
    // The folder inherits the parent's ACL, which on a user's own folders is the user's.
    if (!::CreateDirectoryW(windows::widePath(path).c_str(), nullptr))
        throw EInOutError(windows::codeForError(::GetLastError()));
}

bool removeEmptyFolder(const std::string& path) noexcept {
    try {
        return ::RemoveDirectoryW(windows::widePath(path).c_str()) != 0;
    } catch (...) {
        return false;
    }
}

bool removeFileName(const std::string& path) noexcept {
    try {
        // The program opens every file sharing its deletion: the file goes once the last
        // handle on it is closed, the process's end included.
        return ::DeleteFileW(windows::widePath(path).c_str()) != 0;
    } catch (...) {
        return false;
    }
}

}  // namespace kesh
