#include "platform/media/sound_library_preload.h"

#include "platform/media/sdl_library.h"
#include "platform/sound/sound_library.h"

namespace kesh {

SoundLibraryPreload::SoundLibraryPreload()
    : loader_([] {
          // Each loader keeps no failure: the first real use loads again, and throws.
          try {
              loadSoundLibrary();
          } catch (...) {
          }
          try {
              sdlLibrary();
          } catch (...) {
          }
      }) {}

SoundLibraryPreload::~SoundLibraryPreload() { loader_.join(); }

}  // namespace kesh
