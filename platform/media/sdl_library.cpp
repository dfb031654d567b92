/*
 * Fills a process-wide table of SDL functions on first use, looking each one up by name in the
 * library loaded at run time.
 */
#include "platform/media/sdl_library.h"

#include "platform/sound/shared_library.h"

namespace kesh {

namespace {

SdlLibrary loadSdl() {
    const SharedLibrary sdl(SharedLibrary::kSdl);
    SdlLibrary library{};
    // Name and member are paired by hand: the lock and unlock functions share a type, so swapping
    // their names would still compile.
    sdl.resolve("SDL_InitSubSystem", library.SDL_InitSubSystem);
    sdl.resolve("SDL_QuitSubSystem", library.SDL_QuitSubSystem);
    sdl.resolve("SDL_GetError", library.SDL_GetError);
    sdl.resolve("SDL_OpenAudioDevice", library.SDL_OpenAudioDevice);
    sdl.resolve("SDL_CloseAudioDevice", library.SDL_CloseAudioDevice);
    sdl.resolve("SDL_PauseAudioDevice", library.SDL_PauseAudioDevice);
    sdl.resolve("SDL_LockAudioDevice", library.SDL_LockAudioDevice);
    sdl.resolve("SDL_UnlockAudioDevice", library.SDL_UnlockAudioDevice);
    sdl.resolve("SDL_GetAudioDeviceStatus", library.SDL_GetAudioDeviceStatus);
    return library;
}

}  // namespace

const SdlLibrary& sdlLibrary() {
    static const SdlLibrary library = loadSdl();
    return library;
}

}  // namespace kesh
