/*
 * Holds the player's decisions as functions of their arguments alone: what a button press does in
 * a given mode, and whether an end notice still counts.
 */
#include "platform/media/player_rules.h"

namespace kesh {

PressAction pressActionFor(DeviceMode mode, PlayerButton button, bool atEnd) {
    if (mode == DeviceMode::NotOpen) return PressAction::Refuse;
    switch (button) {
        case PlayerButton::Play:
            if (mode == DeviceMode::Paused) return PressAction::Resume;
            // Only a stopped sound looks at atEnd; a paused one resumes even at its end.
            if (mode == DeviceMode::Stopped)
                return atEnd ? PressAction::RewindAndPlay : PressAction::Play;
            return PressAction::Nothing;
        case PlayerButton::Pause:
            if (mode == DeviceMode::Playing) return PressAction::Pause;
            if (mode == DeviceMode::Paused) return PressAction::Resume;
            return PressAction::Nothing;
        case PlayerButton::Stop:
            if (mode == DeviceMode::Playing || mode == DeviceMode::Paused) return PressAction::Stop;
            return PressAction::Nothing;
    }
    return PressAction::Nothing;
}

bool endNoticeEndsPlayback(const EndNoticeFacts& facts) {
    // Compared for equality, not order: notice 4 arriving when the current generation is 5 is
    // dropped whatever the mode.
    if (facts.notice != facts.current) return false;
    return facts.mode == DeviceMode::Playing ||
           (facts.mode == DeviceMode::Paused && facts.outputLost);
}

}  // namespace kesh
