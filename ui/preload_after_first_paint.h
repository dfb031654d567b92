#pragma once

class QApplication;

namespace kesh {

// Once the first window has been painted and the program has nothing else to do, loads the
// sound libraries in the background (SoundLibraryPreload), so that the window comes up as fast
// as without them and the first preview costs what later ones cost.
void preloadSoundLibrariesAfterFirstPaint(QApplication& application);

}  // namespace kesh
