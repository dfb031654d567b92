#include "tests/support/open_descriptors.h"

#include <iterator>
#include <system_error>

int openDescriptorCount() {
    // The iterator's own descriptor is listed too, the same on every call.
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

int descriptorsOpenOn(const std::filesystem::path& file, const std::string& process) {
    std::error_code error;
    // A descriptor's link names the file by its canonical path.
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(file, error);
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + process + "/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error) == wanted) ++count;
    }
    return count;
}
