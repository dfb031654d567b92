#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/file_identity.h"

namespace kesh {

// What a name in a folder is, as the system reports it without opening it.
enum class FileKind { Regular, Folder, Link, Other };

struct FileStatus {
    FileKind kind = FileKind::Other;
    FileIdentity identity;
    std::int64_t size = 0;
    // The time of the last write, in nanoseconds since 1970.
    std::int64_t modified = 0;
    // The permission bits as POSIX numbers them (07777); on Windows 0666, or 0444 for a file
    // with the read-only attribute.
    unsigned permissions = 0;
    bool operator==(const FileStatus&) const = default;
};

// Whether links are followed to what they name, or reported as links.
enum class LinkHandling { Follow, Report };

// The status of the file at `path`; a failure throws EInOutError with the system's code ("File
// not found" for a missing file, "Invalid filename" for a missing folder on the way).
FileStatus statusOf(const std::string& path, LinkHandling links);

// The same, or nothing when no file has that name (neither the file nor a folder on its way
// exists, or the name is too long for any file to have it); other failures throw.
std::optional<FileStatus> statusIfAny(const std::string& path, LinkHandling links);

}  // namespace kesh
