#pragma once

#include <cstdint>
#include <vector>

// A FLAC stream of 16-bit silence written frame by frame, each frame 65,535 samples long and held
// in a constant subframe per channel (some 35 bytes): a few hundred KB decode to hours of sound.
std::vector<char> constantFlac(int channels, int sampleRate, std::int64_t frames);
