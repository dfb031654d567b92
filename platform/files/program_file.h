#pragma once

#include <sys/stat.h>

#include <string>

namespace kesh {

// Whether the regular file at `path`, whose status is `info` (not followed through a link),
// would run as a program: an execute bit and, at its start, an ELF header or a script's "#!".
// A file system without modes (FAT shows every file as executable) leaves a sound a sound. A
// file that has an execute bit but cannot be read, or that changed since `info` was taken,
// counts as one. The running program's own executable always counts, whatever its mode.
bool wouldRun(const std::string& path, const struct stat& info);

}  // namespace kesh
