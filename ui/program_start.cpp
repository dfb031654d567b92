#include "program_start.h"

#include "application.h"
#include "form1.h"
#include "preload_after_first_paint.h"
#include "program_identity.h"

void startProgram(TApplication& application, TForm1& form, const std::optional<std::string>& pack) {
    setProgramIdentity(application);
    preloadSoundLibrariesAfterFirstPaint(application);
    application.setMainForm(&form);
    form.show();
    if (pack) form.openPackLater(*pack);
}
