/*
 * Turns requests against an open pack into a NewPack for the caller to write. Both functions first
 * check that the pack still has its minimum size, then mark every record as kept in a PackPlan and
 * let the plan lay out the bytes. A replacement also gathers its inputs and problems beforehand,
 * so no plan is made until every request has passed.
 */
#include "pack/pack_replacement.h"

#include <set>
#include <utility>

#include "pack/audio_pack.h"
#include "pack/directory_fields.h"
#include "pack/entry_name.h"
#include "pack/pack_format.h"
#include "pack/pack_plan.h"
#include "pack/save_name.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

NewPack planReplacement(AudioPack& pack, const std::vector<Replacement>& replacements,
                        const EntryConversion& convert) {
    // Cut short since it was opened: its directory is no longer what the file holds.
    if (pack.size() < pack_format::kMinimumPackSize)
        throw EInOutError(file_error::kReadBeyondEndOfFile);
    DirectoryBytes directory = pack.directory();
    std::vector<std::pair<int, std::optional<EntryInput>>> replaced;
    std::vector<EntryProblem> problems;
    std::set<int> selected;
    for (const Replacement& replacement : replacements) {
        const int index = replacement.index;
        try {
            // The set catches an index that comes twice: for 5, 5 the first is gathered, the
            // second becomes a problem, and the whole call is refused.
            if (!selected.insert(index).second)
                throw std::runtime_error("the entry is selected more than once");
            if (replacement.newName) {
                setRecordName(directory, index, encodeEntryName(*replacement.newName));
                // Such an entry could never be saved; the same rule as for a listed name.
                if (saveFileName(*replacement.newName).empty())
                    throw std::runtime_error("the name names no file");
            }
            EntryInput input = replacement.opened
                                   ? EntryInput(replacement.opened->duplicate(), replacement.file)
                                   : EntryInput(replacement.file);
            // Empty input skips `convert` and is held as nullopt, because takeInput() accepts only
            // input with bytes.
            if (input.size() == 0) {
                replaced.emplace_back(index, std::nullopt);
                continue;
            }
            if (convert) input = convert(index, std::move(input));
            replaced.emplace_back(index, std::move(input));
        } catch (const std::runtime_error& error) {
            // The loop goes on after a failed request, so that one PackRefused can name them all.
            problems.push_back({index, error.what()});
        }
    }
    if (!problems.empty()) throw PackRefused(std::move(problems));

    PackPlan plan(pack, directory);
    for (int i = 0; i < pack_format::kRecordCount; ++i) plan.keep(i);
    // These calls override the keep() given to the same records above, so they must come after it.
    for (auto& [index, input] : replaced) {
        // An empty file leaves its record without data, at its old offset.
        if (!input)
            plan.leaveEmpty(index, static_cast<std::uint32_t>(pack.record(index).offset));
        else
            plan.takeInput(index, std::move(*input));
    }
    return plan.overBefore();
}

NewPack planCompaction(AudioPack& pack) {
    if (pack.size() < pack_format::kMinimumPackSize)
        throw EInOutError(file_error::kReadBeyondEndOfFile);
    // The directory goes in with its names untouched; compacted() changes only offsets.
    PackPlan plan(pack, pack.directory());
    for (int i = 0; i < pack_format::kRecordCount; ++i) plan.keep(i);
    return plan.compacted();
}

}  // namespace kesh
