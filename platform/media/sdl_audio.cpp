#include "platform/media/sdl_audio.h"

#include <SDL.h>

#include "platform/media/mci_error.h"
#include "platform/media/sdl_library.h"
#include "platform/sound/shared_library.h"

namespace kesh {

namespace {

// The device layer's failures carry the loader's text as their own, as a sound that cannot be
// read does.
const SdlLibrary& loadedSdl() {
    try {
        return sdlLibrary();
    } catch (const LibraryLoadError& error) {
        throw EMCIDeviceError(error.what());
    }
}

}  // namespace

SdlAudioSubsystem::SdlAudioSubsystem() {
    // Its signal handlers are left out by the program's start (leaveSignalsToTheProgram).
    const SdlLibrary& sdl = loadedSdl();
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw EMCIDeviceError(sdl.SDL_GetError());
}

SdlAudioSubsystem::~SdlAudioSubsystem() { sdlLibrary().SDL_QuitSubSystem(SDL_INIT_AUDIO); }

}  // namespace kesh
