#pragma once

#include <QString>
#include <optional>
#include <string>

namespace kesh {

// This computer's name, as a file: URL names its host; empty when the system does not say.
QString thisMachineName();

// The file a local file: URL's path names, given as its decoded bytes ("/home/a.wad", on
// Windows "/C:/a.wad"); nothing for a path that names no file of this system (not absolute).
std::optional<std::string> filePathOfUrlPath(const std::string& path);

}  // namespace kesh
