/*
 * Copies each name out of the shared text block, so the list outlives it.
 */
#include "pack/pack_names.h"

namespace kesh {

std::vector<std::string> PackNames::toStrings() const {
    std::vector<std::string> names;
    names.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) names.emplace_back((*this)[i]);
    return names;
}

}  // namespace kesh
