#pragma once

#include <string>

class AudioPack;
struct RecordDifference;

namespace kesh_pack {

// "entry 3 (gate.wav): name door.wav -> gate.wav, length 100 -> 200, bytes differ"
void printDifference(const RecordDifference& difference, const std::string& oldLabel,
                     const std::string& newLabel);

// Opens the pack just written and prints how its records differ from `before`'s; the status.
int reportChanges(AudioPack& before, const std::string& beforeLabel, const std::string& written);

}  // namespace kesh_pack
