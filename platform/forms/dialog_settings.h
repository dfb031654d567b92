#pragma once

namespace kesh {

// Qt's file dialog keeps its history, side bar and last folder in "QtProject.conf" in the user's
// configuration folder, and writes that file whenever a dialog is destroyed. The program keeps
// no settings: that file is looked for in a folder that cannot exist, /dev/null being a device,
// never a folder, so each write fails quietly and nothing is read. The dialog still remembers
// its last folder for the run, and TOpenDialog::execute() the last file. Part of the window's
// start (applyWindowProgramSettings).
void keepNoDialogSettings();

}  // namespace kesh
