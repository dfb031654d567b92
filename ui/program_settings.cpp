#include "program_settings.h"

#include "dialog_settings.h"
#include "process_settings.h"
#include "sdl_settings.h"

void applyWindowProgramSettings() {
    applyProcessSettings();
    leaveSignalsToTheProgram();
    keepNoDialogSettings();
}
