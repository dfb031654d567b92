#pragma once

#include <SDL_audio.h>

// SDL2, and the thirty-odd libraries it brings with it, are loaded when the first sound is
// opened rather than when the program starts: most of a session is spent in the list, and the
// window comes up in half the time without them. Only the functions the device layer calls are
// looked up.
struct SdlLibrary {
    int (*SDL_InitSubSystem)(Uint32 flags);
    void (*SDL_QuitSubSystem)(Uint32 flags);
    const char* (*SDL_GetError)();
    SDL_bool (*SDL_SetHint)(const char* name, const char* value);
    SDL_AudioDeviceID (*SDL_OpenAudioDevice)(const char* device, int iscapture,
                                             const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                             int allowed_changes);
    void (*SDL_CloseAudioDevice)(SDL_AudioDeviceID dev);
    void (*SDL_PauseAudioDevice)(SDL_AudioDeviceID dev, int pause_on);
    void (*SDL_LockAudioDevice)(SDL_AudioDeviceID dev);
    void (*SDL_UnlockAudioDevice)(SDL_AudioDeviceID dev);
    SDL_AudioStatus (*SDL_GetAudioDeviceStatus)(SDL_AudioDeviceID dev);
};

// Loads it on the first call. Throws EMCIDeviceError with the loader's text when the library or
// one of its functions is missing; the next call tries again.
const SdlLibrary& sdlLibrary();
