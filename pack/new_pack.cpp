#include "pack/new_pack.h"

#include <cassert>

#include "platform/files/checked_file.h"
#include "platform/files/replacing_file.h"

void NewPack::addBytes(std::vector<std::byte> bytes) { pieces_.emplace_back(std::move(bytes)); }

void NewPack::addSourceRange(std::uint64_t offset, std::uint64_t length) {
    pieces_.emplace_back(SourceRange{offset, length});
}

void NewPack::addInput(EntryInput input) { pieces_.emplace_back(std::move(input)); }

void NewPack::writeTo(ReplacingFile& target) {
    for (Piece& piece : pieces_) {
        if (const auto* bytes = std::get_if<std::vector<std::byte>>(&piece)) {
            target.writeExact(bytes->data(), bytes->size());
        } else if (const auto* range = std::get_if<SourceRange>(&piece)) {
            assert(source_);
            target.copyFrom(*source_, range->offset, range->length);
        } else {
            EntryInput& input = std::get<EntryInput>(piece);
            target.copyFrom(input.file(), 0, input.size());
        }
    }
}

PackRefused::PackRefused(std::vector<EntryProblem> problems)
    : std::runtime_error(problems.empty() ? std::string("the pack cannot be written")
                                          : problems.front().reason),
      problems_(std::move(problems)) {}
