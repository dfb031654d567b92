#pragma once

namespace kesh {

// Everything the window program sets for its whole process, in one place: called first thing
// in main(), before Qt or any thread starts, and by the window's tests as they start.
//   - what every program of Kesh sets (applyProcessSettings: SIGXFSZ ignored);
//   - SDL installs no signal handlers (leaveSignalsToTheProgram), so that SIGTERM, SIGINT and
//     SIGHUP end the program as they end any Qt program;
//   - Qt's file dialog reads and writes no settings file (keepNoDialogSettings).
void applyWindowProgramSettings();

}  // namespace kesh
