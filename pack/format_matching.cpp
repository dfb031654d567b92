/*
 * Rewrites a file as a WAV in the format of the pack entry whose place it takes. convert() reports
 * on the entry to learn that it holds a sound, reads the target format from the entry's bytes, and
 * then either hands the file back untouched or converts it into a fresh file. Only a real
 * conversion leaves a note in done_.
 */
#include "pack/format_matching.h"

#include <filesystem>

#include "pack/audio_pack.h"
#include "pack/entry_description.h"
#include "pack/entry_report.h"
#include "pack/pack_format.h"
#include "platform/files/checked_file.h"
#include "platform/files/nameless_file.h"
#include "platform/files/runtime_errors.h"
#include "platform/sound/sound_conversion.h"

namespace kesh {

namespace {

// A file in the temporary folder that no name leads to.
CheckedFile namelessTemporaryFile() {
    // Joining with an empty name gives the folder its closing slash.
    return kesh::namelessFileIn((std::filesystem::temp_directory_path() / "").string(),
                                ".kesh-conversion-", ".wav");
}

std::string formatText(const SoundFormat& format) {
    SoundInfo sound;
    sound.sampleRate = format.sampleRate;
    sound.channels = format.channels;
    sound.encoding = format.encodingName;
    return kesh::soundFormatText(sound, " ");
}

}  // namespace

// The pack is held by reference and must outlive this object, as this object must outlive what
// conversion() returns. An empty newFile falls back to the temporary folder.
FormatMatching::FormatMatching(AudioPack& formats, std::string whose, FileMaker newFile)
    : formats_(formats),
      whose_(std::move(whose)),
      newFile_(newFile ? std::move(newFile) : FileMaker(namelessTemporaryFile)) {}

EntryInput FormatMatching::convert(int index, EntryInput file) {
    const EntryReport report = kesh::reportEntry(formats_, index);
    if (report.status == EntryReport::Status::Empty)
        throw std::runtime_error(whose_ + " is empty: it has no format to match");
    // The sound is asked for, not the status, so an entry that is Unplayable gets past this test.
    if (!report.sound)
        throw std::runtime_error(whose_ +
                                 " has no format to match: " + kesh::describeEntry(report));
    // A report has a sound only if the extent check passed, so offset and length are used without
    // checking again.
    const DirectoryRecord record = formats_.record(index);
    SoundFormat target;
    try {
        target = readSoundFormat(
            record.length,
            formats_.bytesOf({static_cast<std::uint64_t>(record.offset), record.length}));
        requireWritableWav(target);
    } catch (const SoundConversionError& error) {
        // Here the entry is at fault, so the message names it; the failures further down name the
        // file.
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
        converted = newFile_();
        // The last argument keeps the result within the length a record can hold.
        outcome =
            convertSound(file.size(), readFile, target, converted, pack_format::kLargestEntry);
    } catch (const SoundConversionError& error) {
        throw std::runtime_error(file.path() + ": " + error.what());
    } catch (const EInOutError& error) {
        throw std::runtime_error(file.path() + " could not be converted: " + error.what());
    }
    // Converting for the same record again replaces its earlier note.
    done_[index] = {formatText(outcome.from) + " \u2192 " + formatText(target),
                    outcome.clippedSamples};
    return EntryInput(std::move(converted), "the converted " + file.path());
}

}  // namespace kesh
