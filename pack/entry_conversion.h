#pragma once

#include <functional>

#include "pack/entry_input.h"

namespace kesh {

// What a file becomes before it is put into record `index` of a new pack, such as the same sound
// in the format of the entry it replaces. Throws std::runtime_error saying why it cannot be.
using EntryConversion = std::function<EntryInput(int index, EntryInput file)>;

}  // namespace kesh
