#include "program_state.h"

#include "audio_pack.h"
#include "entry_file.h"
#include "runtime_errors.h"

namespace {
AudioPack pack;
std::string folder;
}  // namespace

AudioPack& openedPack() { return pack; }

const std::string& programFolder() { return folder; }

void setProgramFolder(std::string newFolder) { folder = std::move(newFolder); }

std::string inProgramFolder(const std::string& name) {
    if (folder.empty()) throw EInOutError(file_error::kPathNotFound);
    return pathInFolder(folder, name);
}
