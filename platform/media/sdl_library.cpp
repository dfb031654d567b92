#include "audio_libraries.h"

#include <dlfcn.h>

#include <string>

#include "mci_error.h"

namespace {

// The libraries stay loaded until the process ends: SDL's threads and handlers may outlive any
// one user of them.
void* load(const char* soname) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) throw EMCIDeviceError(::dlerror());
    return library;
}

template <typename Function>
void resolve(void* library, const char* name, Function*& function) {
    void* symbol = ::dlsym(library, name);
    if (!symbol) throw EMCIDeviceError(std::string("Missing audio function ") + name);
    function = reinterpret_cast<Function*>(symbol);
}

AudioLibraries loadAudioLibraries() {
    void* sdl = load("libSDL2-2.0.so.0");
    void* sndfile = load("libsndfile.so.1");
    AudioLibraries libraries{};
    resolve(sdl, "SDL_InitSubSystem", libraries.SDL_InitSubSystem);
    resolve(sdl, "SDL_QuitSubSystem", libraries.SDL_QuitSubSystem);
    resolve(sdl, "SDL_GetError", libraries.SDL_GetError);
    resolve(sdl, "SDL_OpenAudioDevice", libraries.SDL_OpenAudioDevice);
    resolve(sdl, "SDL_CloseAudioDevice", libraries.SDL_CloseAudioDevice);
    resolve(sdl, "SDL_PauseAudioDevice", libraries.SDL_PauseAudioDevice);
    resolve(sndfile, "sf_open", libraries.sf_open);
    resolve(sndfile, "sf_close", libraries.sf_close);
    resolve(sndfile, "sf_readf_float", libraries.sf_readf_float);
    resolve(sndfile, "sf_strerror", libraries.sf_strerror);
    return libraries;
}

}  // namespace

const AudioLibraries& audioLibraries() {
    // A failed load throws out of the initialiser and is tried again on the next call.
    static const AudioLibraries libraries = loadAudioLibraries();
    return libraries;
}
