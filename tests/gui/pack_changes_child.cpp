// A program of the window's, for the signal tests: it opens the pack named first, stages the
// sound named second as record 0's new content, as the window's "Replace with…" does, with the
// program folder named third; then it prints "ready" and runs its loop until something ends it.
#include <cstdio>

#include "pack/pack_session.h"
#include "pack/sound_staging.h"
#include "platform/forms/application.h"
#include "ui/form1.h"
#include "ui/program_settings.h"

using namespace kesh;

int main(int argc, char** argv) {
    applyWindowProgramSettings();
    TApplication application(argc, argv);
    if (argc != 4) return 2;
    PackSession session;
    TForm1 form(session);
    session.setProgramFolder(argv[3]);
    form.show();
    session.open(argv[1]);
    session.changes().set(0, stageFile(session.pack(), 0, argv[2], session.stagingFolder()));
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
