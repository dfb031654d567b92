#pragma once

#include <string>
#include <string_view>

#include "pack/audio_pack.h"

namespace kesh {

// What outlives a command, held by the window for as long as it lives: the open pack, with its
// directory and file binding, and the program folder the preview and saved files go into.
class ProgramState {
public:
    AudioPack& openedPack() { return pack_; }

    // The folder of the program's executable, with its trailing separator.
    const std::string& programFolder() const { return folder_; }
    void setProgramFolder(std::string folder) { folder_ = std::move(folder); }

    // `name` in the program folder. Throws EInOutError ("Invalid filename") while the folder is
    // not known, so that no file is ever written relative to whatever the current folder is.
    std::string inProgramFolder(const std::string& name) const;
    // The file the entry named `storedName` is saved to in the program folder, as kesh-pack's
    // extract names it (entryFilePath). Throws as inProgramFolder does.
    std::string entryFileInProgramFolder(std::string_view storedName) const;

private:
    const std::string& knownProgramFolder() const;

    AudioPack pack_;
    std::string folder_;
};

}  // namespace kesh
