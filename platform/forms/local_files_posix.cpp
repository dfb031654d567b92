/*
 * Asks the system for its host name and passes absolute paths through unchanged.
 */
#include <unistd.h>

#include <climits>

#include "platform/forms/local_files.h"

namespace kesh {

QString thisMachineName() {
    // One byte more, for the terminating zero.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name) != 0) return {};
    return QString::fromUtf8(name);
}

std::optional<std::string> filePathOfUrlPath(const std::string& path) {
    if (!path.starts_with('/')) return std::nullopt;
    return path;
}

}  // namespace kesh
