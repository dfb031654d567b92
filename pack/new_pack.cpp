#include "new_pack.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include "checked_file.h"
#include "replacing_file.h"

namespace {

// Large enough that the copy runs at the disk's speed, small enough to cost nothing.
constexpr std::size_t kBlockSize = 1 << 20;

void copyRange(CheckedFile& from, std::uint64_t offset, std::uint64_t length, ReplacingFile& to,
               std::byte* block) {
    from.seek(static_cast<std::int64_t>(offset));
    while (length > 0) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, kBlockSize));
        from.readExact(block, count);
        to.writeExact(block, count);
        length -= count;
    }
}

}  // namespace

void NewPack::addBytes(std::vector<std::byte> bytes) { pieces_.emplace_back(std::move(bytes)); }

void NewPack::addSourceRange(std::uint64_t offset, std::uint64_t length) {
    pieces_.emplace_back(SourceRange{offset, length});
}

void NewPack::addInput(EntryInput input) { pieces_.emplace_back(std::move(input)); }

void NewPack::writeTo(ReplacingFile& target) {
    const auto block = std::make_unique_for_overwrite<std::byte[]>(kBlockSize);
    for (Piece& piece : pieces_) {
        if (const auto* bytes = std::get_if<std::vector<std::byte>>(&piece)) {
            target.writeExact(bytes->data(), bytes->size());
        } else if (const auto* range = std::get_if<SourceRange>(&piece)) {
            assert(source_);
            copyRange(*source_, range->offset, range->length, target, block.get());
        } else {
            EntryInput& input = std::get<EntryInput>(piece);
            copyRange(input.file(), 0, input.size(), target, block.get());
        }
    }
}

PackRefused::PackRefused(std::vector<EntryProblem> problems)
    : std::runtime_error(problems.empty() ? std::string("the pack cannot be written")
                                          : problems.front().reason),
      problems_(std::move(problems)) {}
