/*
 * Reports the records of a pack that are not good, one line each, then a line of totals. Good
 * records are only counted, so a pack without faults prints the totals alone.
 */
#include <cstdio>

#include "pack/audio_pack.h"
#include "pack/entry_index.h"
#include "pack/entry_report.h"
#include "platform/files/error_text.h"
#include "platform/files/terminal_text.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {

int check(const std::string& packPath) {
    AudioPack pack;
    if (!openPack(pack, packPath)) return kFailed;
    int sounds = 0, empty = 0, bad = 0;
    for (const EntryReport& report : kesh::reportEntries(pack)) {
        if (report.status == EntryReport::Status::Sound) ++sounds;
        if (report.status == EntryReport::Status::Empty) ++empty;
        // Bad records are counted by good(), apart from the two status counts above.
        if (report.good()) continue;
        ++bad;
        std::printf("%s: %s: %s\n",
                    kesh::entrySubject(report.index, kesh::terminalText(report.name)).c_str(),
                    kesh::statusText(report),
                    kesh::terminalText(kesh::withClosingPeriod(report.error)).c_str());
    }
    std::printf("%s: %d sounds, %d empty, %d bad\n", kesh::terminalText(packPath).c_str(), sounds,
                empty, bad);
    // One bad record is enough to fail the command; the number of empty ones has no effect.
    return bad == 0 ? 0 : kFailed;
}

}  // namespace kesh::pack_tool
