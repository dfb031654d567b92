#include "program_start.h"

#include "application.h"
#include "form1.h"
#include "program_identity.h"

void startProgram(TApplication& application, TForm1& form, const std::optional<std::string>& pack) {
    setProgramIdentity(application);
    application.setMainForm(&form);
    form.show();
    if (pack) form.openPackLater(*pack);
}
