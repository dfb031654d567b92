/*
 * Turns a string of digits into a record index and words the messages that name records.
 */
#include "pack/entry_index.h"

namespace kesh {

std::optional<int> entryIndexOf(const std::string& digits) {
    // Three digits at most keep std::stoi within int; 999 still reaches the range check and is
    // refused.
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    const int index = std::stoi(digits);
    if (!isEntryIndex(index)) return std::nullopt;
    return index;
}

std::string notAnEntryIndex(const std::string& selector) {
    return "index " + selector + " is not 0 to " + std::to_string(pack_format::kRecordCount - 1);
}

std::string entrySubject(int index, std::string_view name) {
    return "entry " + std::to_string(index) + " (" + std::string(name) + ")";
}

}  // namespace kesh
