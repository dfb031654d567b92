#pragma once

#include <string>
#include <vector>

struct RecordDifference;

namespace kesh_pack {

// "entry 3 (gate.wav): name door.wav -> gate.wav, length 100 -> 200, bytes differ"
void printDifference(const RecordDifference& difference, const std::string& oldLabel,
                     const std::string& newLabel);

// Prints how the records of the pack just written differ from those of the pack it was made
// from, as its plan laid them out; the status.
int reportChanges(const std::vector<RecordDifference>& differences, const std::string& beforeLabel,
                  const std::string& written);

}  // namespace kesh_pack
