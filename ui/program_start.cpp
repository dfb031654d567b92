#include "ui/program_start.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "platform/forms/application.h"
#include "platform/forms/drawing_threads.h"
#include "platform/forms/first_paint.h"
#include "ui/form1.h"
#include "ui/preload_after_first_paint.h"
#include "ui/program_identity.h"

namespace kesh {

void startProgram(TApplication& application, TForm1& form, const std::optional<std::string>& pack) {
    setProgramIdentity(application);
    // Once the window is up (about 11 ms here for 15 threads), not in front of it.
    afterFirstPaint(application, startDrawingThreads);
    preloadSoundLibrariesAfterFirstPaint(application);
    application.setMainForm(&form);
    form.show();
    if (pack) form.openPackLater(*pack);
}

namespace {

QtMessageHandler qtHandler = nullptr;

// The only fatal message Qt gives while its application object is made is that no platform
// plugin could start; Qt would abort after it.
void exitWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        qtHandler(type, context, text);
        return;
    }
    std::fputs("kesh: no usable display: Qt's platform plugin could not start\n", stderr);
    std::fflush(stderr);
    // Nothing is open yet, and Qt's half-made objects must not be torn down.
    std::_Exit(kNoDisplay);
}

}  // namespace

DisplayRequired::DisplayRequired() { qtHandler = qInstallMessageHandler(exitWithoutDisplay); }

DisplayRequired::~DisplayRequired() { qInstallMessageHandler(qtHandler); }

}  // namespace kesh
