#pragma once

#include <string>

namespace kesh {

class AudioPack;

namespace pack_tool {

// Whether `selector` is all digits, and so an index rather than a name.
bool isIndexSelector(const std::string& selector);

// Why `selector`, all digits, numbers no record; "" when it does or is a name.
std::string invalidIndexSelector(const std::string& selector);

// The entry an index (0 to 122) or exact name selects, the first of the name when several have
// it; -1 when there is none.
int findEntry(const AudioPack& pack, const std::string& selector);

}  // namespace pack_tool

}  // namespace kesh
