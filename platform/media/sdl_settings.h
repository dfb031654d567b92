#pragma once

namespace kesh {

// SDL's start would install handlers for SIGINT and SIGTERM that only queue an event for a loop
// this program does not run: with them, logout and `kill` would no longer end it. Set through
// the environment (SDL's hint SDL_NO_SIGNAL_HANDLERS), so that it holds before SDL is loaded,
// whenever that is. Part of the window's start (applyWindowProgramSettings).
void leaveSignalsToTheProgram();

}  // namespace kesh
