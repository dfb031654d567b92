#pragma once

#include <sys/stat.h>

#include "platform/files/file_status.h"

namespace kesh {

// A status the system gave, as the file runtime reports it.
FileStatus statusFromStat(const struct stat& info);

}  // namespace kesh
