#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/checked_file.h"
#include "platform/files/staging_folder.h"

namespace kesh {

// The content staged to become a record's new data, and how it was made: a file in a staging
// folder that no name leads to, held open for as long as anyone needs it. It is never changed.
struct StagedSound {
    // Kept until the file is closed, so that the folder goes only after its files.
    std::shared_ptr<StagingFolder> folder;
    // The content, from its first byte on.
    CheckedFile file;
    std::uint32_t size = 0;
    // The file it was made from, as it was named.
    std::string source;
    // What the conversion did ("48,000 Hz stereo 32 bit float → 22,050 Hz mono IMA ADPCM"), or
    // "" when the file was taken as it is.
    std::string conversion;
    std::uint64_t clippedSamples = 0;
};

}  // namespace kesh
