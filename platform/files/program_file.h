#pragma once

#include <string>

#include "platform/files/file_status.h"

namespace kesh {

// Whether the regular file at `path`, whose status is `info` (not followed through a link),
// would run as a program: an execute bit and, at its start, an ELF header or a script's "#!".
// A file system without modes (FAT shows every file as executable) leaves a sound a sound. A
// file that has an execute bit but cannot be read, or that changed since `info` was taken,
// counts as one. The running program's own executable always counts, whatever its mode.
// On Windows, where no mode says it: a name whose extension PATHEXT lists, or .dll, .lnk or
// .scr, and a file that starts with "MZ" (an executable's header).
bool wouldRun(const std::string& path, const FileStatus& info);

}  // namespace kesh
