#pragma once

#include <string>
#include <string_view>

namespace kesh {

// The folder part of a file path, including its trailing separator ("/opt/kesh/kesh" gives
// "/opt/kesh/", "/kesh" gives "/"); empty when the path has no folder part.
std::string extractFilePath(std::string_view path);

}  // namespace kesh
