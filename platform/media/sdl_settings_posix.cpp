/*
 * Turns off SDL's signal handlers through the environment, replacing any value already there.
 */
#include "platform/media/sdl_settings.h"

#include <SDL_hints.h>

#include <cstdlib>

namespace kesh {

void leaveSignalsToTheProgram() { ::setenv(SDL_HINT_NO_SIGNAL_HANDLERS, "1", 1); }

}  // namespace kesh
