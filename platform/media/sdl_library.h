#pragma once

#include <SDL_audio.h>
#include <sndfile.h>

// SDL2 and libsndfile, and the thirty-odd libraries they bring with them, are loaded when the
// first sound is opened rather than when the program starts: most of a session is spent in the
// list, and the window comes up in half the time without them. Only the functions the device
// layer calls are looked up.
struct AudioLibraries {
    int (*SDL_InitSubSystem)(Uint32 flags);
    void (*SDL_QuitSubSystem)(Uint32 flags);
    const char* (*SDL_GetError)();
    SDL_AudioDeviceID (*SDL_OpenAudioDevice)(const char* device, int iscapture,
                                             const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                             int allowed_changes);
    void (*SDL_CloseAudioDevice)(SDL_AudioDeviceID dev);
    void (*SDL_PauseAudioDevice)(SDL_AudioDeviceID dev, int pause_on);

    SNDFILE* (*sf_open)(const char* path, int mode, SF_INFO* sfinfo);
    int (*sf_close)(SNDFILE* sndfile);
    sf_count_t (*sf_readf_float)(SNDFILE* sndfile, float* ptr, sf_count_t frames);
    const char* (*sf_strerror)(SNDFILE* sndfile);
};

// Loads them on the first call. Throws EMCIDeviceError with the loader's text when either
// library or one of its functions is missing.
const AudioLibraries& audioLibraries();
