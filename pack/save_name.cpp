/*
 * Cuts a stored name behind its last separator: "C:\snd/a.wav" gives "a.wav".
 */
#include "pack/save_name.h"

namespace kesh {

std::string saveFileName(std::string_view storedName) {
    const auto separator = storedName.find_last_of("\\/:");
    const std::string_view last =
        separator == std::string_view::npos ? storedName : storedName.substr(separator + 1);
    // The search finds nothing in an empty component either, so one test covers "snd\" and
    // "snd\..".
    if (last.find_first_not_of('.') == std::string_view::npos) return {};
    return std::string(last);
}

}  // namespace kesh
