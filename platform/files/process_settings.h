#pragma once

namespace kesh {

// What each of the programs sets for its whole process, once, at its start, before it starts a
// thread; child processes inherit it. kesh-pack sets this; the window sets it with its own part
// (applyWindowProgramSettings).
//   - SIGXFSZ is ignored: a write past the file size limit fails with EFBIG, as on a full disk
//     (failWritesPastTheSizeLimit).
//   - SIGPIPE keeps the system's default: a program whose output pipe is closed ends, as any
//     command does in a pipeline.
// On Windows:
//   - a drive without its disk fails a file step instead of asking for the disk;
//   - a program of the GUI subsystem started from a console writes its messages there;
//   - standard output and error are binary (an extracted sound passes byte for byte), and the
//     console shows UTF-8 while the program runs.
void applyProcessSettings();

}  // namespace kesh
