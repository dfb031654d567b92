/*
 * Checks a pack on its own, then against a template, and fails if either finds something.
 */
#include <cstdio>

#include "pack/audio_pack.h"
#include "pack/entry_index.h"
#include "pack/template_comparison.h"
#include "platform/files/terminal_text.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {

int check(const std::string& packPath, const std::string& likePath) {
    AudioPack pack, like;
    // Both packs are opened before anything is printed, so a template that cannot be opened does
    // not follow half a report.
    if (!openPack(pack, packPath) || !openPack(like, likePath)) return kFailed;
    const int status = check(packPath);
    const std::vector<UnlikeRecord> unlike = kesh::recordsUnlikeTemplate(pack, like);
    for (const UnlikeRecord& record : unlike) {
        std::string what;
        for (const std::string& difference : record.differences)
            what += (what.empty() ? "" : "; ") + difference;
        std::printf("%s: %s\n",
                    kesh::entrySubject(record.index, kesh::terminalText(record.name)).c_str(),
                    kesh::terminalText(what).c_str());
    }
    std::printf("%s: %zu %s unlike %s\n", kesh::terminalText(packPath).c_str(), unlike.size(),
                unlike.size() == 1 ? "record" : "records", kesh::terminalText(likePath).c_str());
    // Unlike records fail the command even when the plain check passed; without them the plain
    // check's status stands.
    return unlike.empty() ? status : kFailed;
}

}  // namespace kesh::pack_tool
