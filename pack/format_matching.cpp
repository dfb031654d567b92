#include "pack/format_matching.h"

#include <unistd.h>

#include <filesystem>

#include "pack/audio_pack.h"
#include "pack/entry_description.h"
#include "pack/entry_report.h"
#include "pack/pack_format.h"
#include "platform/files/checked_file.h"
#include "platform/files/leftover_files.h"
#include "platform/files/runtime_errors.h"
#include "platform/sound/sound_conversion.h"

namespace kesh {

namespace {

// A file in the temporary folder that no name leads to: an unnamed one where the file system
// makes them, else one whose fresh name is removed as soon as it is made.
CheckedFile namelessTemporaryFile() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    CheckedFile file;
    file.assign((folder / "kesh-conversion.wav").string());
    if (file.createUnnamed()) return file;
    for (int attempt = 0;; ++attempt) {
        const std::string name =
            (folder / kesh::temporaryName(".kesh-conversion-", ".wav")).string();
        file.assign(name);
        try {
            file.createExclusive();
        } catch (const EInOutError& error) {
            if (error.code() != file_error::kFileExists || attempt == 100) throw;
            continue;
        }
        ::unlink(name.c_str());
        return file;
    }
}

std::string formatText(const SoundFormat& format) {
    SoundInfo sound;
    sound.sampleRate = format.sampleRate;
    sound.channels = format.channels;
    sound.encoding = format.encodingName;
    return kesh::soundFormatText(sound, " ");
}

}  // namespace

FormatMatching::FormatMatching(AudioPack& formats, std::string whose)
    : formats_(formats), whose_(std::move(whose)) {}

EntryInput FormatMatching::convert(int index, EntryInput file) {
    const EntryReport report = kesh::reportEntry(formats_, index);
    if (report.status == EntryReport::Status::Empty)
        throw std::runtime_error(whose_ + " is empty: it has no format to match");
    if (!report.sound)
        throw std::runtime_error(whose_ +
                                 " has no format to match: " + kesh::describeEntry(report));
    const DirectoryRecord record = formats_.record(index);
    SoundFormat target;
    try {
        target = readSoundFormat(
            record.length,
            formats_.bytesOf({static_cast<std::uint64_t>(record.offset), record.length}));
        requireWritableWav(target);
    } catch (const SoundConversionError& error) {
        throw std::runtime_error(whose_ + " has no format to match: " + error.what());
    }

    const SoundBytesReader readFile = [&](std::uint64_t at, void* to, std::size_t n) {
        return file.file().readAt(at, to, n);
    };
    CheckedFile converted;
    ConversionOutcome outcome;
    try {
        // Decoding and encoding again would only lose what a lossy encoding kept.
        if (isWavOf(readSoundFormat(file.size(), readFile), target)) return file;
        converted = namelessTemporaryFile();
        outcome =
            convertSound(file.size(), readFile, target, converted, pack_format::kLargestEntry);
    } catch (const SoundConversionError& error) {
        throw std::runtime_error(file.path() + ": " + error.what());
    } catch (const EInOutError& error) {
        throw std::runtime_error(file.path() + " could not be converted: " + error.what());
    }
    done_[index] = {formatText(outcome.from) + " \u2192 " + formatText(target),
                    outcome.clippedSamples};
    return EntryInput(std::move(converted), "the converted " + file.path());
}

}  // namespace kesh
