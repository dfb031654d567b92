#include "tools/kesh-pack/pack_rewrite.h"

#include "pack/audio_pack.h"
#include "tools/kesh-pack/pack_output.h"
#include "tools/kesh-pack/source_check.h"

namespace kesh::pack_tool {

int rewritePack(const std::string& packPath, const WriteOptions& options,
                const std::function<std::optional<NewPack>(AudioPack&)>& plan,
                const std::function<std::map<int, RecordNote>()>& notes) {
    // In place, the pack is locked for the whole run before it is read, so that what is read is
    // what no other writer is changing.
    std::optional<PackLock> lock;
    if (options.inPlace) {
        try {
            lock.emplace(packPath);
        } catch (const std::exception& error) {
            reportError(packPath, error.what());
            return kFailed;
        }
    }
    AudioPack pack;
    try {
        pack.open(packPath);
        if (lock && pack.identity() != lock->asLocked().identity) throw SourceChanged(packPath);
    } catch (const SourceChanged& changed) {
        reportError(packPath, changed.what());
        return kFailed;
    } catch (const std::exception& error) {
        // What could not be read may be another file put under the name after the lock.
        bool locked = true;
        try {
            if (lock) requireUnchanged(lock->asLocked());
        } catch (const SourceChanged&) {
            locked = false;
        }
        reportError(packPath, locked ? error.what() : SourceChanged(packPath).what());
        return kFailed;
    }
    std::optional<NewPack> planned = plan(pack);
    if (!planned) return kFailed;
    const PackOutput output{
        .target = options.inPlace ? packPath : options.output,
        .source = packPath,
        .sourceFile = pack.identity(),
        .overSource = options.inPlace,
        .force = options.force,
        .whyNotOverSource = "--in-place replaces it",
        .sourceAsRead = lock ? std::optional(lock->asLocked()) : std::nullopt,
    };
    if (!writePackOutput(*planned, output)) return kFailed;
    return reportChanges(planned->changes(), packPath, output.target,
                         notes ? notes() : std::map<int, RecordNote>{});
}

}  // namespace kesh::pack_tool
