#pragma once

#include <string>

namespace kesh {

// Whether the player can play a sound of this rate and channel count: "" when it can, otherwise
// the player's own text for why not. The player's open and the pack's entry report both ask
// here, so that a sound listed as playable always opens.
std::string unplayableFormatReason(int sampleRate, int channels);

}  // namespace kesh
