/*
 * Writes a pack in which chosen entries hold new files, either to another path or over the pack
 * itself. The pack is opened, each argument is read against its names, a plan is made from the
 * results, and the plan is written and its changes reported. A failure at one stage ends the run
 * before the next, so writePackOutput is reached only when every argument and the plan were
 * accepted.
 */
#include "pack/audio_pack.h"
#include "pack/pack_replacement.h"
#include "tools/kesh-pack/change_report.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/conversion_notes.h"
#include "tools/kesh-pack/pack_output.h"
#include "tools/kesh-pack/refusal_report.h"
#include "tools/kesh-pack/replacement_argument.h"
#include "tools/kesh-pack/source_check.h"

namespace kesh::pack_tool {

int replace(const std::string& packPath, const std::vector<std::string>& arguments,
            const WriteOptions& options) {
    // In place, the pack is locked for the whole run before it is read, so that what is read is
    // what no other writer is changing.
    std::optional<PackLock> lock;
    if (options.inPlace) {
        try {
            lock.emplace(packPath);
        } catch (const std::exception& error) {
            reportError(packPath, error.what());
            return kFailed;
        }
    }
    AudioPack pack;
    if (!openPack(pack, packPath)) return kFailed;
    // The lock and the pack each opened the path on their own. A rename between the two would
    // leave the lock on one file and the data read from another, so both must have the same
    // identity.
    if (lock && pack.identity() != lock->asLocked().identity) {
        reportError(packPath, SourceChanged(packPath).what());
        return kFailed;
    }

    std::vector<Replacement> replacements;
    // Failures are gathered rather than returned at once, so that one run reports every bad
    // argument.
    bool failed = false;
    for (const std::string& argument : arguments) {
        std::optional<Replacement> parsed = parseReplacement(pack, argument);
        if (!parsed) {
            reportError(argument.substr(0, argument.find('=')), "no entry has this name");
            failed = true;
        } else if (parsed->file.empty()) {
            reportError(argument, "no file is given");
            failed = true;
        } else {
            replacements.push_back(std::move(*parsed));
        }
    }
    if (failed) return kFailed;

    FormatMatching matching(pack, "the entry");
    // Without --match the conversion is an empty one. The matching object is still needed after
    // the write, when conversionNotes reads it.
    const EntryConversion convert = options.match ? matching.conversion() : EntryConversion();
    std::optional<NewPack> planned =
        planOrReport([&] { return kesh::planReplacement(pack, replacements, convert); },
                     [&](int index) { return pack.name(index); });
    if (!planned) return kFailed;
    // With a lock, the size and write time are compared before the rename too; without one, only
    // the file's identity is.
    const PackOutput output{
        .target = options.inPlace ? packPath : options.output,
        .source = packPath,
        .sourceFile = pack.identity(),
        .overSource = options.inPlace,
        .force = options.force,
        .whyNotOverSource = "--in-place replaces it",
        .sourceAsRead = lock ? std::optional(lock->asLocked()) : std::nullopt,
    };
    // The lock is a local of this function, so it is still held while the new pack is renamed into
    // place.
    if (!writePackOutput(*planned, output)) return kFailed;
    return reportChanges(planned->changes(), packPath, output.target, conversionNotes(matching));
}

}  // namespace kesh::pack_tool
