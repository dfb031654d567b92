#include "sdl_audio.h"

#include <SDL.h>

#include "mci_error.h"

SdlAudioSubsystem::SdlAudioSubsystem() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw EMCIDeviceError(SDL_GetError());
}

SdlAudioSubsystem::~SdlAudioSubsystem() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
