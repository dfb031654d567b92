#pragma once

#include <array>

#include "platform/media/device_mode.h"

namespace kesh {

// The player's buttons, in the order they are shown.
enum class PlayerButton { Play, Pause, Stop };
inline constexpr std::array kPlayerButtons = {PlayerButton::Play, PlayerButton::Pause,
                                              PlayerButton::Stop};

struct ButtonStates {
    bool play;
    bool pause;
    bool stop;

    bool operator==(const ButtonStates&) const = default;
    bool active(PlayerButton button) const;
};

// Which buttons are active in each mode of the sound; the only place that decides it.
ButtonStates buttonStatesFor(DeviceMode mode);

}  // namespace kesh
