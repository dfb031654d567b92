#include "application.h"
#include "form1.h"
#include "program_identity.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    setProgramIdentity(application);
    TForm1 form;
    application.setMainForm(&form);
    form.show();
    return application.exec();
}
