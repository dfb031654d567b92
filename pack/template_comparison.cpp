/*
 * Builds the entry reports of both packs in full, then walks the two lists side by side. Records
 * are paired by position, not by name, so a renamed entry is still held against the same record of
 * the template. Each pair collects its differences as text, and a pair without any leaves no trace
 * in the result.
 */
#include "pack/template_comparison.h"

#include "pack/audio_pack.h"
#include "pack/entry_description.h"
#include "pack/entry_report.h"

namespace kesh {

std::vector<UnlikeRecord> recordsUnlikeTemplate(AudioPack& pack, AudioPack& like) {
    const std::vector<EntryReport> ours = reportEntries(pack);
    const std::vector<EntryReport> theirs = reportEntries(like);
    std::vector<UnlikeRecord> unlike;
    // Counts by the pack's own reports, so `theirs` must be at least as long.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const EntryReport& our = ours[i];
        const EntryReport& their = theirs[i];
        std::vector<std::string> differences;
        if (our.name != their.name)
            differences.push_back("named " + our.name + ", the template's " + their.name);
        const bool ourEmpty = our.status == EntryReport::Status::Empty;
        const bool theirEmpty = their.status == EntryReport::Status::Empty;
        const auto what = [](const EntryReport& report) {
            return report.sound ? "a sound" : "data";
        };
        // Only emptiness counts here: a sound against data that is no sound adds no difference.
        if (!ourEmpty && theirEmpty)
            differences.push_back(std::string("holds ") + what(our) + ", the template's is empty");
        else if (ourEmpty && !theirEmpty)
            differences.push_back(std::string("is empty, the template's holds ") + what(their));
        // Formats are compared as the text shown, so two sounds differ only where their texts do.
        if (our.sound && their.sound) {
            const std::string ourFormat = soundFormatText(*our.sound);
            const std::string theirFormat = soundFormatText(*their.sound);
            if (ourFormat != theirFormat)
                differences.push_back(ourFormat + ", the template's is " + theirFormat);
        }
        if (!differences.empty()) unlike.push_back({our.index, our.name, std::move(differences)});
    }
    return unlike;
}

}  // namespace kesh
