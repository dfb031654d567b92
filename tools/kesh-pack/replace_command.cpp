#include "pack/audio_pack.h"
#include "pack/pack_replacement.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/conversion_notes.h"
#include "tools/kesh-pack/pack_rewrite.h"
#include "tools/kesh-pack/refusal_report.h"
#include "tools/kesh-pack/replacement_argument.h"

namespace kesh::pack_tool {

int replace(const std::string& packPath, const std::vector<std::string>& arguments,
            const WriteOptions& options) {
    std::optional<FormatMatching> matching;
    const auto plan = [&](AudioPack& pack) -> std::optional<NewPack> {
        std::vector<Replacement> replacements;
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
        if (failed) return std::nullopt;
        matching.emplace(pack, "the entry");
        const EntryConversion convert = options.match ? matching->conversion() : EntryConversion();
        return planOrReport([&] { return kesh::planReplacement(pack, replacements, convert); },
                            [&](int index) { return pack.name(index); });
    };
    return rewritePack(packPath, options, plan, [&] { return conversionNotes(*matching); });
}
}  // namespace kesh::pack_tool
