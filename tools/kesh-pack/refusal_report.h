#pragma once

#include <functional>
#include <optional>
#include <string>

#include "pack/new_pack.h"

namespace kesh::pack_tool {

// Runs the planning of a pack; when it is refused, reports every entry in its way, as `nameOf`
// names it, and gives nothing.
std::optional<NewPack> planOrReport(const std::function<NewPack()>& plan,
                                    const std::function<std::string(int)>& nameOf);

}  // namespace kesh::pack_tool
