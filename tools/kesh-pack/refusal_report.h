#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pack/pack_difference.h"

namespace kesh::pack_tool {

// Runs the writing of a pack and gives the records it changed; when it is refused or not
// written, reports why (every entry in the way, as `nameOf` names it) and gives nothing.
std::optional<std::vector<RecordDifference>> writtenOrReported(
    const std::function<std::vector<RecordDifference>()>& write,
    const std::function<std::string(int)>& nameOf);

}  // namespace kesh::pack_tool
