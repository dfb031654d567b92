#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kesh {

// The exit status of a run refused for its command line.
inline constexpr int kUsageError = 2;

inline constexpr const char* kUsage = "usage: kesh [PACK]";

// What the program's command line asks for: nothing, or one pack to open, and Qt's own options
// (-platform, -style, ...). "--" ends the options, so that a pack may start with "-". Anything
// else that starts with "-", or a second pack, is a usage error.
struct CommandLine {
    std::optional<std::string> pack;
    std::string usageError;  // "unknown option -x", or empty
    // The program's name and Qt's options with their values, as Qt is to read them; the
    // strings are the command line's own.
    std::vector<char*> qtArguments;
};

// Reads the command line as it stands before Qt has seen it, so that a usage error is told
// without a display.
CommandLine readCommandLine(int argc, char** argv);

}  // namespace kesh
