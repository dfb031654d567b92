#include "pack_replacement.h"

#include <set>

#include "audio_pack.h"
#include "directory_fields.h"
#include "entry_name.h"
#include "pack_format.h"
#include "runtime_errors.h"

NewPack planReplacement(AudioPack& pack, const std::vector<Replacement>& replacements,
                        const EntryConversion& convert) {
    const std::uint64_t packSize = pack.slot().size();
    // Cut short since it was opened: its directory is no longer what the file holds.
    if (packSize < pack_format::kMinimumPackSize)
        throw EInOutError(file_error::kReadBeyondEndOfFile);
    DirectoryBytes directory = pack.directory();
    std::vector<EntryInput> inputs;
    std::vector<EntryProblem> problems;
    std::set<int> replaced;
    std::uint64_t end = packSize;

    for (const Replacement& replacement : replacements) {
        const int index = replacement.index;
        try {
            if (!replaced.insert(index).second)
                throw std::runtime_error("the entry is selected more than once");
            if (replacement.newName)
                setRecordName(directory, index, encodeEntryName(*replacement.newName));
            EntryInput input(replacement.file);
            if (input.size() == 0) {
                setRecordData(directory, index, 0,
                              static_cast<std::uint32_t>(pack.record(index).offset));
                continue;
            }
            if (convert) input = convert(index, std::move(input));
            if (end > pack_format::kLargestOffset)
                throw std::runtime_error("its data would start at byte " + std::to_string(end) +
                                         ", past the last offset a pack can point at (" +
                                         std::to_string(pack_format::kLargestOffset) + ")");
            setRecordData(directory, index, input.size(), static_cast<std::uint32_t>(end));
            end += input.size();
            inputs.push_back(std::move(input));
        } catch (const std::runtime_error& error) {
            problems.push_back({index, error.what()});
        }
    }
    if (!problems.empty()) throw PackRefused(std::move(problems));

    NewPack result(&pack.slot());
    result.addSourceRange(0, pack_format::kDirectoryOffset);
    result.addBytes({directory.begin(), directory.end()});
    result.addSourceRange(pack_format::kMinimumPackSize, packSize - pack_format::kMinimumPackSize);
    for (EntryInput& input : inputs) result.addInput(std::move(input));
    return result;
}
