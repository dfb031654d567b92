/*
 * Replaces entries of a pack with files. Every argument is parsed against the open pack before the
 * session writes, so a bad one is reported along with the others and the run fails with nothing
 * written.
 */
#include "pack/pack_session.h"
#include "tools/kesh-pack/change_report.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/conversion_notes.h"
#include "tools/kesh-pack/refusal_report.h"
#include "tools/kesh-pack/replacement_argument.h"

namespace kesh::pack_tool {

int replace(const std::string& packPath, const std::vector<std::string>& arguments,
            const WriteOptions& options) {
    PackSession session;
    if (!openPack(session, packPath, options.inPlace ? Opening::ToReplace : Opening::ToRead))
        return kFailed;

    std::vector<Replacement> replacements;
    bool failed = false;
    for (const std::string& argument : arguments) {
        std::optional<Replacement> parsed = parseReplacement(session.pack(), argument);
        if (!parsed) {
            // Without an '=' find gives npos, and substr then reports the whole argument.
            reportError(argument.substr(0, argument.find('=')), "no entry has this name");
            failed = true;
        } else if (parsed->file.empty()) {
            // "NAME=:new" has nothing between '=' and ':', so the file is empty although the entry
            // was found.
            reportError(argument, "no file is given");
            failed = true;
        } else {
            replacements.push_back(std::move(*parsed));
        }
    }
    if (failed) return kFailed;

    // Declared outside the write because the notes are read from it once the write is over.
    FormatMatching matching(session.pack(), "the entry");
    // Without matching, the session gets a default-constructed conversion.
    const EntryConversion convert = options.match ? matching.conversion() : EntryConversion();
    const PackSession::PackTarget target{options.output, options.inPlace, options.force};
    const std::optional<std::vector<RecordDifference>> changes =
        writtenOrReported([&] { return session.replace(replacements, target, convert); },
                          [&](int index) { return session.pack().name(index); });
    if (!changes) return kFailed;
    return reportChanges(*changes, packPath, options.inPlace ? packPath : options.output,
                         conversionNotes(matching));
}
}  // namespace kesh::pack_tool
