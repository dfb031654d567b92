#pragma once

#include <SDL.h>

namespace kesh {

// SDL2, and the thirty-odd libraries it brings with it, are loaded when the first sound is
// opened rather than when the program starts: most of a session is spent in the list, and the
// window comes up in half the time without them. Only the functions the device layer calls are
// looked up, each typed from SDL's own declaration.
struct SdlLibrary {
    decltype(&::SDL_InitSubSystem) SDL_InitSubSystem;
    decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem;
    decltype(&::SDL_GetError) SDL_GetError;
    decltype(&::SDL_OpenAudioDevice) SDL_OpenAudioDevice;
    decltype(&::SDL_CloseAudioDevice) SDL_CloseAudioDevice;
    decltype(&::SDL_PauseAudioDevice) SDL_PauseAudioDevice;
    decltype(&::SDL_LockAudioDevice) SDL_LockAudioDevice;
    decltype(&::SDL_UnlockAudioDevice) SDL_UnlockAudioDevice;
    decltype(&::SDL_GetAudioDeviceStatus) SDL_GetAudioDeviceStatus;
};

// Loads it on the first call. Throws LibraryLoadError, as libsndfile's loader does, when the
// library or one of its functions is missing; the next call tries again.
const SdlLibrary& sdlLibrary();

}  // namespace kesh
