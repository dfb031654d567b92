#pragma once

#include <memory>
#include <string>

#include "pack/pack_changes.h"

namespace kesh {

class AudioPack;
class StagingFolder;

// Stages the file at `path` as the new content of record `index` of `pack`, in `folder`, as
// the window puts in a sound chosen for a line: converted to the format of the record's sound
// by the conversion of `kesh-pack replace --match` (FormatMatching), the file itself where it is
// a WAV of that format already; a record with no data, or whose data is no sound, takes the
// file as it is; an empty file empties the record. The content is the folder's own copy, made a
// block at a time: the file at `path` may change or go afterwards. Throws std::runtime_error
// saying why the file cannot be had or converted (EntryInputError, EInOutError, ...).
PackChanges::Content stageFile(AudioPack& pack, int index, const std::string& path,
                               const std::shared_ptr<StagingFolder>& folder);

// Whether the file at `path` is a regular file that libsndfile reads as a sound. Reads only its
// header; never opens a FIFO or a device.
bool isSoundFile(const std::string& path);

}  // namespace kesh
