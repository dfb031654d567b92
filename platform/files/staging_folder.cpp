#include "platform/files/staging_folder.h"

#include "platform/files/folder_steps.h"
#include "platform/files/leftover_files.h"
#include "platform/files/nameless_file.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

constexpr char kPrefix[] = ".kesh-staging-";
constexpr std::size_t kLetterCount = 6;

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A fresh folder of the pattern in `parent`; the name of whatever is there already is left to
// it.
std::string makeStagingFolder(const std::string& parent) {
    for (int attempt = 0;; ++attempt) {
        const std::string path = parent + kesh::temporaryName(kPrefix, "");
        try {
            kesh::makePrivateFolder(path);
            return path + '/';
        } catch (const EInOutError& error) {
            if (error.code() != file_error::kFileExists || attempt == 100) throw;
        }
    }
}

}  // namespace

StagingFolder::StagingFolder(std::string parent) : parent_(std::move(parent)) {
    // Making the folder is a write there, which removes what killed runs left.
    kesh::removeLeftovers(parent_);
    path_ = makeStagingFolder(parent_);
}

StagingFolder::~StagingFolder() { kesh::removeEmptyFolder(path_.substr(0, path_.size() - 1)); }

CheckedFile StagingFolder::newFile() {
    try {
        return kesh::namelessFileIn(path_, ".kesh-", ".tmp");
    } catch (const EInOutError& error) {
        // A folder that stood empty for a while may have been taken for a killed run's: made
        // again, under the same name, for this run's next files.
        const bool gone =
            error.code() == file_error::kFileNotFound || error.code() == file_error::kPathNotFound;
        if (!gone) throw;
        kesh::makePrivateFolder(path_.substr(0, path_.size() - 1));
        return kesh::namelessFileIn(path_, ".kesh-", ".tmp");
    }
}

bool isStagingFolderName(const std::string& name) {
    const std::size_t prefix = sizeof kPrefix - 1;
    if (name.size() != prefix + kLetterCount || !name.starts_with(kPrefix)) return false;
    for (std::size_t i = prefix; i < name.size(); ++i)
        if (!isAsciiLetterOrDigit(name[i])) return false;
    return true;
}

}  // namespace kesh
