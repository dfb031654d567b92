// The program's own start-up, as main.cpp does it, ending at the window's first paint.
#include "application.h"
#include "form1.h"
#include "preload_after_first_paint.h"
#include "program_identity.h"
#include "startup_signal.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    setProgramIdentity(application);
    preloadSoundLibrariesAfterFirstPaint(application);
    TForm1 form;
    application.setMainForm(&form);
    FirstPaintSignal painted(form);
    form.show();
    return application.exec();
}
