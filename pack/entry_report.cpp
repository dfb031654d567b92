#include "record_report.h"

#include "audio_pack.h"
#include "entry_copy.h"
#include "runtime_errors.h"

const char* statusText(RecordReport::Status status) {
    switch (status) {
        case RecordReport::Status::Sound:
            return "sound";
        case RecordReport::Status::Empty:
            return "empty";
        case RecordReport::Status::PastTheEnd:
            return "past the end";
        case RecordReport::Status::UnreachableOffset:
            return "unreachable offset";
        case RecordReport::Status::TooLarge:
            return "too large";
        case RecordReport::Status::Unreadable:
            return "unreadable";
        case RecordReport::Status::Undecodable:
            return "undecodable";
    }
    return "";
}

namespace {

RecordReport reportRecord(AudioPack& pack, int index) {
    RecordReport report;
    report.index = index;
    report.name = pack.name(index);
    const DirectoryRecord record = pack.record(index);
    report.length = record.length;
    report.offset = record.offset;
    if (record.length == 0) return report;

    try {
        const EntryBuffer entry = readEntry(pack, index);
        SoundProbe probe = probeSound(entry.data(), entry.size());
        report.status =
            probe.sound ? RecordReport::Status::Sound : RecordReport::Status::Undecodable;
        report.sound = std::move(probe.sound);
        report.error = std::move(probe.error);
    } catch (const EOutOfMemory& error) {
        report.status = RecordReport::Status::TooLarge;
        report.error = error.what();
    } catch (const EInOutError& error) {
        report.status =
            error.code() == file_error::kNegativeSeek ? RecordReport::Status::UnreachableOffset
            : error.code() == file_error::kReadBeyondEndOfFile ? RecordReport::Status::PastTheEnd
                                                               : RecordReport::Status::Unreadable;
        report.error = error.what();
    }
    return report;
}

}  // namespace

std::vector<RecordReport> reportRecords(AudioPack& pack) {
    std::vector<RecordReport> reports;
    for (int i = 0; i < pack_format::kRecordCount; ++i) reports.push_back(reportRecord(pack, i));
    return reports;
}
