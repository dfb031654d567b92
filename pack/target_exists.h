#pragma once

namespace kesh {

// Why kesh-pack leaves a file alone that it was not told it may replace: the reason given for
// an entry's file and for a new pack alike, whenever the file turns out to be there.
inline constexpr const char* kTargetExists = "exists; --force replaces it";

}  // namespace kesh
