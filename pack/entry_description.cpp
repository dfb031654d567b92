#include "pack/entry_description.h"

#include <cstdint>
#include <cstdio>

#include "pack/entry_report.h"
#include "platform/files/error_text.h"
#include "platform/sound/sound_probe.h"

namespace kesh {

namespace {

// "22,050": English digit grouping, whatever the locale, as the rest of the text is English.
std::string grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

std::string channelsText(int channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + " channels";
}

std::string soundText(const SoundInfo& sound, std::uint32_t length) {
    constexpr const char* kSeparator = " \u00B7 ";
    char seconds[32] = "length unknown";
    if (sound.seconds) std::snprintf(seconds, sizeof seconds, "%.2f s", *sound.seconds);
    std::string text = seconds;
    text += kSeparator + kesh::soundFormatText(sound, kSeparator);
    text += kSeparator + grouped(length) + " bytes";
    return text;
}

// "not a sound: Format not recognised.": a reason, then the error text that tells more.
std::string reasonText(const std::string& reason, const std::string& error) {
    if (error.empty()) return reason;
    return reason + ": " + kesh::withClosingPeriod(error);
}

}  // namespace

std::string clippedSamplesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " sample clipped" : " samples clipped");
}

std::string soundFormatText(const SoundInfo& sound, const char* separator) {
    std::string text = grouped(static_cast<std::uint64_t>(sound.sampleRate)) + " Hz";
    text += separator + channelsText(sound.channels);
    if (!sound.encoding.empty()) text += separator + sound.encoding;
    return text;
}

std::string describeEntry(const EntryReport& report) {
    switch (report.status) {
        case EntryReport::Status::Sound:
            if (report.sound) return soundText(*report.sound, report.length);
            break;
        case EntryReport::Status::Empty:
            return "empty";
        case EntryReport::Status::Unreachable:
            if (const char* description = toldOf(report.fault).description) return description;
            break;
        case EntryReport::Status::Undecodable:
            return reasonText("not a sound", report.error);
        default:
            break;
    }
    // "too large: Out of memory.", "unreadable: I/O error 5.", and so for any other status.
    return reasonText(statusText(report), report.error);
}

}  // namespace kesh
