/*
 * Builds the paths entries are saved under and settles which record owns a file name that several
 * share.
 */
#include "pack/entry_file.h"

#include "pack/save_name.h"

namespace kesh {

std::string pathInFolder(const std::string& folder, std::string_view fileName) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path.append(fileName);
}

std::string entryFilePath(const std::string& folder, std::string_view storedName) {
    return pathInFolder(folder, saveFileName(storedName));
}

std::map<std::string, int> fileOwners(const std::vector<std::string>& names,
                                      const std::function<bool(int)>& hasData) {
    std::map<std::string, int> owners;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string file = saveFileName(names[i]);
        if (file.empty()) continue;
        const int index = static_cast<int>(i);
        const auto [owner, added] = owners.emplace(file, index);
        // A later record takes the name only from an owner without data. If records 2, 5 and 9
        // share a file and only 2 is empty, 5 takes it over and 9 does not.
        if (!added && !hasData(owner->second) && hasData(index)) owner->second = index;
    }
    return owners;
}

}  // namespace kesh
