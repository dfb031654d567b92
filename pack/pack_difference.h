#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace kesh {

class AudioPack;
class CheckedFile;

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

// One record as a comparison sees it: its name, its length, and where its bytes lie.
struct RecordSide {
    std::string name;
    std::uint32_t length = 0;
    // Whether the bytes lie within their file; when they do, `file` (open while the comparison
    // runs) holds them from `offset`. A record of a pack still to be written may be readable
    // with no file to read it from: it is then never compared, as its other side cannot be read.
    bool readable = false;
    const CheckedFile* file = nullptr;
    std::uint64_t offset = 0;
};

// Record `index` of an open pack (or of a pack never opened, whose records are all empty).
RecordSide recordSide(AudioPack& pack, int index);

// Compares records, reading each pair of extents at most once: records that share their bytes
// (packs whose records all point at one range) cost one read of each side, and an extent of a
// file is known to equal itself without a read.
class RecordComparison {
public:
    RecordComparison();
    ~RecordComparison();

    // How the two differ; nothing when they hold the same name, length and bytes. Throws
    // EInOutError when bytes to compare cannot be read.
    std::optional<RecordDifference> compare(int index, const RecordSide& older,
                                            const RecordSide& newer);

private:
    bool sameBytes(const CheckedFile& a, std::uint64_t aOffset, const CheckedFile& b,
                   std::uint64_t bOffset, std::uint64_t length);

    // Two extents (device, inode, offset each) and their length.
    using ExtentPair = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                                  std::uint64_t, std::uint64_t, std::uint64_t>;
    std::map<ExtentPair, bool> known_;
    std::unique_ptr<std::byte[]> blocks_;
};

// The records whose name, length or bytes differ, in directory order. Entries of equal length
// are compared byte for byte, read in blocks, each pair of extents once. A pack never opened
// counts as one whose records are all empty. Throws EInOutError when a pack cannot be read.
std::vector<RecordDifference> differingRecords(AudioPack& older, AudioPack& newer);

// Whether the 536 bytes in front of the two directories differ; both packs are open.
bool headersDiffer(AudioPack& older, AudioPack& newer);

}  // namespace kesh
