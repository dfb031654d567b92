/*
 * Collects the pieces of a pack in file order, then writes them in one pass. An input that
 * replaces a record of equal length is also noted in comparisons_, and whether its bytes differ is
 * found once, by writeTo() while copying or by changes() if that is called first. Either one
 * stores the answer for the other to use.
 */
#include "pack/new_pack.h"

#include <algorithm>
#include <cassert>

#include "platform/files/checked_file.h"
#include "platform/files/replacing_file.h"

namespace kesh {

void NewPack::addBytes(std::vector<std::byte> bytes) { pieces_.emplace_back(std::move(bytes)); }

void NewPack::addSourceRange(std::uint64_t offset, std::uint64_t length) {
    pieces_.emplace_back(SourceRange{offset, length});
}

void NewPack::addInput(EntryInput input) { pieces_.emplace_back(std::move(input)); }

void NewPack::addComparedInput(EntryInput input, int index, RecordSide older, std::string newName) {
    // The size before the piece is added is the index the piece will get. Comparisons are
    // therefore in rising piece order, which writeTo() relies on.
    comparisons_.push_back({pieces_.size(), index, std::move(older), std::move(newName), {}});
    pieces_.emplace_back(std::move(input));
}

void NewPack::writeTo(ReplacingFile& target) {
    // One iterator is enough: it waits at the next piece to compare and moves on only when that
    // piece is reached.
    auto comparison = comparisons_.begin();
    for (std::size_t at = 0; at < pieces_.size(); ++at) {
        Piece& piece = pieces_[at];
        if (const auto* bytes = std::get_if<std::vector<std::byte>>(&piece)) {
            target.writeExact(bytes->data(), bytes->size());
        } else if (const auto* range = std::get_if<SourceRange>(&piece)) {
            assert(source_);
            target.copyFrom(*source_, range->offset, range->length);
        } else {
            EntryInput& input = std::get<EntryInput>(piece);
            if (comparison != comparisons_.end() && comparison->piece == at) {
                // Once the answer is known, a plain copy spares reading the older bytes again.
                // Otherwise the older record's file must still be open, as it is read alongside
                // the input.
                if (comparison->bytes != Comparison::Bytes::NotComparedYet)
                    target.copyFrom(input.file(), 0, input.size());
                else
                    comparison->bytes =
                        target.copyComparing(input.file(), 0, input.size(), *comparison->older.file,
                                             comparison->older.offset)
                            ? Comparison::Bytes::Same
                            : Comparison::Bytes::Differ;
                ++comparison;
            } else {
                target.copyFrom(input.file(), 0, input.size());
            }
        }
    }
}

const std::vector<RecordDifference>& NewPack::changes() {
    if (comparisons_.empty()) return changes_;
    RecordComparison reading;
    // The list is built afresh from changes_ on each call, so that asking twice adds no record
    // twice.
    allChanges_ = changes_;
    for (Comparison& comparison : comparisons_) {
        const EntryInput& input = std::get<EntryInput>(pieces_[comparison.piece]);
        RecordSide newer{comparison.newName, input.size(), true, &input.file(), 0};
        if (comparison.bytes == Comparison::Bytes::NotComparedYet) {
            // Asked before the copy: read both, as the copy would have compared them.
            const std::optional<RecordDifference> found =
                reading.compare(comparison.index, comparison.older, newer);
            // No difference at all, or one in the name alone, both mean the bytes are the same.
            comparison.bytes = !found || found->bytes == RecordDifference::Bytes::Same
                                   ? Comparison::Bytes::Same
                                   : Comparison::Bytes::Differ;
        }
        RecordDifference difference{comparison.index,
                                    comparison.older.name,
                                    newer.name,
                                    comparison.older.length,
                                    newer.length,
                                    comparison.bytes == Comparison::Bytes::Same
                                        ? RecordDifference::Bytes::Same
                                        : RecordDifference::Bytes::Differ};
        // A record with the same name and bytes is no change and is left out; a new name alone is
        // enough to list it.
        if (difference.oldName != difference.newName ||
            difference.bytes != RecordDifference::Bytes::Same)
            allChanges_.push_back(std::move(difference));
    }
    // The compared records were added behind the planned ones: 2 and 9 followed by 5 become 2, 5,
    // 9.
    std::stable_sort(
        allChanges_.begin(), allChanges_.end(),
        [](const RecordDifference& a, const RecordDifference& b) { return a.index < b.index; });
    return allChanges_;
}

// The base class is set up before the member, so the first reason is read before the list is moved
// away. what() gives that reason alone; problems() has them all.
PackRefused::PackRefused(std::vector<EntryProblem> problems)
    : std::runtime_error(problems.empty() ? std::string("the pack cannot be written")
                                          : problems.front().reason),
      problems_(std::move(problems)) {}

}  // namespace kesh
