#include <cstdio>

#include "application.h"
#include "command_line.h"
#include "form1.h"
#include "program_identity.h"

int main(int argc, char** argv) {
    // Qt takes the options it knows out of argc and argv.
    TApplication application(argc, argv);
    const CommandLine commandLine = readCommandLine(argc, argv);
    if (!commandLine.usageError.empty()) {
        std::fprintf(stderr, "kesh: %s\n%s\n", commandLine.usageError.c_str(), kUsage);
        return kUsageError;
    }
    setProgramIdentity(application);
    TForm1 form;
    application.setMainForm(&form);
    form.show();
    if (commandLine.pack) form.openPackLater(*commandLine.pack);
    return application.exec();
}
