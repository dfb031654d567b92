/*
 * Cuts a path just after its last slash; "a/b/" comes back whole.
 */
#include "platform/files/file_paths.h"

namespace kesh {

std::string extractFilePath(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(0, slash + 1));
}

}  // namespace kesh
