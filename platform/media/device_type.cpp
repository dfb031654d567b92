/*
 * Accepts or refuses a path by its extension alone, ignoring case; the file itself is not opened.
 */
#include "platform/media/device_type.h"

#include <algorithm>
#include <cctype>

#include "platform/media/mci_error.h"

namespace kesh {

void requireDeviceForFile(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    std::string extension;
    // A dot before the last slash belongs to a folder, so "/a.wav/song" has no extension and is
    // refused.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "wav" || extension == "wave") return;
    throw EMCIDeviceError("No device plays files of the type this file name gives");
}

}  // namespace kesh
