/*
 * Opens a file with CreateFileW and wraps the handle in a C runtime descriptor, reporting Windows
 * errors through errno. From then on the descriptor owns the handle: closeDescriptor releases
 * both, and descriptorStatus only borrows the handle to query it.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/files/read_descriptor.h"
#include "platform/files/windows_files.h"
#include "platform/files/windows_paths.h"

namespace kesh {

namespace {

// ERROR_SHARING_VIOLATION, for example, becomes EACCES; a code not listed becomes EIO.
int errnoFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return EINVAL;
        default:
            return EIO;
    }
}

}  // namespace

int openReadDescriptor(const std::string& path) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    try {
        windows::requireValidFileName(path);
        handle = ::CreateFileW(windows::widePath(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } catch (const std::exception&) {
        // Callers expect -1, not an exception; no handle is open yet, so none needs closing.
        errno = EINVAL;
        return -1;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFor(::GetLastError());
        return -1;
    }
    // _O_BINARY keeps the runtime from translating line ends or stopping at Ctrl+Z.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    // A failed wrap leaves the handle with this function, which must close it.
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

std::optional<FileStatus> descriptorStatus(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return windows::statusOf(info);
}

void closeDescriptor(int fd) { ::_close(fd); }

}  // namespace kesh
