#pragma once

#include "platform/sound/shared_library.h"

namespace kesh {

// Loads libsndfile, with the libraries it brings, unless it is loaded already: what every sound
// read here would load first. Throws LibraryLoadError when it cannot be loaded, and tries again
// on the next call.
void loadSoundLibrary();

}  // namespace kesh
