/*
 * Notes for each record where its data is to come from, then lays out a new pack and assembles it.
 * One layout leaves the old pack's bytes where they are and fits the inputs into replaced entries,
 * free space or the end; the other puts the kept ranges and the inputs back to back behind the
 * directory. Both give offsets and pieces to assemble(), which fills in the directory, reports
 * what changed and moves the inputs into the NewPack. A plan with inputs can therefore be built
 * only once, after its records are set.
 */
#include "pack/pack_plan.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <map>
#include <string_view>

#include "pack/audio_pack.h"
#include "pack/entry_extent.h"
#include "pack/free_space.h"
#include "pack/pack_difference.h"
#include "pack/pack_format.h"
#include "pack/windows1252.h"

namespace kesh {

namespace {

// Record `index`'s name as the directory holds it, as it is listed.
std::string listedName(const DirectoryBytes& directory, int index) {
    const auto* field = reinterpret_cast<const char*>(directory.data()) +
                        static_cast<std::size_t>(index) * pack_format::kRecordSize;
    // A name that fills its field has no terminating zero; it is then taken as 260 bytes, so the
    // read never runs into the length field.
    const void* zero = std::memchr(field, 0, pack_format::kNameSize);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
             : pack_format::kNameSize;
    return kesh::decodeWindows1252(std::string_view(field, length));
}

std::string pastTheLastOffset(std::uint64_t offset) {
    return "its data would start at byte " + std::to_string(offset) +
           ", past the last offset a pack can point at (" +
           std::to_string(pack_format::kLargestOffset) + ")";
}

}  // namespace

// A pack that is not open counts as 0 bytes long, so a layout over it carries no old bytes behind
// the directory.
PackPlan::PackPlan(AudioPack& before, DirectoryBytes directory)
    : before_(before),
      beforeSize_(before.isOpen() ? before.size() : 0),
      directory_(directory),
      records_(pack_format::kRecordCount) {}

// The offset field is carried over as its raw 32 bits, even when it is negative or past the end,
// so an entry that cannot be read can be written back as it was. `offset` is set only for a
// readable entry, and the compacted layout uses it only for those.
void PackPlan::keep(int index) {
    const DirectoryRecord record = before_.record(index);
    Planned& planned = records_[static_cast<std::size_t>(index)];
    planned = {Planned::From::Kept, 0, record.length, 0, static_cast<std::uint32_t>(record.offset)};
    if (record.length == 0) return;
    if (const ExtentCheck check = checkExtent(record, beforeSize_); check.readable())
        planned.offset = check.extent.offset;
}

// Only compacted() can lay out such a range; the layout over the old pack asserts that there is
// none. The range is not checked here, so the caller must give one that lies within the old pack.
void PackPlan::takeFromBefore(int index, std::uint64_t offset, std::uint32_t length) {
    records_[static_cast<std::size_t>(index)] = {Planned::From::Before, offset, length, 0, 0};
}

void PackPlan::takeInput(int index, EntryInput input) {
    // The input's index is the size of `inputs_` before the push, and its length is read before it
    // is moved away. The order of these calls also decides which input gets a contested place
    // first.
    records_[static_cast<std::size_t>(index)] = {Planned::From::Input, 0, input.size(),
                                                 inputs_.size(), 0};
    inputs_.push_back(std::move(input));
    inputOrder_.push_back(index);
}

void PackPlan::leaveEmpty(int index, std::uint32_t offsetField) {
    records_[static_cast<std::size_t>(index)] = {Planned::From::Nothing, 0, 0, 0, offsetField};
}

// Without a place below the offset limit, the pack is compacted instead: closing the gaps may
// bring the data back within reach. If it does not, compacting refuses the pack.
NewPack PackPlan::overBefore() {
    if (std::optional<Layout> layout = layOutOverBefore())
        return assemble(std::move(*layout), true);
    return compacted();
}

NewPack PackPlan::compacted() { return assemble(layOutCompacted(), false); }

std::optional<PackPlan::Layout> PackPlan::layOutOverBefore() const {
    FreeSpace free(pack_format::kMinimumPackSize);
    // What the kept records hold within the old pack; a record that runs past its end may reach
    // into what is put behind it, as before.
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        const Planned& record = records_[static_cast<std::size_t>(i)];
        if (record.from != Planned::From::Kept || record.length == 0) continue;
        // The field is read as signed: one with the top bit set points nowhere and holds no bytes.
        const auto offset = static_cast<std::int32_t>(record.offsetField);
        if (offset < 0) continue;
        const auto start = static_cast<std::uint64_t>(offset);
        // Only the part inside the old pack is held. With a pack of 100,000 bytes, an entry of 500
        // at 99,900 holds the last 100; one that starts at or past the end holds none.
        const std::uint64_t end = std::min(start + record.length, beforeSize_);
        if (start < end) free.take(start, end - start);
    }
    std::vector<std::optional<std::uint64_t>> at(inputs_.size());
    // Where the data it replaces was, when it fits there and no kept record holds any of it.
    for (const int index : inputOrder_) {
        const Planned& record = records_[static_cast<std::size_t>(index)];
        const DirectoryRecord old = before_.record(index);
        // A shorter input may go in the old place: 400 bytes in place of 1,000 at 50,000 take
        // 50,000 to 50,399, and the other 600 stay open to later inputs unless a kept record holds
        // them. Of two inputs whose old entries share a range, the first in `inputOrder_` is tried
        // first.
        if (old.length == 0 || record.length > old.length) continue;
        const ExtentCheck check = checkExtent(old, beforeSize_);
        // An old entry that starts inside the header or directory cannot lend its place, since the
        // input would overwrite them.
        if (!check.readable() || check.extent.offset < pack_format::kMinimumPackSize ||
            !free.isFree(check.extent.offset, record.length))
            continue;
        at[record.input] = check.extent.offset;
        free.take(check.extent.offset, record.length);
    }
    // A second pass, so that no input is put by first fit into a place to which another could have
    // returned.
    for (const int index : inputOrder_) {
        const Planned& record = records_[static_cast<std::size_t>(index)];
        if (at[record.input]) continue;
        const std::uint64_t offset = free.firstFit(record.length);
        if (offset > pack_format::kLargestOffset) return std::nullopt;
        at[record.input] = offset;
        free.take(offset, record.length);
    }

