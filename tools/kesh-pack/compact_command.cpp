#include "pack/audio_pack.h"
#include "pack/pack_replacement.h"
#include "tools/kesh-pack/commands.h"
#include "tools/kesh-pack/pack_rewrite.h"
#include "tools/kesh-pack/refusal_report.h"

namespace kesh::pack_tool {

int compact(const std::string& packPath, const WriteOptions& options) {
    return rewritePack(packPath, options, [](AudioPack& pack) {
        return planOrReport([&] { return kesh::planCompaction(pack); },
                            [&](int index) { return pack.name(index); });
    });
}

}  // namespace kesh::pack_tool
