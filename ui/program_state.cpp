#include "program_state.h"

#include "entry_file.h"
#include "runtime_errors.h"

std::string ProgramState::inProgramFolder(const std::string& name) const {
    if (folder_.empty()) throw EInOutError(file_error::kPathNotFound);
    return pathInFolder(folder_, name);
}
