#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kesh::pack_tool {

// The names of a list, one a line, from a regular file or "-" (standard input); nothing, with
// the reason reported, when the list cannot be had or has more than 123 names.
std::optional<std::vector<std::string>> readNameList(const std::string& path);

}  // namespace kesh::pack_tool
