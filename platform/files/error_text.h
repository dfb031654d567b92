#pragma once

#include <string>

namespace kesh {

// An error's message as the user is shown it: a period is added when the message is not empty
// and its last character sorts after the period ("Done!" stays, "File not found" gets one).
// The message is UTF-8; any byte of a multi-byte character sorts after the period.
std::string withClosingPeriod(std::string message);

}  // namespace kesh
