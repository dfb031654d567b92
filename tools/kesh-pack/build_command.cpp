/*
 * Writes a new pack from a folder of files, on a template pack, a list of names or both. The
 * folder, the template and the list are checked in that order, and the first to fail ends the run
 * before anything is written. The session then builds the pack, and the changes it returns are
 * printed with a note for each converted file.
 */
#include <filesystem>

#include "pack/pack_session.h"
#include "tools/kesh-pack/change_report.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/conversion_notes.h"
#include "tools/kesh-pack/name_list.h"
#include "tools/kesh-pack/refusal_report.h"

namespace kesh::pack_tool {

int build(const std::string& folder, const BuildOptions& options) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        reportError(folder, "is not a folder");
        return kFailed;
    }
    // The template, when there is one, is the session's pack.
    PackSession session;
    if (!options.like.empty() && !openPack(session, options.like)) return kFailed;
    std::optional<std::vector<std::string>> names;
    // Unset names mean that no list was given; an unset result here means that readNameList has
    // already reported why.
    if (!options.names.empty() && !(names = readNameList(options.names))) return kFailed;

    FormatMatching matching(session.pack(), "the template's entry");
    const EntryConversion convert =
        options.output.match ? matching.conversion() : EntryConversion();
    const auto nameOf = [&](int index) {
        if (!names) return session.pack().name(index);
        const auto at = static_cast<std::size_t>(index);
        return at < names->size() ? (*names)[at] : std::string();
    };
    // The false stands for in place: a build goes to its own output path.
    const PackSession::PackTarget target{options.output.output, false, options.output.force};
    const std::optional<std::vector<RecordDifference>> changes =
        writtenOrReported([&] { return session.build(folder, names, target, convert); }, nameOf);
    if (!changes) return kFailed;
    // Without a template, the new pack is told apart from one whose records are all empty.
    return reportChanges(*changes, options.like.empty() ? "an empty pack" : options.like,
                         target.path, conversionNotes(matching));
}

}  // namespace kesh::pack_tool
