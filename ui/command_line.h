#pragma once

#include <optional>
#include <string>

// The exit status of a run refused for its command line.
inline constexpr int kUsageError = 2;

inline constexpr const char* kUsage = "usage: kesh [PACK]";

// What the program's command line asks for, read once Qt has taken out the options it knows
// (-platform, -style, ...): nothing, or one pack to open. Anything else that starts with "-",
// or a second pack, is a usage error.
struct CommandLine {
    std::optional<std::string> pack;
    std::string usageError;  // "unknown option -x", or empty
};

CommandLine readCommandLine(int argc, char** argv);
