/*
 * Turns what the format matching recorded per entry into the notes that the change report prints.
 */
#include "tools/kesh-pack/conversion_notes.h"

#include <string>

#include "pack/entry_description.h"

namespace kesh::pack_tool {

std::map<int, RecordNote> conversionNotes(const FormatMatching& matching) {
    std::map<int, RecordNote> notes;
    for (const auto& [index, done] : matching.done()) {
        RecordNote& note = notes[index];
        note.before = done.conversion;
        // With nothing clipped the text stays empty, and printDifference leaves it out.
        if (done.clippedSamples > 0) note.after = kesh::clippedSamplesText(done.clippedSamples);
    }
    return notes;
}

}  // namespace kesh::pack_tool
