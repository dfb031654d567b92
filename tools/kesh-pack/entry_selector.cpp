/*
 * Turns the text given for an entry into a record index. Text made only of digits is taken as an
 * index and never looked up as a name, so an entry named "12" is reached only by its index.
 */
#include "tools/kesh-pack/entry_selector.h"
#include "pack/audio_pack.h"
#include "pack/entry_index.h"

namespace kesh::pack_tool {

bool isIndexSelector(const std::string& selector) {
    return !selector.empty() && selector.find_first_not_of("0123456789") == std::string::npos;
}

std::string invalidIndexSelector(const std::string& selector) {
    // "7" and "door.wav" both give an empty text; "500" gives the reason.
    if (!isIndexSelector(selector) || kesh::entryIndexOf(selector)) return {};
    return kesh::notAnEntryIndex(selector);
}

int findEntry(const AudioPack& pack, const std::string& selector) {
    if (isIndexSelector(selector)) {
        return kesh::entryIndexOf(selector).value_or(-1);
    }
    for (int i = 0; i < pack_format::kRecordCount; ++i)
        if (pack.name(i) == selector) return i;
    return -1;
}

}  // namespace kesh::pack_tool
