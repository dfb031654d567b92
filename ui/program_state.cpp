#include "ui/program_state.h"

#include "pack/entry_file.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

std::string ProgramState::inProgramFolder(const std::string& name) const {
    if (folder_.empty()) throw EInOutError(file_error::kPathNotFound);
    return kesh::pathInFolder(folder_, name);
}

}  // namespace kesh
