#pragma once

#include <map>
#include <string>
#include <vector>

namespace kesh {

struct RecordDifference;

namespace pack_tool {

struct RecordNote;

// "entry 3 (gate.wav): name door.wav -> gate.wav, length 100 -> 200, bytes differ"
void printDifference(const RecordDifference& difference, const std::string& oldLabel,
                     const std::string& newLabel, const RecordNote* note = nullptr);

// What the report says of a record besides its differences: before them, and after them.
struct RecordNote {
    std::string before;  // "48,000 Hz stereo 32 bit float → 22,050 Hz mono IMA ADPCM"
    std::string after;   // "12 samples clipped"
};

// Prints how the records of the pack just written differ from those of the pack it was made
// from, as its plan laid them out, each with its note where it has one; the status.
int reportChanges(const std::vector<RecordDifference>& differences, const std::string& beforeLabel,
                  const std::string& written, const std::map<int, RecordNote>& notes = {});

}  // namespace pack_tool

}  // namespace kesh
