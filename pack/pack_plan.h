#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pack/directory_fields.h"
#include "pack/entry_input.h"
#include "pack/new_pack.h"

namespace kesh {

class AudioPack;

// What each record of a pack about to be written holds, laid out into the pack's bytes, and the
// change report from that layout: the one step every writer of packs (a copy with entries
// replaced, a new pack built from files, a pack compacted) ends in.
//
// The new pack is made from `before` (a pack never opened, whose records are all empty, when it
// is made from none): its 536 bytes in front of the directory, or zeros, and the entries it
// keeps; the report is against it. `directory` holds the new names; the plan sets the lengths
// and offsets.
class PackPlan {
public:
    PackPlan(AudioPack& before, DirectoryBytes directory);

    // Record `index` keeps its length, offset and bytes.
    void keep(int index);
    // Record `index` holds `length` bytes of `before` from `offset` (a template's entry),
    // checked to be readable.
    void takeFromBefore(int index, std::uint64_t offset, std::uint32_t length);
    // Record `index` holds the input's bytes, which are not empty.
    void takeInput(int index, EntryInput input);
    // Record `index` has no data; its offset field holds `offsetField`.
    void leaveEmpty(int index, std::uint32_t offsetField);

    // Everything of `before` stays where it is; each input goes where the data it replaces was,
    // when it fits there and no kept record shares that data, or else into the first free
    // space big enough (bytes no record holds, or behind the end). Where that would put data
    // past the last offset a pack can point at, the pack is laid out compacted instead.
    NewPack overBefore();

    // The data in record order, each range of `before` that records share once, and no gaps:
    // the smallest pack. Throws PackRefused naming the first record whose data would start past
    // the last offset a pack can point at.
    NewPack compacted();

private:
    struct Planned {
        enum class From { Nothing, Kept, Before, Input };
        From from = From::Nothing;
        std::uint64_t offset = 0;  // Kept, Before: in `before`
        std::uint32_t length = 0;
        std::size_t input = 0;          // Input: in inputs_
        std::uint32_t offsetField = 0;  // Nothing: the record's offset field
    };

    // Where each record's data goes in the new pack (its offset field), and the pack's size;
    // nothing where the layout does not fit the format.
    struct Layout {
        std::vector<std::uint32_t> offsets;
        std::uint64_t size = 0;
        // The pieces in file order from the directory's end on: a range of `before`, or an
        // input.
        struct Piece {
            bool isInput;
            std::uint64_t offset;  // in `before`
            std::uint64_t length;
            std::size_t input;
        };
        std::vector<Piece> pieces;
    };

    std::optional<Layout> layOutOverBefore() const;
    Layout layOutCompacted() const;
    NewPack assemble(Layout layout, bool keptInPlace);

    AudioPack& before_;
    std::uint64_t beforeSize_;
    DirectoryBytes directory_;
    std::vector<Planned> records_;
    std::vector<EntryInput> inputs_;
    // The inputs' records, in the order they were given.
    std::vector<int> inputOrder_;
};

}  // namespace kesh
