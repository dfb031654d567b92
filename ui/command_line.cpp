/*
 * Splits the command line into the arguments Qt is to receive and at most one pack path, ending at
 * the first usage error. Arguments that start with '-' are looked up in a table of Qt's options,
 * which also tells whether the next argument is a value and so cannot be the pack.
 */
#include "ui/command_line.h"

#include <string_view>

#include "platform/files/terminal_text.h"

namespace kesh {

namespace {

struct QtOption {
    std::string_view name;
    bool takesValue;
    // Whether Qt also reads the value written as "-name=value".
    bool joinedValue = false;
};

// Qt's own options: QGuiApplication's, QApplication's and the X11 platform's, as their
// documentation lists them, with whether the next argument is their value.
constexpr QtOption kQtOptions[] = {
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-qwindowicon", true},
    {"-qwindowtitle", true},
    {"-reverse", false},
    {"-session", true},
    {"-style", true, true},
    {"-stylesheet", true, true},
    {"-widgetcount", false},
    {"-qmljsdebugger", true, true},
    {"-testability", false},
    {"-display", true},
    {"-geometry", true},
    {"-title", true},
    {"-icon", true},
    {"-name", true},
    {"-visual", true},
    {"-ncols", true},
    {"-cmap", false},
    {"-nograb", false},
    {"-dograb", false},
};

// The option Qt takes `argument` for, if any: Qt reads "--name" as "-name".
const QtOption* qtOption(std::string_view argument, bool& joined) {
    // Only one dash goes: "---style" becomes "--style" and matches nothing.
    if (argument.starts_with("--")) argument.remove_prefix(1);
    for (const QtOption& option : kQtOptions) {
        // The '=' must follow the name directly: "-stylesheet=x" tried against "-style" leaves
        // "sheet=x", so the search goes on to "-stylesheet".
        joined = option.joinedValue && argument.starts_with(option.name) &&
                 argument.substr(option.name.size()).starts_with('=');
        if (argument == option.name || joined) return &option;
    }
    return nullptr;
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv) {
    CommandLine line;
    if (argc > 0) line.qtArguments.push_back(argv[0]);
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // The first "--" is dropped and not handed to Qt; a second one is taken as the pack's
        // name.
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && argument.starts_with('-')) {
            bool joined = false;
            const QtOption* option = qtOption(argument, joined);
            if (!option) return {{}, "unknown option " + kesh::terminalText(argument), {}};
            line.qtArguments.push_back(argv[i]);
            if (option->takesValue && !joined) {
                // The value is taken whatever it looks like, even with a leading '-', and stepping
                // past it keeps the loop from reading it as an option or the pack.
                if (++i == argc)
                    return {{}, "option " + kesh::terminalText(argument) + " needs a value", {}};
                line.qtArguments.push_back(argv[i]);
            }
            continue;
        }
        if (line.pack) return {{}, "one pack at a time", {}};
        line.pack = argument;
    }
    return line;
}

}  // namespace kesh
