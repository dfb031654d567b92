#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "pack/entry_conversion.h"
#include "platform/files/checked_file.h"

namespace kesh {

class AudioPack;

// Converts the files put into a pack to the format of the entries whose place they take, as
// `formats` holds them (the pack itself for a replacement, the template for a build): the
// same rate, channel count and encoding, as a WAV. Each result is a file with no name, which
// vanishes with its descriptor; what each conversion did is kept for the report.
class FormatMatching {
public:
    // Makes the file a conversion is written into: new, empty, open for reading and writing.
    using FileMaker = std::function<CheckedFile()>;

    // `whose` names the entries in the reasons: "the entry", "the template's entry". The
    // converted files are made by `newFile`, or else in the temporary folder.
    FormatMatching(AudioPack& formats, std::string whose, FileMaker newFile = nullptr);

    // The conversion of a file for record `index`; the file itself when it is a WAV of that
    // format already. Throws std::runtime_error saying why the record's own sound gives no
    // format to match, or why the file cannot take it.
    EntryInput convert(int index, EntryInput file);
    EntryConversion conversion() {
        return [this](int index, EntryInput file) { return convert(index, std::move(file)); };
    }

    struct Done {
        std::string conversion;  // "48,000 Hz stereo 32 bit float → 22,050 Hz mono IMA ADPCM"
        std::uint64_t clippedSamples = 0;
    };
    // By record.
    const std::map<int, Done>& done() const noexcept { return done_; }

private:
    AudioPack& formats_;
    std::string whose_;
    FileMaker newFile_;
    std::map<int, Done> done_;
};

}  // namespace kesh
