#include "entry_selector.h"
#include "audio_pack.h"
#include "pack_format.h"

namespace kesh_pack {

bool isIndexSelector(const std::string& selector) {
    return !selector.empty() && selector.find_first_not_of("0123456789") == std::string::npos;
}

int findEntry(const AudioPack& pack, const std::string& selector) {
    if (isIndexSelector(selector)) {
        const int index = selector.size() > 3 ? -1 : std::stoi(selector);
        return index < pack_format::kRecordCount ? index : -1;
    }
    for (int i = 0; i < pack_format::kRecordCount; ++i)
        if (pack.name(i) == selector) return i;
    return -1;
}

}  // namespace kesh_pack
