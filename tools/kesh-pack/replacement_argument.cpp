#include "tools/kesh-pack/replacement_argument.h"

#include "tools/kesh-pack/entry_selector.h"

namespace kesh::pack_tool {

std::optional<Replacement> parseReplacement(const AudioPack& pack, const std::string& argument) {
    // The selector is the shortest part in front of an '=' that names an entry, so that a name
    // with an '=' in it can still be selected; the new name is what follows the first ':' after
    // it, so that a new name may hold one.
    for (auto equals = argument.find('='); equals != std::string::npos;
         equals = argument.find('=', equals + 1)) {
        const int index = findEntry(pack, argument.substr(0, equals));
        if (index < 0) continue;
        const std::string rest = argument.substr(equals + 1);
        const auto colon = rest.find(':');
        Replacement parsed{index, rest.substr(0, colon), std::nullopt};
        if (colon != std::string::npos) parsed.newName = rest.substr(colon + 1);
        return parsed;
    }
    return std::nullopt;
}

std::string invalidReplacement(const std::string& argument) {
    const auto equals = argument.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == argument.size() ||
        argument[equals + 1] == ':')
        return "a replacement is SELECTOR=FILE or SELECTOR=FILE:NEWNAME";
    return invalidIndexSelector(argument.substr(0, equals));
}

}  // namespace kesh::pack_tool
