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

// A copy of the open pack in which each replaced entry holds its file's bytes. Everything else is
// kept byte for byte: the 536 bytes in front of the directory, every other record, every other
// entry and any bytes no record points at. The new data is appended behind the end of the pack
// in the order given; only the replaced records' length and offset change, and their names only
// when a new name is given. An empty file leaves its record without data, at its old offset.
//
// Everything is checked before the result is returned: each file, each new name, each new
// offset. Throws PackRefused naming every entry that cannot be written, or EInOutError when the
// pack itself cannot be read.
//
// With `convert`, each file that is not empty is put in as `convert` makes it.
NewPack planReplacement(AudioPack& pack, const std::vector<Replacement>& replacements,
                        const EntryConversion& convert = {});

}  // namespace kesh
