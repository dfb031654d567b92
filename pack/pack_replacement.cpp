#include "pack/pack_replacement.h"

#include <algorithm>
#include <map>
#include <set>

#include "pack/audio_pack.h"
#include "pack/directory_fields.h"
#include "pack/entry_extent.h"
#include "pack/entry_name.h"
#include "pack/pack_format.h"
#include "pack/save_name.h"
#include "pack/windows1252.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

NewPack planReplacement(AudioPack& pack, const std::vector<Replacement>& replacements,
                        const EntryConversion& convert) {
    const std::uint64_t packSize = pack.size();
    // Cut short since it was opened: its directory is no longer what the file holds.
    if (packSize < pack_format::kMinimumPackSize)
        throw EInOutError(file_error::kReadBeyondEndOfFile);
    const DirectoryBytes oldDirectory = pack.directory();
    DirectoryBytes directory = oldDirectory;
    std::vector<EntryInput> inputs;
    std::vector<EntryProblem> problems;
    std::set<int> replaced;
    // The replaced records as the new pack will hold them.
    std::map<int, RecordSide> newSides;
    std::map<int, std::size_t> inputOf;
    std::uint64_t end = packSize;

    for (const Replacement& replacement : replacements) {
        const int index = replacement.index;
        try {
            if (!replaced.insert(index).second)
                throw std::runtime_error("the entry is selected more than once");
            // The name as the new pack will hold it, and list it.
            std::string name = pack.name(index);
            if (replacement.newName) {
                const std::string nameBytes = encodeEntryName(*replacement.newName);
                setRecordName(directory, index, nameBytes);
                name = decodeWindows1252(nameBytes);
                // Such an entry could never be saved; the same rule as for a listed name.
                if (saveFileName(*replacement.newName).empty())
                    throw std::runtime_error("the name names no file");
            }
            EntryInput input = replacement.opened
                                   ? EntryInput(replacement.opened->duplicate(), replacement.file)
                                   : EntryInput(replacement.file);
            RecordSide& side = newSides[index];
            side.name = std::move(name);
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
            side.length = input.size();
            side.readable = true;
            inputOf[index] = inputs.size();
            inputs.push_back(std::move(input));
        } catch (const std::runtime_error& error) {
            problems.push_back({index, error.what()});
        }
    }
    if (!problems.empty()) throw PackRefused(std::move(problems));

    // The inputs no longer move: their files can be pointed at.
    for (const auto& [index, at] : inputOf) newSides[index].file = &inputs[at].file();
    std::vector<RecordDifference> changes;
    RecordComparison comparison;
    // The inputs compared while they are copied: their record, and the record they replace.
    std::map<std::size_t, std::pair<int, RecordSide>> compared;
    // Whether the new directory differs from the old within the pack's bytes from `offset`.
    const auto directoryDiffers = [&](std::uint64_t offset, std::uint64_t length) {
        const std::uint64_t from = std::max<std::uint64_t>(offset, pack_format::kDirectoryOffset);
        const std::uint64_t to =
            std::min<std::uint64_t>(offset + length, pack_format::kMinimumPackSize);
        if (from >= to) return false;
        const auto begin = static_cast<std::ptrdiff_t>(from - pack_format::kDirectoryOffset);
        const auto stop = static_cast<std::ptrdiff_t>(to - pack_format::kDirectoryOffset);
        return !std::equal(oldDirectory.begin() + begin, oldDirectory.begin() + stop,
                           directory.begin() + begin);
    };
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        const RecordSide older = recordSide(pack, i);
        RecordSide newer = older;
        bool overChangedDirectory = false;
        if (const auto found = newSides.find(i); found != newSides.end()) {
            newer = found->second;
        } else if (older.length != 0) {
            // Kept as it was, with the same bytes; one that ran past the end of the pack may
            // reach into the data appended behind it.
            newer.readable = checkExtent(pack.record(i), end).readable();
            // One that lies over the directory holds the new directory's bytes there.
            if (older.readable) overChangedDirectory = directoryDiffers(older.offset, older.length);
        }
        // A file in place of an entry of its length is compared as it is copied, not read twice.
        if (const auto input = inputOf.find(i); input != inputOf.end() && older.readable &&
                                                older.file && older.length == newer.length) {
            compared.emplace(input->second, std::make_pair(i, older));
            continue;
        }
        std::optional<RecordDifference> change = comparison.compare(i, older, newer);
        if (!change && overChangedDirectory)
            change = RecordDifference{i,
                                      older.name,
                                      newer.name,
                                      older.length,
                                      newer.length,
                                      RecordDifference::Bytes::Differ};
        if (change) changes.push_back(std::move(*change));
    }

    NewPack result(&pack.contents());
    result.addSourceRange(0, pack_format::kDirectoryOffset);
    result.addBytes({directory.begin(), directory.end()});
    result.addSourceRange(pack_format::kMinimumPackSize, packSize - pack_format::kMinimumPackSize);
    for (std::size_t at = 0; at < inputs.size(); ++at) {
        if (const auto found = compared.find(at); found != compared.end()) {
            const int index = found->second.first;
            result.addComparedInput(std::move(inputs[at]), index, std::move(found->second.second),
                                    newSides[index].name);
        } else {
            result.addInput(std::move(inputs[at]));
        }
    }
    result.setChanges(std::move(changes));
    return result;
}

}  // namespace kesh
