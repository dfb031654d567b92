#pragma once

#include <string>
#include <vector>

namespace kesh {

class AudioPack;
struct EntryReport;

// One record of a pack that is not as its template's same record: another name, a sound where
// the template's is empty or the reverse, or a sound of another rate, channel count or encoding.
struct UnlikeRecord {
    int index;
    std::string name;  // the pack's
    // "48,000 Hz · stereo · 32 bit float, the template's is 22,050 Hz · mono · IMA ADPCM"; each
    // difference of the record, in that order: name, data, format.
    std::vector<std::string> differences;
};

// The records of `pack` that are unlike `like`'s, in directory order. Reads each sound's header
// where it lies, as the record reports do.
std::vector<UnlikeRecord> recordsUnlikeTemplate(AudioPack& pack, AudioPack& like);

// How the record `ours` reports is unlike the record `theirs` reports, in the words of
// UnlikeRecord::differences, with `theirs` named `whose` ("the template's"); none when they are
// alike.
std::vector<std::string> recordDifferences(const EntryReport& ours, const EntryReport& theirs,
                                           const std::string& whose);

}  // namespace kesh
