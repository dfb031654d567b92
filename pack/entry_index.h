#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pack/pack_format.h"

namespace kesh {

// Whether `index` is one of the directory's records, 0 to 122.
constexpr bool isEntryIndex(int index) { return index >= 0 && index < pack_format::kRecordCount; }

// The record that `digits` (all digits) number: at most three of them, below 123; nothing
// otherwise, so that "0001" or "99999999999" name no record.
std::optional<int> entryIndexOf(const std::string& digits);

// "index 123 is not 0 to 122": why the digits of `selector` number no record.
std::string notAnEntryIndex(const std::string& selector);

// "entry 3 (door.wav)": how a message names a record.
std::string entrySubject(int index, std::string_view name);

}  // namespace kesh
