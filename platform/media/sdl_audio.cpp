#include "sdl_audio.h"

#include <SDL.h>

#include "audio_libraries.h"

#include "mci_error.h"

SdlAudioSubsystem::SdlAudioSubsystem() {
    const AudioLibraries& sdl = audioLibraries();
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw EMCIDeviceError(sdl.SDL_GetError());
}

SdlAudioSubsystem::~SdlAudioSubsystem() { audioLibraries().SDL_QuitSubSystem(SDL_INIT_AUDIO); }
