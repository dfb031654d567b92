#include "platform/files/file_paths.h"

namespace kesh {

// Windows separates folders with either slash, and a drive's colon ends a folder part too.
std::string extractFilePath(std::string_view path) {
    const auto separator = path.find_last_of("\\/:");
    if (separator == std::string_view::npos) return {};
    return std::string(path.substr(0, separator + 1));
}

}  // namespace kesh
