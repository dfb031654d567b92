#include "sdl_audio.h"

#include <SDL.h>

#include "mci_error.h"
#include "sdl_library.h"

SdlAudioSubsystem::SdlAudioSubsystem() {
    const SdlLibrary& sdl = sdlLibrary();
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw EMCIDeviceError(sdl.SDL_GetError());
}

SdlAudioSubsystem::~SdlAudioSubsystem() { sdlLibrary().SDL_QuitSubSystem(SDL_INIT_AUDIO); }
