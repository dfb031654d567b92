#include "application.h"
#include "form1.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TForm1 form;
    application.setMainForm(&form);
    form.show();
    return application.exec();
}
