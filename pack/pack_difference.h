#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AudioPack;

// How one record of a pack differs from the same record of another.
struct RecordDifference {
    enum class Bytes {
        Same,  // or not compared: the lengths differ, or neither entry can be read
        Differ,
        UnreadableInOld,  // one of the two runs past the end of its pack or cannot be reached
        UnreadableInNew,
    };

    int index = 0;
    std::string oldName;
    std::string newName;
    std::uint32_t oldLength = 0;
    std::uint32_t newLength = 0;
    Bytes bytes = Bytes::Same;
};

// The records whose name, length or bytes differ, in directory order. Entries of equal length
// are compared byte for byte, read in blocks. A pack never opened counts as one whose records
// are all empty. Throws EInOutError when a pack cannot be read.
std::vector<RecordDifference> differingRecords(AudioPack& older, AudioPack& newer);

// Whether the 536 bytes in front of the two directories differ; both packs are open.
bool headersDiffer(AudioPack& older, AudioPack& newer);
