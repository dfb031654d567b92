#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "pack/entry_input.h"
#include "pack/pack_difference.h"

namespace kesh {

class CheckedFile;
class ReplacingFile;

// A pack about to be written, laid out in full before its first byte is (PackPlan): the pieces
// its bytes are made of, in file order. Each piece is bytes held here, a range of the pack it is
// made from (its source), or a whole input file.
class NewPack {
public:
    // `source` (may be null when no piece comes from one) stays open while the pack is written.
    explicit NewPack(const CheckedFile* source) : source_(source) {}

    void addBytes(std::vector<std::byte> bytes);
    void addSourceRange(std::uint64_t offset, std::uint64_t length);
    void addInput(EntryInput input);
    // An input of the same length as record `index` of the pack planned from, `older`, whose
    // bytes it takes the place of: whether they differ is found while the input is copied (by
    // reading both when the changes are asked for first), and changes() then holds the record
    // if it differs in name or bytes. `newName` is the record's new name.
    void addComparedInput(EntryInput input, int index, RecordSide older, std::string newName);

    // Writes every piece in order, the ranges and files copied in constant memory (copyRange).
    // Throws EInOutError from the failing step; the caller's replacement then leaves the target
    // as it was.
    void writeTo(ReplacingFile& target);

    // The records in which this pack differs from the one it is planned from (or, built from
    // no pack, from one whose records are all empty), in directory order, as the plan lays
    // them out: no one reads the written pack back to find them.
    void setChanges(std::vector<RecordDifference> changes) { changes_ = std::move(changes); }
    const std::vector<RecordDifference>& changes();

private:
    struct SourceRange {
        std::uint64_t offset;
        std::uint64_t length;
    };
    using Piece = std::variant<std::vector<std::byte>, SourceRange, EntryInput>;

    // An input piece to be compared with the record it takes the place of.
    struct Comparison {
        enum class Bytes { NotComparedYet, Same, Differ };
        std::size_t piece;
        int index;
        RecordSide older;
        std::string newName;
        Bytes bytes = Bytes::NotComparedYet;  // found once the input is copied or read
    };

    const CheckedFile* source_;
    std::vector<Piece> pieces_;
    std::vector<RecordDifference> changes_;
    std::vector<Comparison> comparisons_;
    std::vector<RecordDifference> allChanges_;
};

// One entry that keeps a pack from being written, and why ("sounds/x.wav: File not found").
struct EntryProblem {
    int index;
    std::string reason;
};

// A pack that was refused before anything was written: every entry that stands in its way.
class PackRefused : public std::runtime_error {
public:
    explicit PackRefused(std::vector<EntryProblem> problems);
    const std::vector<EntryProblem>& problems() const noexcept { return problems_; }

private:
    std::vector<EntryProblem> problems_;
};

}  // namespace kesh
