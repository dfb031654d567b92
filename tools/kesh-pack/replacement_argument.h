#pragma once

#include <optional>
#include <string>

class AudioPack;

namespace kesh_pack {

struct ParsedReplacement {
    int index;
    std::string file;
    std::optional<std::string> newName;
};

// SELECTOR=FILE or SELECTOR=FILE:NEWNAME, read against the pack's names; nothing when no entry
// is selected.
std::optional<ParsedReplacement> parseReplacement(const AudioPack& pack,
                                                  const std::string& argument);

// Why the argument cannot be a replacement whatever the pack holds; "" when it can.
std::string invalidReplacement(const std::string& argument);

}  // namespace kesh_pack
