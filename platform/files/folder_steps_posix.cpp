#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/errno_codes.h"
#include "platform/files/folder_steps.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

void makePrivateFolder(const std::string& path) {
    // mkdir never follows a link at the path: whatever has the name, the call fails.
    if (::mkdir(path.c_str(), 0700) != 0) throw EInOutError(file_error::codeForErrno(errno, path));
}

bool removeEmptyFolder(const std::string& path) noexcept { return ::rmdir(path.c_str()) == 0; }

bool removeFileName(const std::string& path) noexcept { return ::unlink(path.c_str()) == 0; }

}  // namespace kesh