    Layout layout;
    layout.offsets.resize(records_.size());
    std::vector<std::pair<std::uint64_t, std::size_t>> placed;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const Planned& record = records_[i];
        if (record.from == Planned::From::Input) {
            layout.offsets[i] = static_cast<std::uint32_t>(*at[record.input]);
            placed.emplace_back(*at[record.input], record.input);
        } else {
            // A range taken from the old pack has an offset field of 0 and no place in this
            // layout, so it must not get here. Kept and empty records write back their own field.
            assert(record.from != Planned::From::Before);
            layout.offsets[i] = record.offsetField;
        }
    }
    std::sort(placed.begin(), placed.end());
    // Fills the gaps between inputs with the old bytes at the same positions, so kept entries need
    // no new offset. For a pack of 100,000 bytes and an input of 400 at 50,000, the pieces are
    // 16,500 old bytes from 33,500, the input, then 49,600 old bytes from 50,400.
    std::uint64_t cursor = pack_format::kMinimumPackSize;
    for (const auto& [offset, input] : placed) {
        // Free space is only ever between held bytes or at the end: the pieces touch.
        assert(offset <= std::max(cursor, beforeSize_));
        if (offset > cursor) layout.pieces.push_back({false, cursor, offset - cursor, 0});
        layout.pieces.push_back({true, 0, inputs_[input].size(), input});
        cursor = offset + inputs_[input].size();
    }
    if (cursor < beforeSize_) layout.pieces.push_back({false, cursor, beforeSize_ - cursor, 0});
    layout.size = std::max(cursor, beforeSize_);
    return layout;
}

