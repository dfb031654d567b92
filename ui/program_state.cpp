/*
 * Builds paths in the program folder; both builders get the folder through one check that throws
 * while it is empty, so no path is built before that.
 */
#include "ui/program_state.h"

#include "pack/entry_file.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

const std::string& ProgramState::knownProgramFolder() const {
    if (folder_.empty()) throw EInOutError(file_error::kPathNotFound);
    return folder_;
}

std::string ProgramState::inProgramFolder(const std::string& name) const {
    return pathInFolder(knownProgramFolder(), name);
}

std::string ProgramState::entryFileInProgramFolder(std::string_view storedName) const {
    return entryFilePath(knownProgramFolder(), storedName);
}

}  // namespace kesh
