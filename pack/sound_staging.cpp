/*
 * Makes the staged content of a record from a chosen file, and tells whether a file is a sound.
 * Staging tries a conversion first when there are sounds on both sides to match, and otherwise
 * copies the file's bytes into a new file of the staging folder.
 */
#include "pack/sound_staging.h"

#include "pack/audio_pack.h"
#include "pack/entry_input.h"
#include "pack/entry_report.h"
#include "pack/format_matching.h"
#include "platform/files/range_copy.h"
#include "platform/files/staging_folder.h"
#include "platform/sound/sound_probe.h"

namespace kesh {

PackChanges::Content stageFile(AudioPack& pack, int index, const std::string& path,
                               const std::shared_ptr<StagingFolder>& folder) {
    auto staged = std::make_shared<StagedSound>();
    staged->folder = folder;
    staged->source = path;
    EntryInput input(path);
    if (input.size() > 0 && reportEntry(pack, index).sound) {
        FormatMatching matching(pack, "the entry", [&folder] { return folder->newFile(); });
        input = matching.convert(index, std::move(input));
        // An index absent from done() was not converted, so `input` goes on to the plain copy
        // below.
        if (const auto done = matching.done().find(index); done != matching.done().end()) {
            staged->conversion = done->second.conversion;
            staged->clippedSamples = done->second.clippedSamples;
            staged->size = input.size();
            staged->file = std::move(input.file());
            return staged;
        }
    }
    // Taken as it is: a copy of its own, so that what is written is what was chosen.
    staged->file = folder->newFile();
    // With an empty file this copies zero bytes, and the size of 0 is what marks the record as
    // emptied.
    kesh::copyRange(input.file(), 0, input.size(), staged->file);
    staged->size = input.size();
    return staged;
}

bool isSoundFile(const std::string& path) {
    try {
        const EntryInput input(path);
        return probeSound(input.size(),
                          [&input](std::uint64_t offset, void* to, std::size_t count) {
                              return input.file().readAt(offset, to, count);
                          })
            .sound.has_value();
    } catch (const std::exception&) {
        // A file that cannot be opened or probed counts as no sound, so callers get false instead
        // of an exception.
        return false;
    }
}

}  // namespace kesh
