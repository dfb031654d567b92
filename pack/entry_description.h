#pragma once

#include <cstdint>
#include <string>

namespace kesh {

struct EntryReport;
struct SoundInfo;

// One line on what a record holds, as the window's hint on its line and kesh-pack's list show
// it: "0.41 s · 22,050 Hz · mono · IMA ADPCM · 4,668 bytes" for a sound; otherwise why it does
// not play: "empty", "past the end of the pack", "not a sound: Format not recognised.", ...
std::string describeEntry(const EntryReport& report);

// "12 samples clipped", "1 sample clipped": what a conversion clipped, as its report says it.
std::string clippedSamplesText(std::uint64_t count);

// A sound's rate, channels and encoding, as describeEntry() says them, with `separator` between
// them: "22,050 Hz · mono · IMA ADPCM".
std::string soundFormatText(const SoundInfo& sound, const char* separator = " \u00B7 ");

}  // namespace kesh