PackPlan::Layout PackPlan::layOutCompacted() const {
    // The ranges of the old pack that records keep, each range that records share (wholly or in
    // part) merged into one.
    struct Range {
        // Both bounds are positions in the old pack, `end` exclusive; `newStart` means something
        // only once `placed` is set.
        std::uint64_t start;
        std::uint64_t end;
        std::uint64_t newStart = 0;
        bool placed = false;
    };
    std::vector<std::pair<std::uint64_t, std::size_t>> starts;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const Planned& record = records_[i];
        const bool keptReadable =
            record.from == Planned::From::Kept && record.length != 0 &&
            checkExtent({record.length, static_cast<std::int32_t>(record.offsetField)}, beforeSize_)
                .readable();
        // A kept entry that cannot be read gets no range: there is nothing whole to move, and its
        // offset field stays as it was.
        if (keptReadable || record.from == Planned::From::Before)
            starts.emplace_back(record.offset, i);
    }
    std::sort(starts.begin(), starts.end());
    std::vector<Range> ranges;
    std::vector<std::size_t> rangeOf(records_.size(), ~std::size_t{0});
    for (const auto& [start, i] : starts) {
        const std::uint64_t end = start + records_[i].length;
        // Sorted by start, a record can only overlap the last range. Entries of 1,000 bytes at
        // 40,000 and 40,500 merge into 40,000 to 41,500, while ranges that merely touch stay apart
        // and can be placed separately.
        if (ranges.empty() || start >= ranges.back().end)
            ranges.push_back({start, end});
        else
            ranges.back().end = std::max(ranges.back().end, end);
        rangeOf[i] = ranges.size() - 1;
    }

    Layout layout;
    layout.offsets.resize(records_.size());
    std::uint64_t cursor = pack_format::kMinimumPackSize;
    std::vector<EntryProblem> problems;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const Planned& record = records_[i];
        std::uint64_t offset = record.offsetField;
        if (rangeOf[i] != ~std::size_t{0}) {
            Range& range = ranges[rangeOf[i]];
            // The first record to use a range places it whole; later ones only work out their
            // offset within it, so shared bytes are written once.
            if (!range.placed) {
                range.placed = true;
                range.newStart = cursor;
                layout.pieces.push_back({false, range.start, range.end - range.start, 0});
                cursor += range.end - range.start;
            }
            // The distance from the range's start is kept: if 40,000 to 41,500 moves to 33,500,
            // the record at 40,500 now points at 34,000.
            offset = range.newStart + (record.offset - range.start);
        } else if (record.from == Planned::From::Input) {
            offset = cursor;
            layout.pieces.push_back({true, 0, record.length, record.input});
            cursor += record.length;
        } else {
            layout.offsets[i] = record.offsetField;
            continue;
        }
        // The limit is on where data starts, not where it ends. Records that only keep their
        // offset field have skipped this test.
        if (offset > pack_format::kLargestOffset)
            throw PackRefused({{static_cast<int>(i), pastTheLastOffset(offset)}});
        layout.offsets[i] = static_cast<std::uint32_t>(offset);
    }
    layout.size = cursor;
    return layout;
}

