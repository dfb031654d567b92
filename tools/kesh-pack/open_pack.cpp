/*
 * Opens a pack for a command and turns a thrown std::exception into a reported error and a false
 * result. Both overloads pass their opening step as a lambda to one shared try block, so callers
 * need only test the bool.
 */
#include <functional>

#include "pack/audio_pack.h"
#include "pack/pack_session.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {

namespace {

bool openedOrReported(const std::string& packPath, const std::function<void()>& open) {
    try {
        open();
        return true;
    } catch (const std::exception& error) {
        reportError(packPath, error.what());
        return false;
    }
}

}  // namespace

bool openPack(AudioPack& pack, const std::string& packPath) {
    return openedOrReported(packPath, [&] { pack.open(packPath); });
}

bool openPack(PackSession& session, const std::string& packPath, Opening opening) {
    return openedOrReported(packPath, [&] {
        if (opening == Opening::ToReplace)
            session.openToReplace(packPath);
        else
            session.open(packPath);
    });
}

}  // namespace kesh::pack_tool
