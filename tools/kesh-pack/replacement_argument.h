#pragma once

#include <optional>
#include <string>

#include "pack/pack_replacement.h"

namespace kesh {

class AudioPack;

namespace pack_tool {

// SELECTOR=FILE or SELECTOR=FILE:NEWNAME, read against the pack's names; nothing when no entry
// is selected.
std::optional<Replacement> parseReplacement(const AudioPack& pack, const std::string& argument);

// Why the argument cannot be a replacement whatever the pack holds; "" when it can.
std::string invalidReplacement(const std::string& argument);

}  // namespace pack_tool

}  // namespace kesh
