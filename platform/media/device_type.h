#pragma once

#include <string>

// The device of the audio layer that plays a file, chosen from the file name's extension.
enum class DeviceType { WaveAudio };

// Throws EMCIDeviceError when no device plays files with that extension.
DeviceType deviceTypeForFile(const std::string& path);
