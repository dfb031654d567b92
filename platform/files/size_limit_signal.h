#pragma once

namespace kesh {

// A write past the process's file size limit (`ulimit -f`) fails with EFBIG, as on a full disk,
// instead of killing the program with SIGXFSZ and leaving its temporary file behind. Programs
// call this once at start; child processes inherit it.
void failWritesPastTheSizeLimit();

}  // namespace kesh
