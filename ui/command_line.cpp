#include "command_line.h"

#include <string_view>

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
    if (argument.starts_with("--")) argument.remove_prefix(1);
    for (const QtOption& option : kQtOptions) {
        joined = option.joinedValue && argument.starts_with(option.name) &&
                 argument.substr(option.name.size()).starts_with('=');
        if (argument == option.name || joined) return &option;
    }
    return nullptr;
}

// The length of the UTF-8 sequence at the start of `text`, or 0 where there is none.
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

// The argument as it can be shown on a terminal: a control character (C0, DEL or C1, and any
// byte that is no UTF-8, as 0x9B is the CSI of eight-bit controls) would act, not show.
std::string printable(std::string_view argument) {
    std::string shown;
    while (!argument.empty()) {
        const std::size_t length = sequenceLength(argument);
        const auto lead = static_cast<unsigned char>(argument[0]);
        const bool control = length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F)) ||
                             (lead == 0xC2 && static_cast<unsigned char>(argument[1]) < 0xA0);
        if (control)
            shown += '?';
        else
            shown += argument.substr(0, length);
        argument.remove_prefix(length == 0 ? 1 : length);
    }
    return shown;
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv) {
    CommandLine line;
    if (argc > 0) line.qtArguments.push_back(argv[0]);
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && argument.starts_with('-')) {
            bool joined = false;
            const QtOption* option = qtOption(argument, joined);
            if (!option) return {{}, "unknown option " + printable(argument), {}};
            line.qtArguments.push_back(argv[i]);
            if (option->takesValue && !joined) {
                if (++i == argc)
                    return {{}, "option " + printable(argument) + " needs a value", {}};
                line.qtArguments.push_back(argv[i]);
            }
            continue;
        }
        if (line.pack) return {{}, "one pack at a time", {}};
        line.pack = argument;
    }
    return line;
}
