#pragma once

#include <string>
#include <string_view>

namespace kesh {

// The file name an entry is saved under: the last component of its stored name, the part after
// the last backslash, slash or drive colon, so that no stored name can reach outside the folder
// it is saved into. A component that is empty or only dots names no file and yields "", which
// leaves the target naming the folder itself.
std::string saveFileName(std::string_view storedName);

}  // namespace kesh
