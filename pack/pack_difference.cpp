#include "pack_difference.h"

#include <cstring>
#include <memory>

#include "audio_pack.h"
#include "pack_format.h"

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

bool reachable(AudioPack& pack, const DirectoryRecord& record) {
    return record.offset >= 0 &&
           static_cast<std::uint64_t>(record.offset) + record.length <= pack.slot().size();
}

bool sameBytes(CheckedFile& a, std::uint64_t aOffset, CheckedFile& b, std::uint64_t bOffset,
               std::uint64_t length) {
    const auto aBlock = std::make_unique_for_overwrite<std::byte[]>(kBlockSize);
    const auto bBlock = std::make_unique_for_overwrite<std::byte[]>(kBlockSize);
    for (std::uint64_t done = 0; done < length;) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kBlockSize));
        a.seek(static_cast<std::int64_t>(aOffset + done));
        a.readExact(aBlock.get(), count);
        b.seek(static_cast<std::int64_t>(bOffset + done));
        b.readExact(bBlock.get(), count);
        if (std::memcmp(aBlock.get(), bBlock.get(), count) != 0) return false;
        done += count;
    }
    return true;
}

RecordDifference::Bytes compareEntries(AudioPack& older, const DirectoryRecord& oldRecord,
                                       AudioPack& newer, const DirectoryRecord& newRecord) {
    using Bytes = RecordDifference::Bytes;
    if (oldRecord.length != newRecord.length || oldRecord.length == 0) return Bytes::Same;
    const bool oldReadable = reachable(older, oldRecord);
    const bool newReadable = reachable(newer, newRecord);
    if (!oldReadable && !newReadable) return Bytes::Same;
    if (!oldReadable) return Bytes::UnreadableInOld;
    if (!newReadable) return Bytes::UnreadableInNew;
    return sameBytes(older.slot(), static_cast<std::uint64_t>(oldRecord.offset), newer.slot(),
                     static_cast<std::uint64_t>(newRecord.offset), oldRecord.length)
               ? Bytes::Same
               : Bytes::Differ;
}

}  // namespace

std::vector<RecordDifference> differingRecords(AudioPack& older, AudioPack& newer) {
    std::vector<RecordDifference> differences;
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        RecordDifference difference;
        difference.index = i;
        difference.oldName = older.name(i);
        difference.newName = newer.name(i);
        const DirectoryRecord oldRecord = older.record(i);
        const DirectoryRecord newRecord = newer.record(i);
        difference.oldLength = oldRecord.length;
        difference.newLength = newRecord.length;
        difference.bytes = compareEntries(older, oldRecord, newer, newRecord);
        if (difference.oldName != difference.newName ||
            difference.oldLength != difference.newLength ||
            difference.bytes != RecordDifference::Bytes::Same)
            differences.push_back(std::move(difference));
    }
    return differences;
}

bool headersDiffer(AudioPack& older, AudioPack& newer) {
    std::array<std::byte, pack_format::kDirectoryOffset> oldHeader{}, newHeader{};
    older.slot().seek(0);
    older.slot().readExact(oldHeader.data(), oldHeader.size());
    newer.slot().seek(0);
    newer.slot().readExact(newHeader.data(), newHeader.size());
    return oldHeader != newHeader;
}
