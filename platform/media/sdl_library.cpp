#include "sdl_library.h"

#include <dlfcn.h>

#include <string>

#include "mci_error.h"

namespace {

template <typename Function>
void resolve(void* library, const char* name, Function*& function) {
    void* symbol = ::dlsym(library, name);
    if (!symbol) throw EMCIDeviceError(std::string("Missing audio function ") + name);
    function = reinterpret_cast<Function*>(symbol);
}

SdlLibrary loadSdl() {
    // Stays loaded until the process ends: SDL's threads and handlers may outlive any one user.
    void* sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!sdl) throw EMCIDeviceError(::dlerror());
    SdlLibrary library{};
    resolve(sdl, "SDL_InitSubSystem", library.SDL_InitSubSystem);
    resolve(sdl, "SDL_QuitSubSystem", library.SDL_QuitSubSystem);
    resolve(sdl, "SDL_GetError", library.SDL_GetError);
    resolve(sdl, "SDL_OpenAudioDevice", library.SDL_OpenAudioDevice);
    resolve(sdl, "SDL_CloseAudioDevice", library.SDL_CloseAudioDevice);
    resolve(sdl, "SDL_PauseAudioDevice", library.SDL_PauseAudioDevice);
    resolve(sdl, "SDL_LockAudioDevice", library.SDL_LockAudioDevice);
    resolve(sdl, "SDL_UnlockAudioDevice", library.SDL_UnlockAudioDevice);
    return library;
}

}  // namespace

const SdlLibrary& sdlLibrary() {
    static const SdlLibrary library = loadSdl();
    return library;
}