NewPack PackPlan::assemble(Layout layout, bool keptInPlace) {
    const DirectoryBytes oldDirectory = before_.directory();
    for (std::size_t i = 0; i < records_.size(); ++i)
        setRecordData(directory_, static_cast<int>(i), records_[i].length, layout.offsets[i]);

    // Whether the new directory differs from the old within the old pack's bytes from `offset`.
    const auto directoryDiffers = [&](std::uint64_t offset, std::uint64_t length) {
        // Clips the range to the directory and counts from its start: an entry of 100 bytes at 500
        // is compared over directory bytes 0 to 63. Its bytes before 536 need no look, as the
        // header is copied unchanged.
        const std::uint64_t from = std::max<std::uint64_t>(offset, pack_format::kDirectoryOffset);
        const std::uint64_t to =
            std::min<std::uint64_t>(offset + length, pack_format::kMinimumPackSize);
        if (from >= to) return false;
        const auto begin = static_cast<std::ptrdiff_t>(from - pack_format::kDirectoryOffset);
        const auto stop = static_cast<std::ptrdiff_t>(to - pack_format::kDirectoryOffset);
        return !std::equal(oldDirectory.begin() + begin, oldDirectory.begin() + stop,
                           directory_.begin() + begin);
    };

    // The report, from the layout: a kept entry holds the same bytes as before without a look,
    // but where it lies over directory bytes that changed; an input in place of an entry of its
    // length is compared as it is copied, not read twice.
    std::vector<RecordDifference> changes;
    RecordComparison comparison;
    // Keyed by input, because the pieces below know their input but not its record.
    std::map<std::size_t, std::pair<int, RecordSide>> compared;
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        const Planned& record = records_[static_cast<std::size_t>(i)];
        const RecordSide older = recordSide(before_, i);
        RecordSide newer{listedName(directory_, i), record.length};
        bool overChangedDirectory = false;
        switch (record.from) {
            case Planned::From::Nothing:
                break;
            case Planned::From::Kept: {
                // Set aside because the assignment from `older` overwrites it, and the new
                // directory may name the record differently.
                const std::string name = std::move(newer.name);
                newer = older;
                newer.name = name;
                // Moved with the rest, its bytes go along; left where it was, one that ran past
                // the end of the old pack may reach into the new one's data.
                if (record.length != 0 && (keptInPlace || !older.readable))
                    newer.readable = checkExtent({record.length,
                                                  static_cast<std::int32_t>(
                                                      layout.offsets[static_cast<std::size_t>(i)])},
                                                 layout.size)
                                         .readable();
                // Compacting copies the old bytes of such an entry behind the directory, so only
                // one left in place can change along with the directory.
                if (keptInPlace && older.readable)
                    overChangedDirectory = directoryDiffers(older.offset, older.length);
                break;
            }
            case Planned::From::Before:
                newer.readable = true;
                newer.file = &before_.contents();
                newer.offset = record.offset;
                break;
            case Planned::From::Input:
                newer.readable = true;
                // Points into `inputs_`, so the comparison has to be over before the inputs are
                // moved out below. The offset stays 0, the start of the input.
                newer.file = &inputs_[record.input].file();
                if (older.readable && older.file && older.length == record.length) {
                    compared.emplace(record.input, std::make_pair(i, older));
                    continue;
                }
                break;
        }
        std::optional<RecordDifference> change = comparison.compare(i, older, newer);
        // Both sides name the same extent of the old file, which the comparison takes as equal
        // unread; the changed directory bytes are therefore reported here.
        if (!change && overChangedDirectory)
            change = RecordDifference{i,
                                      older.name,
                                      newer.name,
                                      older.length,
                                      newer.length,
                                      RecordDifference::Bytes::Differ};
        if (change) changes.push_back(std::move(*change));
    }

    NewPack result(before_.isOpen() ? &before_.contents() : nullptr);
    if (before_.isOpen())
        result.addSourceRange(0, pack_format::kDirectoryOffset);
    else
        result.addBytes(std::vector<std::byte>(pack_format::kDirectoryOffset));
    // The offsets count on this order: 536 header bytes, the directory, then the pieces back to
    // back from 33,500.
    result.addBytes({directory_.begin(), directory_.end()});
    for (const Layout::Piece& piece : layout.pieces) {
        if (!piece.isInput) {
            result.addSourceRange(piece.offset, piece.length);
        } else if (const auto found = compared.find(piece.input); found != compared.end()) {
            const int index = found->second.first;
            result.addComparedInput(std::move(inputs_[piece.input]), index,
                                    std::move(found->second.second), listedName(directory_, index));
        } else {
            result.addInput(std::move(inputs_[piece.input]));
        }
    }
    // Records in `compared` are not in this list, as their bytes have not been compared yet.
    result.setChanges(std::move(changes));
    return result;
}

}  // namespace kesh
