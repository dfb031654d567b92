#pragma once

#include "platform/media/device_mode.h"
#include "platform/media/player_buttons.h"

namespace kesh {

// What a press of one of the player's buttons does to the sound, by the sound's mode.
enum class PressAction {
    Refuse,         // no sound is open: "No MCI device open"
    Play,           // from the position
    RewindAndPlay,  // Play at the end starts the sound again from its beginning
    Resume,
    Pause,
    Stop,
    Nothing,
};

// The press table: mode × button, and for Play whether the position is at the sound's end.
PressAction pressActionFor(DeviceMode mode, PlayerButton button, bool atEnd);

// What the output knows when a playback's end notice reaches the engine's thread.
struct EndNoticeFacts {
    unsigned notice;   // the generation the notice carries
    unsigned current;  // the generation of the playback now
    DeviceMode mode;
    bool outputLost;
};

// Whether the notice ends the current playback. One that another playback, another sound or a
// close overtook is dropped; a paused sound ends only when its output went away (one that
// reached its end just before it was paused ends at the resume).
bool endNoticeEndsPlayback(const EndNoticeFacts& facts);

}  // namespace kesh
