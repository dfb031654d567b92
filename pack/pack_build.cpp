#include "pack/pack_build.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <optional>

#include "pack/audio_pack.h"
#include "pack/directory_fields.h"
#include "pack/entry_extent.h"
#include "pack/entry_file.h"
#include "pack/entry_index.h"
#include "pack/entry_name.h"
#include "pack/pack_format.h"
#include "pack/pack_plan.h"
#include "pack/save_name.h"
#include "platform/files/file_status.h"
#include "platform/files/runtime_errors.h"

namespace kesh {

namespace {

// Whether the folder has a file at `path` (a link counts, even a dangling one). A name too long
// for the file system names no file there: extract-all could not have written it.
bool inFolder(const std::string& path) {
    try {
        return statusIfAny(path, LinkHandling::Report).has_value();
    } catch (const EInOutError& error) {
        throw EntryInputError(path + ": " + error.what());
    }
}

std::optional<EntryInput> fileInFolder(const std::string& path) {
    // Only the folder's own files: a link may point anywhere, at a private file too.
    if (inFolder(path)) return EntryInput(path, EntryInput::Links::Refused);
    return std::nullopt;
}

struct PlannedEntry {
    std::uint32_t length = 0;
    std::uint32_t offsetIfEmpty = 0;
    std::optional<EntryInput> input;  // otherwise the template's entry, when length is not 0
    std::int32_t templateOffset = 0;
};

}  // namespace

NewPack planBuild(const BuildRequest& request, const EntryConversion& convert) {
    AudioPack* like = request.like;
    assert(like || request.names);
    assert(!request.names || request.names->size() <= pack_format::kRecordCount);
    const std::uint64_t templateSize = like ? like->size() : 0;
    if (like && templateSize < pack_format::kMinimumPackSize)
        throw EInOutError(file_error::kReadBeyondEndOfFile);

    std::vector<std::string> names(pack_format::kRecordCount);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!request.names)
            names[i] = like->name(static_cast<int>(i));
        else if (i < request.names->size())
            names[i] = (*request.names)[i];
    }
    // The files extract-all wrote go back where they came from.
    const std::map<std::string, int> owners =
        fileOwners(names, [like](int index) { return like && like->record(index).length != 0; });

    DirectoryBytes directory = like ? like->directory() : DirectoryBytes{};
    std::vector<PlannedEntry> entries(pack_format::kRecordCount);
    std::vector<EntryProblem> problems;
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        const bool pastTheList =
            request.names && static_cast<std::size_t>(i) >= request.names->size();
        PlannedEntry& entry = entries[static_cast<std::size_t>(i)];
        if (like) entry.offsetIfEmpty = static_cast<std::uint32_t>(like->record(i).offset);
        try {
            // The template's names stay byte for byte, with whatever follows their zero.
            if (request.names) setRecordName(directory, i, encodeEntryName(name));
            const std::string file = saveFileName(name);
            // Nor may the template's entry go under a listed name no file can be saved as.
            if (request.names && !name.empty() && file.empty())
                throw std::runtime_error("the name names no file");
            const std::string path = pathInFolder(request.folder, file);
            const int owner = file.empty() ? -1 : owners.at(file);
            if (owner == i) entry.input = fileInFolder(path);
            if (entry.input && entry.input->size() != 0 && convert)
                entry.input = convert(i, std::move(*entry.input));
            // Why no file of the folder fills the record.
            const auto noFile = [&] {
                if (owner != i && inFolder(path))
                    return path + " is the file of " +
                           entrySubject(owner, names[static_cast<std::size_t>(owner)]) +
                           ", which has the same file name";
                return "there is no " + path;
            };
            if (entry.input) {
                entry.length = entry.input->size();
            } else if (like && !pastTheList) {
                const DirectoryRecord record = like->record(i);
                if (record.length == 0) continue;
                // Under an empty listed name the template's entry could never be saved.
                if (request.names && file.empty())
                    throw std::runtime_error("the name names no file");
                const ExtentCheck check = checkExtent(record, templateSize);
                if (!check.readable())
                    throw std::runtime_error("the template's entry cannot be read (" +
                                             faultText(check.fault) + ")" +
                                             (file.empty() ? std::string() : ", and " + noFile()));
                entry.length = record.length;
                entry.templateOffset = record.offset;
            } else if (!name.empty()) {
                throw std::runtime_error(file.empty() ? std::string("the name names no file")
                                                      : noFile());
            }
        } catch (const std::runtime_error& error) {
            problems.push_back({i, error.what()});
        }
    }

    if (!problems.empty()) {
        std::stable_sort(
            problems.begin(), problems.end(),
            [](const EntryProblem& a, const EntryProblem& b) { return a.index < b.index; });
        throw PackRefused(std::move(problems));
    }

    // Against the template, or against a pack whose records are all empty.
    AudioPack noTemplate;
    PackPlan plan(like ? *like : noTemplate, directory);
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        PlannedEntry& entry = entries[static_cast<std::size_t>(i)];
        if (entry.length == 0)
            plan.leaveEmpty(i, entry.offsetIfEmpty);
        else if (entry.input)
            plan.takeInput(i, std::move(*entry.input));
        else
            plan.takeFromBefore(i, static_cast<std::uint64_t>(entry.templateOffset), entry.length);
    }
    return plan.compacted();
}

}  // namespace kesh
