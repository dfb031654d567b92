/*
 * Makes a file that no name leads to: it first tries createUnnamed, and if that returns false,
 * creates a freshly named file exclusively and removes the name while the file stays open.
 */
#include "platform/files/nameless_file.h"

#include "platform/files/folder_steps.h"
#include "platform/files/leftover_files.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

CheckedFile namelessFileIn(const std::string& folder, std::string_view prefix,
                           std::string_view suffix) {
    CheckedFile file;
    // An unnamed file is made in the folder of the bound name.
    file.assign(folder + std::string(prefix) + std::string(suffix));
    if (file.createUnnamed()) return file;
    for (int attempt = 0;; ++attempt) {
        const std::string name = folder + kesh::temporaryName(prefix, suffix);
        file.assign(name);
        try {
            file.createExclusive();
        } catch (const EInOutError& error) {
            // Only a name already taken is retried: attempts 0 to 100 try 101 names before the
            // error leaves.
            if (error.code() != file_error::kFileExists || attempt == 100) throw;
            continue;
        }
        kesh::removeFileName(name);
        return file;
    }
}

}  // namespace kesh
