/*
 * Compares two packs, first the bytes in front of the directory and then the records, and prints
 * what differs.
 */
#include <cstdio>

#include "pack/audio_pack.h"
#include "pack/pack_difference.h"
#include "tools/kesh-pack/change_report.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {

int diff(const std::string& oldPath, const std::string& newPath) {
    AudioPack older, newer;
    if (!openPack(older, oldPath) || !openPack(newer, newPath)) return kFailed;
    const bool headers = kesh::headersDiffer(older, newer);
    if (headers) std::printf("the 536 bytes in front of the directory differ\n");
    const std::vector<RecordDifference> differences = kesh::differingRecords(older, newer);
    for (const RecordDifference& difference : differences)
        printDifference(difference, oldPath, newPath);
    std::printf("%zu %s\n", differences.size(),
                differences.size() == 1 ? "record differs" : "records differ");
    // A difference in either part gives status 1, the same as a pack that cannot be opened. The
    // header is not in the printed count, so "0 records differ" can come with status 1.
    return headers || !differences.empty() ? kFailed : 0;
}

}  // namespace kesh::pack_tool
