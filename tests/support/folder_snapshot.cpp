/*
 * Walks the folder recursively and describes each entry by its own type, keyed by its path
 * relative to the folder, so two snapshots can be compared as plain maps.
 */
#include "tests/support/folder_snapshot.h"

#include <vector>

#include "tests/support/temp_folder.h"

std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        std::string& seen = all[fs::relative(entry.path(), folder).string()];
        if (fs::is_symlink(status)) {
            seen = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            const std::vector<char> bytes = readWholeFile(entry.path().string());
            // The permission bits are written in decimal: a file of mode 0644 holding "abc" gives
            // "420 abc".
            seen = std::to_string(static_cast<int>(status.permissions())) + " " +
                   std::string(bytes.begin(), bytes.end());
        } else {
            seen = "type " + std::to_string(static_cast<int>(status.type()));
        }
    }
    return all;
}
