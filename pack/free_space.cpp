/*
 * Keeps the free bytes of a pack as separate runs in a map ordered by start, which take() cuts
 * down and the two queries search.
 */
#include "pack/free_space.h"

#include <iterator>
#include <limits>

namespace kesh {

namespace {

constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

}  // namespace

FreeSpace::FreeSpace(std::uint64_t start) { runs_.emplace(start, kNoEnd); }

void FreeSpace::take(std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return;
    const std::uint64_t end = offset + length;
    // The first run that ends after `offset`: the one before the first starting past it, if it
    // reaches that far.
    auto run = runs_.upper_bound(offset);
    if (run != runs_.begin() && std::prev(run)->second > offset) --run;
    // Each run touched is removed and its uncovered ends put back: with all free from 100,
    // take(120, 30) leaves 100 to 120 and 150 onwards.
    while (run != runs_.end() && run->first < end) {
        const auto [start, stop] = *run;
        run = runs_.erase(run);
        if (start < offset) runs_.emplace(start, offset);
        if (stop > end) runs_.emplace(end, stop);
    }
}

bool FreeSpace::isFree(std::uint64_t offset, std::uint64_t length) const {
    auto run = runs_.upper_bound(offset);
    if (run == runs_.begin()) return false;
    --run;
    return run->first <= offset && run->second >= offset + length;
}

// In that example 20 bytes fit at 100, but 30 go to 150, since the first run is too short.
std::uint64_t FreeSpace::firstFit(std::uint64_t length) const {
    for (const auto& [start, stop] : runs_)
        if (stop - start >= length) return start;
    return runs_.rbegin()->first;
}

}  // namespace kesh
