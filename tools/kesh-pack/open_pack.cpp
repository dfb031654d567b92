/*
 * Opens a pack for a command, turning a std::exception from the opening into a reported message
 * and false.
 */
#include "pack/audio_pack.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {

bool openPack(AudioPack& pack, const std::string& packPath) {
    try {
        pack.open(packPath);
        return true;
    } catch (const std::exception& error) {
        reportError(packPath, error.what());
        return false;
    }
}

}  // namespace kesh::pack_tool
