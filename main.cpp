#include <cstdio>
#include <optional>

#include "pack/pack_session.h"
#include "platform/forms/application.h"
#include "platform/forms/portable_plugins.h"
#include "ui/command_line.h"
#include "ui/form1.h"
#include "ui/program_settings.h"
#include "ui/program_start.h"

int main(int argc, char** argv) {
    kesh::applyWindowProgramSettings();
    // Read before Qt starts its platform, so that a usage error needs no display.
    kesh::CommandLine commandLine = kesh::readCommandLine(argc, argv);
    if (!commandLine.usageError.empty()) {
        std::fprintf(stderr, "kesh: %s\n%s\n", commandLine.usageError.c_str(), kesh::kUsage);
        return kesh::kUsageError;
    }
    // Qt sees only its own options, so that it takes nothing from the pack's name; they stay
    // valid for the application's life.
    int qtArgc = static_cast<int>(commandLine.qtArguments.size());
    commandLine.qtArguments.push_back(nullptr);
    kesh::usePortableFolderPlugins();
    std::optional<kesh::DisplayRequired> displayRequired(std::in_place);
    kesh::TApplication application(qtArgc, commandLine.qtArguments.data());
    displayRequired.reset();
    // The state that outlives every command, which the window runs its commands on.
    kesh::PackSession session;
    kesh::TForm1 form(session);
    kesh::startProgram(application, form, commandLine.pack);
    return application.exec();
}
