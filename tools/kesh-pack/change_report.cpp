/*
 * Turns record differences into lines on standard output. reportChanges walks the differences,
 * pairs each with its note by record index and hands both to printDifference, which joins the
 * parts that apply into one line. A closing line counts the changed records.
 */
#include "tools/kesh-pack/change_report.h"

#include <cstdio>
#include <vector>

#include "pack/entry_index.h"
#include "pack/pack_difference.h"
#include "platform/files/terminal_text.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {

void printDifference(const RecordDifference& difference, const std::string& oldLabel,
                     const std::string& newLabel, const RecordNote* note) {
    std::string what;
    // The separator goes in only once there is text, so a record that differs in length alone
    // reads "length 100 -> 200" with no stray comma.
    const auto add = [&what](const std::string& part) {
        what += (what.empty() ? "" : ", ") + part;
    };
    if (note && !note->before.empty()) add(note->before);
    if (difference.oldName != difference.newName)
        add("name " + kesh::terminalText(difference.oldName) + " -> " +
            kesh::terminalText(difference.newName));
    if (difference.oldLength != difference.newLength)
        add("length " + std::to_string(difference.oldLength) + " -> " +
            std::to_string(difference.newLength));
    switch (difference.bytes) {
        case RecordDifference::Bytes::Same:
            break;
        case RecordDifference::Bytes::Differ:
            add("bytes differ");
            break;
        case RecordDifference::Bytes::UnreadableInOld:
            add("the entry cannot be read in " + kesh::terminalText(oldLabel));
            break;
        case RecordDifference::Bytes::UnreadableInNew:
            add("the entry cannot be read in " + kesh::terminalText(newLabel));
            break;
    }
    if (note && !note->after.empty()) add(note->after);
    // The subject takes the new name, so a renamed record is listed as the written pack has it.
    std::printf(
        "%s: %s\n",
        kesh::entrySubject(difference.index, kesh::terminalText(difference.newName)).c_str(),
        what.c_str());
}

int reportChanges(const std::vector<RecordDifference>& differences, const std::string& beforeLabel,
                  const std::string& written, const std::map<int, RecordNote>& notes) {
    for (const RecordDifference& difference : differences) {
        // Most records need no note, so a missing one is passed as null. A note whose index is not
        // among the differences is never printed.
        const auto note = notes.find(difference.index);
        printDifference(difference, beforeLabel, written,
                        note == notes.end() ? nullptr : &note->second);
    }
    std::printf("%s: %zu %s changed\n", kesh::terminalText(written).c_str(), differences.size(),
                differences.size() == 1 ? "record" : "records");
    // Differences are the expected outcome of a write, so their number does not affect the status.
    return 0;
}

}  // namespace kesh::pack_tool
