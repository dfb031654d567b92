#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack/entry_conversion.h"
#include "pack/new_pack.h"

namespace kesh {

class AudioPack;

class CheckedFile;

// One entry to be given the bytes of a file, and a new name if one is given.
struct Replacement {
    int index;  // 0 to 122
    std::string file;
    std::optional<std::string> newName;  // UTF-8, as names are listed
    // The file already open, from its first byte on (a staged sound that no name leads to):
    // read through a descriptor of the writer's own, and named `file` in what is reported.
    const CheckedFile* opened = nullptr;
};

// A copy of the open pack in which each replaced entry holds its file's bytes, and is named anew
// when a new name is given. Everything else is kept byte for byte: the 536 bytes in front of the
// directory, every other record and entry. The new data goes where the entry's old data was when
// it fits there and no other record shares it, or else into the first space no record's data
// holds that is big enough (bytes no record points at, or behind the end of the pack), so that a
// pack does not grow by each replacement; only the replaced records' length and offset change.
// Where that would put data past the last offset a pack can point at, the copy is compacted
// instead (planCompaction). An empty file leaves its record without data, at its old offset.
//
// Everything is checked before the result is returned: each file, each new name, each new
// offset. Throws PackRefused naming every entry that cannot be written, or EInOutError when the
// pack itself cannot be read.
//
// With `convert`, each file that is not empty is put in as `convert` makes it.
NewPack planReplacement(AudioPack& pack, const std::vector<Replacement>& replacements,
                        const EntryConversion& convert = {});

// The smallest copy of the open pack: the same 536 bytes in front of the directory, the same
// names, lengths and bytes, the data in record order behind the directory with nothing between,
// and each range that records share (wholly or in part) kept once and still shared. Only the
// offsets change; records whose data cannot be read keep theirs. Throws PackRefused when even
// so a record's data would start past the last offset a pack can point at, or EInOutError when
// the pack cannot be read.
NewPack planCompaction(AudioPack& pack);

}  // namespace kesh
