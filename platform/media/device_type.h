#pragma once

#include <string>

namespace kesh {

// The audio layer chooses its device from the file name's extension, and has one: the wave
// device, for ".wav" and ".wave". Throws EMCIDeviceError for a name no device plays.
void requireDeviceForFile(const std::string& path);

}  // namespace kesh
