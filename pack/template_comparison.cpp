/*
 * Compares two packs record by record and puts each mismatch into words. recordsUnlikeTemplate
 * first reports both packs in full, then hands each pair of reports to recordDifferences and keeps
 * the records whose list comes back non-empty.
 */
#include "pack/template_comparison.h"

#include "pack/audio_pack.h"
#include "pack/entry_description.h"
#include "pack/entry_report.h"

namespace kesh {

std::vector<std::string> recordDifferences(const EntryReport& ours, const EntryReport& theirs,
                                           const std::string& whose) {
    std::vector<std::string> differences;
    if (ours.name != theirs.name)
        differences.push_back("named " + ours.name + ", " + whose + " " + theirs.name);
    const bool ourEmpty = ours.status == EntryReport::Status::Empty;
    const bool theirEmpty = theirs.status == EntryReport::Status::Empty;
    const auto what = [](const EntryReport& report) { return report.sound ? "a sound" : "data"; };
    // Two empty or two filled records add nothing here; only an empty one against a filled one is
    // told.
    if (!ourEmpty && theirEmpty)
        differences.push_back(std::string("holds ") + what(ours) + ", " + whose + " is empty");
    else if (ourEmpty && !theirEmpty)
        differences.push_back("is empty, " + whose + " holds " + what(theirs));
    // Formats are compared as the text shown, so a difference that soundFormatText leaves out does
    // not count.
    if (ours.sound && theirs.sound) {
        const std::string ourFormat = soundFormatText(*ours.sound);
        const std::string theirFormat = soundFormatText(*theirs.sound);
        if (ourFormat != theirFormat)
            differences.push_back(ourFormat + ", " + whose + " is " + theirFormat);
    }
    return differences;
}

std::vector<UnlikeRecord> recordsUnlikeTemplate(AudioPack& pack, AudioPack& like) {
    const std::vector<EntryReport> ours = reportEntries(pack);
    const std::vector<EntryReport> theirs = reportEntries(like);
    std::vector<UnlikeRecord> unlike;
    // Records pair up by position, not by name, so `like` must report at least as many as `pack`.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        std::vector<std::string> differences =
            recordDifferences(ours[i], theirs[i], "the template's");
        if (!differences.empty())
            unlike.push_back({ours[i].index, ours[i].name, std::move(differences)});
    }
    return unlike;
}

}  // namespace kesh
