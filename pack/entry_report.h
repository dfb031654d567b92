#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound_probe.h"

class AudioPack;

// What one record of a pack holds: whether its entry can be had, and what sound it is.
struct EntryReport {
    enum class Status {
        Sound,
        Empty,
        PastTheEnd,
        UnreachableOffset,
        TooLarge,
        Unreadable,
        Undecodable
    };

    int index = 0;
    std::string name;
    std::uint32_t length = 0;
    std::int32_t offset = 0;
    Status status = Status::Empty;
    std::optional<SoundInfo> sound;
    std::string error;  // why the entry cannot be had or played, in the window's own words

    // Empty records are fine; every other record must hold a sound.
    bool good() const { return status == Status::Sound || status == Status::Empty; }
};

// "sound", "empty", "past the end", ...
const char* statusText(EntryReport::Status status);

// Reads the record's entry through the same copy the window uses, so that a record is reported
// exactly as the window would fare with it. `index` is 0 to 122.
EntryReport reportEntry(AudioPack& pack, int index);
// All 123 of them, in directory order.
std::vector<EntryReport> reportEntries(AudioPack& pack);
