/*
 * Reads a file's status through a handle opened for its attributes alone. Both public functions
 * call look, which opens, queries and closes, and yields either a status or a Windows error code.
 * statusOf throws on every such code, while statusIfAny first sorts out those that mean no file
 * has the name.
 */
#include <windows.h>

#include "platform/files/file_status.h"
#include "platform/files/runtime_errors.h"
#include "platform/files/windows_files.h"
#include "platform/files/windows_paths.h"

namespace kesh {

namespace windows {

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined: high 1 and low 2 give 4294967298.
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

FileStatus statusOf(const BY_HANDLE_FILE_INFORMATION& info) {
    const DWORD attributes = info.dwFileAttributes;
    // The order matters: a link to a folder carries the directory attribute too, and must be
    // reported as a link.
    const FileKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::Link
                          : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FileKind::Folder
                          : (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? FileKind::Other
                                                                           : FileKind::Regular;
    // FILETIME counts 100 ns from 1601, 11,644,473,600 s before 1970.
    const std::int64_t written =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    // A write one second after the start of 1970 leaves 10,000,000 ticks after the subtraction,
    // which times 100 is 1,000,000,000 ns.
    return {
        kind, identityOf(info),
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow),
        (written - 116'444'736'000'000'000) * 100,
        (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444u : 0666u};
}

// The caller owns the handle and must close it. Backup semantics are needed to open a folder at
// all, and full sharing lets others go on reading, writing or deleting the file meanwhile. Without
// followLinks the link itself is opened.
HANDLE openForAttributes(const std::string& path, bool followLinks) {
    return ::CreateFileW(
        widePath(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : DWORD{FILE_FLAG_OPEN_REPARSE_POINT}),
        nullptr);
}

HANDLE openForAttributes(const std::string& path) { return openForAttributes(path, false); }

}  // namespace windows

namespace {

// The status, or the Windows error code.
std::optional<FileStatus> look(const std::string& path, LinkHandling links, DWORD& error) {
    windows::requireValidFileName(path);
    const HANDLE handle = windows::openForAttributes(path, links == LinkHandling::Follow);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = ::GetFileInformationByHandle(handle, &info);
    // The error is fetched before CloseHandle, which could replace it.
    error = got ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    if (!got) return std::nullopt;
    return windows::statusOf(info);
}

}  // namespace

FileStatus statusOf(const std::string& path, LinkHandling links) {
    DWORD error = 0;
    if (std::optional<FileStatus> status = look(path, links, error)) return *status;
    throw EInOutError(windows::codeForError(error));
}

std::optional<FileStatus> statusIfAny(const std::string& path, LinkHandling links) {
    DWORD error = 0;
    if (std::optional<FileStatus> status = look(path, links, error)) return status;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_FILENAME_EXCED_RANGE)
        return std::nullopt;
    throw EInOutError(windows::codeForError(error));
}

}  // namespace kesh
