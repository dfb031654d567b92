#pragma once

#include <optional>
#include <string>

#include "platform/files/file_status.h"

namespace kesh {

// A descriptor open for reading, for a library that reads a file through one (libsndfile). The
// open never waits (a FIFO opens at once and yields no bytes), the descriptor is not inherited
// by child programs, and other programs may replace, rename or delete the file meanwhile, as
// on POSIX. -1, with errno set, when the file cannot be opened.
int openReadDescriptor(const std::string& path);

// The open file's status, or nothing when the system cannot say.
std::optional<FileStatus> descriptorStatus(int fd);

void closeDescriptor(int fd);

}  // namespace kesh
