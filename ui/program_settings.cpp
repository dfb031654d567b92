/*
 * Applies the process-wide settings by calling three helpers in turn; no state is kept here.
 */
#include "ui/program_settings.h"

#include "platform/files/process_settings.h"
#include "platform/forms/dialog_settings.h"
#include "platform/media/sdl_settings.h"

namespace kesh {

void applyWindowProgramSettings() {
    kesh::applyProcessSettings();
    leaveSignalsToTheProgram();
    keepNoDialogSettings();
}

}  // namespace kesh
