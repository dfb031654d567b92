/*
 * Lists the records of a pack, as a JSON document or as a table. Both forms are made from the same
 * entry reports, so they agree on offsets, which are shown unsigned, and on status texts. The
 * table escapes names and descriptions for the terminal; the JSON carries them as they are and
 * leaves the escaping to the serializer.
 */
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "pack/audio_pack.h"
#include "pack/entry_description.h"
#include "pack/entry_report.h"
#include "platform/files/error_text.h"
#include "platform/files/terminal_text.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {
namespace {

nlohmann::json toJson(const EntryReport& report) {
    nlohmann::json record = {
        {"index", report.index},
        {"name", report.name},
        {"length", report.length},
        {"offset", static_cast<std::uint32_t>(report.offset)},  // as stored, unsigned
        {"status", kesh::statusText(report)},
    };
    // The "sound" key is present in each record, null when there is no sound, while "error"
    // appears only when there is a text. Inside a sound, "seconds" is null when the duration is
    // not known.
    if (report.sound) {
        record["sound"] = {
            {"format", report.sound->format},
            {"encoding", report.sound->encoding},
            {"sampleRate", report.sound->sampleRate},
            {"channels", report.sound->channels},
            {"seconds", report.sound->seconds ? nlohmann::json(*report.sound->seconds) : nullptr},
        };
    } else {
        record["sound"] = nullptr;
    }
    if (!report.error.empty()) record["error"] = report.error;
    return record;
}

// The window's hint on the record's line says the same.
std::string describe(const EntryReport& report) { return kesh::describeEntry(report); }

}  // namespace

int list(const std::string& packPath, bool json) {
    AudioPack pack;
    if (!openPack(pack, packPath)) return kFailed;
    const std::vector<EntryReport> reports = kesh::reportEntries(pack);
    if (json) {
        nlohmann::json document = {{"pack", packPath}, {"size", pack.size()}};
        // Set to an array explicitly, since a value never pushed to would be written as null
        // rather than [].
        document["records"] = nlohmann::json::array();
        for (const EntryReport& report : reports) document["records"].push_back(toJson(report));
        // Names are shown as they decode; a name is never invalid UTF-8, but replace to be sure.
        std::puts(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return 0;
    }
    // The sound column fits a long sound's description: "10.00 s · 44,100 Hz · stereo · Signed
    // 16 bit PCM · 1,764,044 bytes".
    constexpr std::size_t kSoundWidth = 66;
    std::printf("%5s %10s %11s  %-18s  %s  %s\n", "index", "length", "offset", "status",
                kesh::paddedToWidth("sound", kSoundWidth).c_str(), "name");
    for (const EntryReport& report : reports) {
        // A stored offset of 0xFFFFFFFF prints as 4294967295, not as -1.
        const auto storedOffset = static_cast<std::uint32_t>(report.offset);
        // The sound column is padded by paddedToWidth because printf counts bytes, and a "·" takes
        // two in UTF-8. The name comes last, so its length cannot shift another column.
        std::printf("%5d %10u %11u  %-18s  %s  %s\n", report.index, report.length, storedOffset,
                    kesh::statusText(report),
                    kesh::paddedToWidth(kesh::terminalText(describe(report)), kSoundWidth).c_str(),
                    kesh::terminalText(report.name).c_str());
    }
    return 0;
}

}  // namespace kesh::pack_tool
