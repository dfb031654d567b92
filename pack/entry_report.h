#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/entry_extent.h"
#include "platform/sound/sound_probe.h"

namespace kesh {

class AudioPack;
class CheckedFile;

// What one record of a pack holds: whether its entry can be had, and what sound it is.
struct EntryReport {
    enum class Status {
        Sound,
        Empty,
        Unreachable,  // its bytes cannot be had: `fault` says why
        Unreadable,
        Undecodable,
        Unplayable
    };

    int index = 0;
    std::string name;
    std::uint32_t length = 0;
    std::int32_t offset = 0;
    Status status = Status::Empty;
    ExtentFault fault = ExtentFault::None;
    std::optional<SoundInfo> sound;
    std::string error;  // why the entry cannot be had or played, in the window's own words

    // Empty records are fine; every other record must hold a sound.
    bool good() const { return status == Status::Sound || status == Status::Empty; }
};

// "sound", "empty", "past the end", ...
const char* statusText(const EntryReport& report);

// Checks the record as the window's copy does and probes its sound where it lies in the pack,
// reading only the sound's header, and asks the player's own rule whether it would play: a
// record is reported as the window would fare with it. `index` is 0 to 122.
EntryReport reportEntry(AudioPack& pack, int index);
// All 123 of them, in directory order.
std::vector<EntryReport> reportEntries(AudioPack& pack);

// Record `index` of `pack` as it will be once it holds the `size` bytes of `file` from its
// first byte on (content staged for it), reported as reportEntry() reports an entry; its offset
// is 0.
EntryReport reportContent(AudioPack& pack, int index, const CheckedFile& file, std::uint32_t size);

}  // namespace kesh
