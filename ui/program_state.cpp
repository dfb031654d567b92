#include "program_state.h"

#include "audio_pack.h"

namespace {
AudioPack pack;
std::string folder;
}  // namespace

AudioPack& openedPack() { return pack; }

const std::string& programFolder() { return folder; }

void setProgramFolder(std::string newFolder) { folder = std::move(newFolder); }
