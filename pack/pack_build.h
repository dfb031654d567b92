#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack/entry_conversion.h"
#include "pack/new_pack.h"

namespace kesh {

class AudioPack;

// What a new pack is built from: a folder of files, named as extract-all writes them, and a
// template pack, a list of names, or both.
struct BuildRequest {
    std::string folder;
    // The template: its 536 bytes in front of the directory, its names (byte for byte) and the
    // entries no file of the folder replaces.
    AudioPack* like = nullptr;
    // The directory's names, at most 123, instead of the template's; records past the list are
    // empty. Without a template every listed name needs its file.
    std::optional<std::vector<std::string>> names;
};

// A new pack: record i is named as the template or the list says, and holds the folder's file of
// that name (the last part of the name, as an entry is saved) when there is one, else the
// template's entry i. A file named by several records belongs to the first of them that has
// data in the template, or else the first, as extract-all writes it; the others keep the
// template's entries, and without a template are refused, naming the record the file goes to.
// The entries follow the directory in record order; a record without data keeps the template's
// offset field (0 without a template).
//
// Everything is checked before the result is returned; throws PackRefused naming every entry
// that cannot be written, or EInOutError when the template cannot be read.
//
// With `convert`, each file of the folder that is not empty is put in as `convert` makes it.
NewPack planBuild(const BuildRequest& request, const EntryConversion& convert = {});

}  // namespace kesh
