/*
 * Tells of a record, or of content staged for one, whether its bytes can be had and whether they
 * are a sound that plays. Both ways in fill the plain fields first, return at once when the length
 * is 0, and leave the rest to probeInto(), which reads through a callback and so need not know
 * where the bytes lie. An entry in the pack has to pass the extent check before it is probed.
 */
#include "pack/entry_report.h"

#include "pack/audio_pack.h"
#include "pack/entry_extent.h"
#include "platform/files/checked_file.h"
#include "platform/files/runtime_errors.h"
#include "platform/sound/playable_format.h"
#include "platform/sound/shared_library.h"

namespace kesh {

const char* statusText(const EntryReport& report) {
    switch (report.status) {
        case EntryReport::Status::Sound:
            return "sound";
        case EntryReport::Status::Empty:
            return "empty";
        case EntryReport::Status::Unreachable:
            return toldOf(report.fault).status;
        case EntryReport::Status::Unreadable:
            return "unreadable";
        case EntryReport::Status::Undecodable:
            return "undecodable";
        case EntryReport::Status::Unplayable:
            return "unplayable";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "";
}

namespace {

// What the `length` bytes that `read` gives hold, into `report`: a sound, and whether it plays.
void probeInto(EntryReport& report, std::uint32_t length, const SoundBytesReader& read) {
    try {
        SoundProbe probe = probeSound(length, read);
        report.status = probe.sound ? EntryReport::Status::Sound : EntryReport::Status::Undecodable;
        report.sound = std::move(probe.sound);
        report.error = std::move(probe.error);
        if (report.sound) {
            std::string reason =
                unplayableFormatReason(report.sound->sampleRate, report.sound->channels);
            if (!reason.empty()) {
                // Only the status and the reason change: the sound stays in the report, and
                // FormatMatching::convert() goes by the sound, so an unplayable entry can still
                // give its format.
                report.status = EntryReport::Status::Unplayable;
                report.error = std::move(reason);
            }
        }
    } catch (const LibraryLoadError& error) {
        // Without libsndfile no entry can be told a sound; the record says why, as a read that
        // failed would.
        report.status = EntryReport::Status::Unreadable;
        report.error = error.what();
    } catch (const EInOutError& error) {
        // A failed read is put in the report and not thrown on, so that reportEntries() goes on to
        // the next record.
        report.status = EntryReport::Status::Unreadable;
        report.error = error.what();
    }
}

}  // namespace

EntryReport reportEntry(AudioPack& pack, int index) {
    EntryReport report;
    report.index = index;
    report.name = pack.name(index);
    const DirectoryRecord record = pack.record(index);
    report.length = record.length;
    report.offset = record.offset;
    // The status is still Empty here. The offset is reported but not checked, as there are no
    // bytes to look for.
    if (record.length == 0) return report;

    ExtentCheck check;
    try {
        check = checkExtent(record, pack.size());
    } catch (const EInOutError& error) {
        report.status = EntryReport::Status::Unreadable;
        report.error = error.what();
        return report;
    }
    if (!check.readable()) {
        report.status = EntryReport::Status::Unreachable;
        report.fault = check.fault;
        report.error = faultText(check.fault);
        return report;
    }
    // The probe reads the extent that passed the check, not the record's own fields, whose offset
    // is signed.
    probeInto(report, check.extent.length, pack.bytesOf(check.extent));
    return report;
}

EntryReport reportContent(AudioPack& pack, int index, const CheckedFile& file, std::uint32_t size) {
    EntryReport report;
    report.index = index;
    report.name = pack.name(index);
    report.length = size;
    if (size == 0) return report;
    // The content starts at the file's first byte, so the probe's offsets are used as they are.
    probeInto(report, size, [&file](std::uint64_t offset, void* to, std::size_t count) {
        return file.readAt(offset, to, count);
    });
    return report;
}

std::vector<EntryReport> reportEntries(AudioPack& pack) {
    std::vector<EntryReport> reports;
    for (int i = 0; i < pack_format::kRecordCount; ++i) reports.push_back(reportEntry(pack, i));
    return reports;
}

}  // namespace kesh
