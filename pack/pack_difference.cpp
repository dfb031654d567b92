/*
 * Finds how records differ in name, length and, where equal non-zero lengths leave it open, bytes.
 * Each record is first reduced to a side that tells whether its bytes can be read and where they
 * lie; comparing two sides then touches the files only if both are readable. Answers and read
 * buffers live in the comparison object, so one object should serve a whole run over a directory.
 */
#include "pack/pack_difference.h"

#include <cstring>

#include "pack/audio_pack.h"
#include "pack/entry_extent.h"
#include "pack/pack_format.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

// Reads exactly `count` bytes at `offset`; a file cut short since is "Read beyond end of file".
void readExactAt(const CheckedFile& file, std::uint64_t offset, std::byte* block,
                 std::size_t count) {
    if (file.readAt(offset, block, count) != count)
        throw EInOutError(file_error::kReadBeyondEndOfFile);
}

}  // namespace

RecordSide recordSide(AudioPack& pack, int index) {
    const DirectoryRecord record = pack.record(index);
    RecordSide side{pack.name(index), record.length};
    // A pack never opened has no data to look at.
    if (record.length == 0) return side;
    const ExtentCheck check = checkExtent(record, pack.size());
    // An extent that fails the check keeps its name and length but gets no file, so compare() can
    // report it without trying to read it.
    side.readable = check.readable();
    if (side.readable) {
        side.file = &pack.contents();
        side.offset = check.extent.offset;
    }
    return side;
}

RecordComparison::RecordComparison() = default;
RecordComparison::~RecordComparison() = default;

std::optional<RecordDifference> RecordComparison::compare(int index, const RecordSide& older,
                                                          const RecordSide& newer) {
    using Bytes = RecordDifference::Bytes;
    // The bytes start out as Same and stay so for unequal lengths, two empty records or two
    // unreadable ones.
    RecordDifference difference{index, older.name, newer.name, older.length, newer.length};
    if (older.length == newer.length && older.length != 0) {
        // The order matters: once the first two cases are ruled out, a readable older side means
        // the newer one is readable too.
        if (!older.readable && newer.readable)
            difference.bytes = Bytes::UnreadableInOld;
        else if (older.readable && !newer.readable)
            difference.bytes = Bytes::UnreadableInNew;
        else if (older.readable &&
                 !sameBytes(*older.file, older.offset, *newer.file, newer.offset, older.length))
            difference.bytes = Bytes::Differ;
    }
    if (difference.oldName == difference.newName && difference.oldLength == difference.newLength &&
        difference.bytes == Bytes::Same)
        return std::nullopt;
    return difference;
}

bool RecordComparison::sameBytes(const CheckedFile& a, std::uint64_t aOffset, const CheckedFile& b,
                                 std::uint64_t bOffset, std::uint64_t length) {
    // Files are matched by device and inode, so two separately opened handles on one file still
    // count as the same.
    const FileIdentity aFile = a.identity(), bFile = b.identity();
    if (aFile == bFile && aOffset == bOffset) return true;
    const ExtentPair extents{aFile.device, aFile.inode, aOffset, bFile.device,
                             bFile.inode,  bOffset,     length};
    // The length is part of the key, since extents that agree over 100 bytes may differ over 200.
    if (const auto found = known_.find(extents); found != known_.end()) return found->second;

    // Allocated at the first real read and kept for later ones; it can stay uninitialised because
    // each block is filled before it is compared.
    if (!blocks_) blocks_ = std::make_unique_for_overwrite<std::byte[]>(2 * kBlockSize);
    std::byte* aBlock = blocks_.get();
    std::byte* bBlock = aBlock + kBlockSize;
    bool same = true;
    for (std::uint64_t done = 0; same && done < length;) {
        // The minimum is taken in 64 bits before narrowing. A length of 600 KiB is read as 256,
        // 256 and 88 KiB, stopping early at a block that differs.
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kBlockSize));
        readExactAt(a, aOffset + done, aBlock, count);
        readExactAt(b, bOffset + done, bBlock, count);
        same = std::memcmp(aBlock, bBlock, count) == 0;
        done += count;
    }
    // Reached only when no read threw, so a failed comparison leaves no answer behind.
    known_.emplace(extents, same);
    return same;
}

std::vector<RecordDifference> differingRecords(AudioPack& older, AudioPack& newer) {
    std::vector<RecordDifference> differences;
    // Shared by the whole loop, so records pointing at the same pair of extents reuse one answer.
    RecordComparison comparison;
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        if (std::optional<RecordDifference> difference =
                comparison.compare(i, recordSide(older, i), recordSide(newer, i)))
            differences.push_back(std::move(*difference));
    }
    return differences;
}

bool headersDiffer(AudioPack& older, AudioPack& newer) {
    std::array<std::byte, pack_format::kDirectoryOffset> oldHeader{}, newHeader{};
    older.readExactAt(0, oldHeader.data(), oldHeader.size());
    newer.readExactAt(0, newHeader.data(), newHeader.size());
    return oldHeader != newHeader;
}

}  // namespace kesh
