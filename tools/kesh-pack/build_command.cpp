/*
 * Builds a new pack from a folder of sounds, with an optional template pack and an optional list
 * of names. The inputs are checked and opened first, then planBuild() lays the pack out, and only
 * a finished plan is written and reported on. A step that fails returns kFailed before the next
 * one starts.
 */
#include <filesystem>

#include "pack/audio_pack.h"
#include "pack/pack_build.h"
#include "tools/kesh-pack/change_report.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/conversion_notes.h"
#include "tools/kesh-pack/name_list.h"
#include "tools/kesh-pack/pack_output.h"
#include "tools/kesh-pack/refusal_report.h"

namespace kesh::pack_tool {

int build(const std::string& folder, const BuildOptions& options) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        reportError(folder, "is not a folder");
        return kFailed;
    }
    AudioPack like;
    if (!options.like.empty() && !openPack(like, options.like)) return kFailed;
    std::optional<std::vector<std::string>> names;
    // Tests whether the list could be read, not whether it holds names.
    if (!options.names.empty() && !(names = readNameList(options.names))) return kFailed;

    BuildRequest request{folder, options.like.empty() ? nullptr : &like, names};
    // Outlives the planning because the report at the end reads from it what was converted.
    FormatMatching matching(like, "the template's entry");
    const EntryConversion convert =
        options.output.match ? matching.conversion() : EntryConversion();
    // Takes a record's name from the list if one was given, else from the template. An index past
    // the list's end gets an empty name, as index 5 does with 3 names.
    const auto nameOf = [&](int index) {
        if (!names) return like.name(index);
        const auto at = static_cast<std::size_t>(index);
        return at < names->size() ? (*names)[at] : std::string();
    };
    std::optional<NewPack> planned =
        planOrReport([&] { return kesh::planBuild(request, convert); }, nameOf);
    if (!planned) return kFailed;
    const PackOutput output{
        .target = options.output.output,
        .source = options.like,
        .sourceFile =
            options.like.empty() ? std::nullopt : std::optional<FileIdentity>(like.identity()),
        .overSource = false,
        .force = options.output.force,
        .whyNotOverSource = "the template is never written over",
    };
    if (!writePackOutput(*planned, output)) return kFailed;
    // Without a template, the new pack is told apart from one whose records are all empty.
    return reportChanges(planned->changes(), options.like.empty() ? "an empty pack" : options.like,
                         output.target, conversionNotes(matching));
}

}  // namespace kesh::pack_tool
