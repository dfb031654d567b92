#pragma once

#include <windows.h>

#include "platform/files/file_status.h"

namespace kesh::windows {

// A file's identity and status from what GetFileInformationByHandle reports.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info);
FileStatus statusOf(const BY_HANDLE_FILE_INFORMATION& info);

// A handle on the file or folder at `path` itself (never what a link leads to), for its
// attributes only, sharing everything; INVALID_HANDLE_VALUE with the error left in
// GetLastError().
HANDLE openForAttributes(const std::string& path);

}  // namespace kesh::windows
