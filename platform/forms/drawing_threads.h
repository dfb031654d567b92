#pragma once

namespace kesh {

// Starts all the threads Qt draws large areas on (the global pool's) and keeps them for the run.
// Qt starts them when it first needs them, and a new thread needs a file descriptor for its event
// loop's wake-up: without one GLib ends the process, as it would when the window redraws after
// the "Too many open files" box. Called once the application object exists, while there are
// descriptors. Each thread holds one descriptor (its wake-up) for the run.
void startDrawingThreads();

}  // namespace kesh
