#include "audio_pack.h"
#include "change_report.h"
#include "commands.h"
#include "conversion_notes.h"
#include "pack_output.h"
#include "pack_replacement.h"
#include "refusal_report.h"
#include "replacement_argument.h"

namespace kesh_pack {

int replace(const std::string& packPath, const std::vector<std::string>& arguments,
            const WriteOptions& options) {
    AudioPack pack;
    if (!openPack(pack, packPath)) return kFailed;

    std::vector<Replacement> replacements;
    bool failed = false;
    for (const std::string& argument : arguments) {
        std::optional<ParsedReplacement> parsed = parseReplacement(pack, argument);
        if (!parsed) {
            reportError(argument.substr(0, argument.find('=')), "no entry has this name");
            failed = true;
        } else if (parsed->file.empty()) {
            reportError(argument, "no file is given");
            failed = true;
        } else {
            replacements.push_back(
                {parsed->index, std::move(parsed->file), std::move(parsed->newName)});
        }
    }
    if (failed) return kFailed;

    FormatMatching matching(pack, "the entry");
    const EntryConversion convert = options.match ? matching.conversion() : EntryConversion();
    std::optional<NewPack> planned =
        planOrReport([&] { return planReplacement(pack, replacements, convert); },
                     [&](int index) { return pack.name(index); });
    if (!planned) return kFailed;
    const PackOutput output{
        .target = options.inPlace ? packPath : options.output,
        .source = packPath,
        .sourceFile = pack.slot().identity(),
        .overSource = options.inPlace,
        .force = options.force,
        .whyNotOverSource = "--in-place replaces it",
    };
    if (!writePackOutput(*planned, output)) return kFailed;
    return reportChanges(pack, packPath, output.target, conversionNotes(matching));
}

}  // namespace kesh_pack
