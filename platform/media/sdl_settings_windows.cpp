#include <SDL_hints.h>

#include <cstdlib>

#include "platform/media/sdl_settings.h"

namespace kesh {

// SDL installs no signal handlers on Windows; the hint is given all the same, so that SDL reads
// the same settings everywhere. _putenv_s sets it in the process's environment, where SDL looks.
void leaveSignalsToTheProgram() { ::_putenv_s(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

}  // namespace kesh
