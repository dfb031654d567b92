#include "open_descriptors.h"

#include <filesystem>
#include <iterator>

int openDescriptorCount() {
    // The iterator's own descriptor is listed too, the same on every call.
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}
