#include <cstdio>

#include "application.h"
#include "command_line.h"
#include "form1.h"
#include "program_start.h"

int main(int argc, char** argv) {
    // Read before Qt starts its platform, which aborts where there is no display.
    CommandLine commandLine = readCommandLine(argc, argv);
    if (!commandLine.usageError.empty()) {
        std::fprintf(stderr, "kesh: %s\n%s\n", commandLine.usageError.c_str(), kUsage);
        return kUsageError;
    }
    // Qt sees only its own options, so that it takes nothing from the pack's name; they stay
    // valid for the application's life.
    int qtArgc = static_cast<int>(commandLine.qtArguments.size());
    commandLine.qtArguments.push_back(nullptr);
    TApplication application(qtArgc, commandLine.qtArguments.data());
    TForm1 form;
    startProgram(application, form, commandLine.pack);
    return application.exec();
}
