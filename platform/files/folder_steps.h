#pragma once

#include <string>

namespace kesh {

// Steps on folders and names that the file runtime's bindings have none of their own for.

// Makes the folder at `path`, which must not exist yet (not even as a link), for the user alone
// (0700 on POSIX systems); a failure throws EInOutError with the system's code ("File exists"
// when anything has that name already).
void makePrivateFolder(const std::string& path);

// Removes the folder at `path` when it is empty and no link; false when it is not removed.
bool removeEmptyFolder(const std::string& path) noexcept;

// Removes the name `path` of a file, which goes on living for those who have it open; false
// when the name stays.
bool removeFileName(const std::string& path) noexcept;

}  // namespace kesh
