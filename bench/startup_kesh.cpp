// The program's own start-up, ending at the window's first paint: main.cpp's steps without a
// pack on the command line, through the same startProgram.
#include "bench/startup_signal.h"
#include "pack/pack_session.h"
#include "platform/forms/application.h"
#include "ui/form1.h"
#include "ui/program_settings.h"
#include "ui/program_start.h"

using namespace kesh;

int main(int argc, char** argv) {
    applyWindowProgramSettings();
    TApplication application(argc, argv);
    PackSession session;
    TForm1 form(session);
    // Before startProgram asks for its own steps after the first paint.
    kesh::bench::signalFirstPaint(application);
    startProgram(application, form, std::nullopt);
    return application.exec();
}
