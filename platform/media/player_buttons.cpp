/*
 * Turns the sound's mode into one flag for each button, and looks a flag up by its button.
 */
#include "platform/media/player_buttons.h"

namespace kesh {

bool ButtonStates::active(PlayerButton button) const {
    switch (button) {
        case PlayerButton::Play:
            return play;
        case PlayerButton::Pause:
            return pause;
        case PlayerButton::Stop:
            return stop;
    }
    return false;
}

ButtonStates buttonStatesFor(DeviceMode mode) {
    switch (mode) {
        case DeviceMode::NotOpen:
            return {.play = false, .pause = false, .stop = false};
        case DeviceMode::Stopped:
            return {.play = true, .pause = false, .stop = false};
        case DeviceMode::Playing:
            return {.play = false, .pause = true, .stop = true};
        case DeviceMode::Paused:
            // Pause stays active here because pressing it again resumes the sound, as Play does.
            return {.play = true, .pause = true, .stop = true};
    }
    // Reached only by a value outside the enumeration; every button is then inactive.
    return {};
}

}  // namespace kesh
