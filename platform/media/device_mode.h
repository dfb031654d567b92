#pragma once

namespace kesh {

// What the wave device is doing with its sound.
enum class DeviceMode { NotOpen, Stopped, Playing, Paused };

}  // namespace kesh
