#include "command_line.h"

#include <algorithm>

namespace {

// The argument as it can be shown on a terminal: control characters would act, not show.
std::string printable(std::string argument) {
    std::replace_if(
        argument.begin(), argument.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }, '?');
    return argument;
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with('-')) return {{}, "unknown option " + printable(argument)};
        if (line.pack) return {{}, "one pack at a time"};
        line.pack = argument;
    }
    return line;
}
