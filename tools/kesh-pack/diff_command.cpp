#include <cstdio>

#include "audio_pack.h"
#include "change_report.h"
#include "commands.h"
#include "pack_difference.h"

namespace kesh_pack {

int diff(const std::string& oldPath, const std::string& newPath) {
    AudioPack older, newer;
    if (!openPack(older, oldPath) || !openPack(newer, newPath)) return kFailed;
    const bool headers = headersDiffer(older, newer);
    if (headers) std::printf("the 536 bytes in front of the directory differ\n");
    const std::vector<RecordDifference> differences = differingRecords(older, newer);
    for (const RecordDifference& difference : differences)
        printDifference(difference, oldPath, newPath);
    std::printf("%zu %s\n", differences.size(),
                differences.size() == 1 ? "record differs" : "records differ");
    return headers || !differences.empty() ? kFailed : 0;
}

}  // namespace kesh_pack
