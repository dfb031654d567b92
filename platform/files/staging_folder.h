#pragma once

#include <string>

#include "platform/files/checked_file.h"

namespace kesh {

// A hidden folder of a run's own in `parent` for the files it keeps until it has done with them
// (the sounds the window holds for a pack's changes): ".kesh-staging-" and six letters or
// digits, for the user alone. Its files have no name: each is held by its descriptor alone and
// vanishes with it, also when the process is killed, so that a killed run leaves at most the
// empty folder, which a later write into `parent` removes (removeLeftovers). The folder is
// removed when this goes, once the files made in it are closed.
class StagingFolder {
public:
    // Makes the folder; throws EInOutError when it cannot be made.
    explicit StagingFolder(std::string parent);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // A new empty file in the folder, open for reading and writing, that no name leads to.
    // Throws EInOutError.
    CheckedFile newFile();

    // With its trailing separator.
    const std::string& path() const noexcept { return path_; }

private:
    std::string parent_;
    std::string path_;
};

// Whether `name` (a name in a folder, without the folder) is of a staging folder's pattern.
bool isStagingFolderName(const std::string& name);

}  // namespace kesh
