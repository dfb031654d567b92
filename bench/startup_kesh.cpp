// The program's own start-up, as main.cpp does it, ending at the window's first paint.
#include "bench/startup_signal.h"
#include "platform/forms/application.h"
#include "ui/form1.h"
#include "ui/preload_after_first_paint.h"
#include "ui/program_identity.h"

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
