// The program's own start-up, as main.cpp does it, ending once the window is shown.
#include "application.h"
#include "form1.h"
#include "program_identity.h"
#include "startup_signal.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    setProgramIdentity(application);
    TForm1 form;
    application.setMainForm(&form);
    ShownSignal shown(form);
    form.show();
    return application.exec();
}
