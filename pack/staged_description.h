#pragma once

#include <string>

namespace kesh {

struct EntryReport;
struct StagedSound;

// What was done to a record that holds staged content, as the first line of its hint says it:
// the file it came from, its conversion (or "taken as it is"), how long the sound now is against
// the original, and, where they apply, the samples the conversion clipped and how much longer
// than the original it is: "voice.wav: 48,000 Hz stereo 32 bit float → 22,050 Hz mono IMA ADPCM
// · 1.20 s (was 0.95 s) · 12 samples clipped". `now` reports the record with the content,
// `original` as the pack holds it.
std::string describeChange(const StagedSound& staged, const EntryReport& now,
                           const EntryReport& original);

}  // namespace kesh
