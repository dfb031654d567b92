/*
 * Turns a sound of one format into a WAV of another, block by block. Opening the input gives its
 * format, and the checks on channels, target format and length run on that before the output is
 * touched. Each block is then checked for finite samples and pushed through the pipeline, which
 * mixes stereo to mono, resamples, copies mono to stereo, quantizes and writes. An empty push
 * drains the resampler, and only then is the clipping count read and the WAV closed. Exceptions
 * inside the I/O callbacks are kept there and must be asked for after libsndfile returns.
 */
#include "platform/sound/sound_conversion.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sample_quantizer.h"
#include "platform/sound/sndfile_library.h"
#include "platform/sound/sound_bytes_view.h"
#include "platform/sound/sound_file_io.h"

namespace kesh {

namespace {

// Frames read from the input at a time: a few tens of KB, whatever the sound's length.
constexpr std::size_t kBlockFrames = 4096;

std::string encodingName(int encoding) {
    SF_FORMAT_INFO info{};
    info.format = encoding;
    // A result other than 0 is an error; the number then serves as the name, as in "encoding 7".
    if (sndfileLibrary().sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 ||
        !info.name)
        return "encoding " + std::to_string(encoding);
    return info.name;
}

SoundFormat formatOf(const SF_INFO& info) {
    // The format packs container, byte order and encoding into one int: 0x010002 splits into the
    // encoding 0x0002 (16-bit PCM) and the container 0x010000 (WAV). Byte order is dropped.
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    return {info.samplerate, info.channels, encoding, encodingName(encoding),
            info.format & SF_FORMAT_TYPEMASK};
}

SF_INFO wavInfo(const SoundFormat& format) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = SF_FORMAT_WAV | format.encoding;
    return info;
}

// "4,410,000,044": the figures of the refusals, as the tooltips group them.
std::string grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // From the right, so that an insert does not shift the places still to come: 4410000 has 7
    // digits, gets commas at 4 and 1, and stops at -2. The index is signed because a number of one
    // or two digits starts below zero.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

// The fewest bits a sample of the encoding takes in a WAV; 0 where that is not known.
double leastBitsPerSample(int encoding) {
    switch (encoding) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 8;
        case SF_FORMAT_PCM_16:
            return 16;
        case SF_FORMAT_PCM_24:
            return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 32;
        case SF_FORMAT_DOUBLE:
            return 64;
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
            return 4;
        case SF_FORMAT_GSM610:
            // 65 bytes for 320 samples.
            return 65.0 * 8 / 320;
        default:
            return 0;
    }
}

// Refuses a sound whose header gives a length that, converted at the rate ratio, would pass
// `largest` bytes in the target's encoding: known before a sample is converted.
void requireFits(const SF_INFO& from, const SoundFormat& target, std::uint64_t largest) {
    const double bits = leastBitsPerSample(target.encoding);
    // A length that is missing or given as SF_COUNT_MAX, or an encoding of unknown size, cannot be
    // judged here; the size check after each written block covers those.
    if (from.frames <= 0 || from.frames >= SF_COUNT_MAX || from.samplerate <= 0 || bits == 0)
        return;
    // 44100 frames at 44100 Hz taken to 22050 Hz are 22050 frames; as 16-bit stereo that makes
    // 22050 * 2 * 16 / 8 = 88200 bytes. The WAV's header is left out, so the figure is a lower
    // bound.
    const double frames =
        std::ceil(static_cast<double>(from.frames) * target.sampleRate / from.samplerate);
    const double bytes = frames * target.channels * bits / 8;
    if (bytes <= static_cast<double>(largest)) return;
    throw SoundConversionError("converted to " + std::to_string(target.sampleRate) + " Hz, its " +
                               grouped(static_cast<std::uint64_t>(from.frames)) +
                               " frames would take " + grouped(static_cast<std::uint64_t>(bytes)) +
                               " bytes or more; an entry holds at most " + grouped(largest));
}

std::string channelCount(int channels) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

struct SoxrDeleter {
    void operator()(soxr* resampler) const { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<soxr, SoxrDeleter>;

Resampler makeResampler(int from, int to, int channels) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(kResamplingQuality, 0);
    soxr_error_t error = nullptr;
    Resampler resampler(
        soxr_create(from, to, static_cast<unsigned>(channels), &error, &io, &quality, nullptr));
    if (error || !resampler) throw SoundConversionError(std::string("libsoxr: ") + error);
    return resampler;
}

// What happens to each block on its way from the input to the output.
class Pipeline {
public:
    Pipeline(const SoundFormat& from, const SoundFormat& to, SNDFILE* output, SoundFileIo& io,
             std::uint64_t largest)
        : largest_(largest),
          from_(from),
          to_(to),
          output_(output),
          io_(io),
          mixedChannels_(std::min(from.channels, to.channels)),
          quantizer_(to.encoding, from.sampleRate != to.sampleRate ||
                                      from.channels != to.channels ||
                                      precisionBits(from.encoding) > fixedPointBits(to.encoding)) {
        if (from.sampleRate != to.sampleRate) {
            resampler_ = makeResampler(from.sampleRate, to.sampleRate, mixedChannels_);
            // A block of output whatever the ratio: the resampler keeps what does not fit yet.
            resampled_.resize(kBlockFrames * static_cast<std::size_t>(mixedChannels_));
        }
        const SndfileLibrary& sndfile = sndfileLibrary();
        // The samples are clipped and scaled here: libsndfile takes them as they are.
        sndfile.sf_command(output_, SFC_SET_CLIPPING, nullptr, SF_FALSE);
        sndfile.sf_command(output_, SFC_SET_NORM_DOUBLE, nullptr,
                           quantizer_.normalised() ? SF_TRUE : SF_FALSE);
    }

    // `frames` frames of the input's channels; none at the end.
    void push(double* samples, std::size_t frames) {
        // Mixed in place: frame i is written at index i and read from 2i and 2i + 1, so nothing is
        // overwritten before it is read. The caller's block is changed by this.
        if (from_.channels == 2 && to_.channels == 1) {
            for (std::size_t i = 0; i < frames; ++i)
                samples[i] = (samples[2 * i] + samples[2 * i + 1]) / 2;
        }
        if (!resampler_) {
            if (frames > 0) write(samples, frames);
            return;
        }
        // The end is told by a null input; the resampler then gives what it holds.
        const bool end = frames == 0;
        std::size_t used = 0;
        for (;;) {
            std::size_t taken = 0, made = 0;
            // With all frames taken the pointer still is not null, so another pass for waiting
            // output is not mistaken for the end.
            const double* in = end ? nullptr : samples + used * mixedChannelsSize();
            const soxr_error_t error = soxr_process(resampler_.get(), in, frames - used, &taken,
                                                    resampled_.data(), kBlockFrames, &made);
            if (error) throw SoundConversionError(std::string("libsoxr: ") + error);
            used += taken;
            if (made > 0) write(resampled_.data(), made);
            // A full output block may mean more is waiting, so the loop goes on even with all
            // input taken: from 22050 to 44100 Hz, 4096 frames make roughly 8192, two output
            // blocks. At the end it stops once nothing more comes out.
            if (end ? made == 0 : used == frames && made < kBlockFrames) break;
        }
    }

    std::uint64_t clipped() const { return quantizer_.clipped(); }

private:
    std::size_t mixedChannelsSize() const { return static_cast<std::size_t>(mixedChannels_); }

    void write(const double* samples, std::size_t frames) {
        const std::size_t channels = static_cast<std::size_t>(to_.channels);
        // Quantizing changes the samples where they are, so it gets a copy and `samples` stays as
        // it was. The buffer keeps its capacity from block to block.
        written_.resize(frames * channels);
        if (mixedChannels_ == 1 && to_.channels == 2) {
            for (std::size_t i = 0; i < frames; ++i)
                written_[2 * i] = written_[2 * i + 1] = samples[i];
        } else {
            std::copy(samples, samples + frames * channels, written_.begin());
        }
        quantizer_.quantize(written_.data(), written_.size());
        const auto count = static_cast<sf_count_t>(frames);
        if (sndfileLibrary().sf_writef_double(output_, written_.data(), count) == count) {
            // Checked after the block has been handed over, so the file may already be over the
            // limit when this throws.
            if (io_.size() > largest_)
                throw SoundConversionError("converted, it passes " + grouped(largest_) +
                                           " bytes, the most an entry holds");
            return;
        }
        // An exception kept from the file is the cause of the short write, so it goes ahead of
        // libsndfile's text.
        io_.rethrowFailure();
        throw SoundConversionError(std::string("the WAV could not be written: ") +
                                   sndfileLibrary().sf_strerror(output_));
    }

    std::uint64_t largest_;
    SoundFormat from_, to_;
    // Not owned: the open sound and the I/O object must both outlive the pipeline.
    SNDFILE* output_;
    SoundFileIo& io_;
    int mixedChannels_;
    SampleQuantizer quantizer_;
    Resampler resampler_;
    std::vector<double> resampled_;
    std::vector<double> written_;
};

// A float sound may hold NaN or infinity; once resampled, one such sample spreads over the
// whole sound, and no fixed-point encoding has a value for it.
void requireFinite(const double* samples, std::size_t frames, int channels,
                   std::uint64_t firstFrame) {
    const std::size_t count = frames * static_cast<std::size_t>(channels);
    const double* bad = std::find_if(samples, samples + count,
                                     [](double sample) { return !std::isfinite(sample); });
    if (bad == samples + count) return;
    // Samples are interleaved, so the index divides down to a frame: in stereo, index 5 of a block
    // starting at frame 4096 is frame 4096 + 2 = 4098, counting from 0.
    const auto frame = firstFrame + static_cast<std::uint64_t>(bad - samples) /
                                        static_cast<std::uint64_t>(channels);
    throw SoundConversionError("frame " + std::to_string(frame) +
                               " holds a sample that is no finite number");
}

}  // namespace

const unsigned long kResamplingQuality = SOXR_VHQ;

SoundFormat readSoundFormat(std::uint64_t size, const SoundBytesReader& read) {
    // Declared before the handle, so it is still there when the handle closes on return.
    SoundBytesView view{read, static_cast<sf_count_t>(size), 0, nullptr};
    SF_INFO info{};
    std::string error;
    const SndfileHandle sound = openSoundBytes(view, info, error);
    if (!sound) throw SoundConversionError(error);
    return formatOf(info);
}

bool isWavOf(const SoundFormat& sound, const SoundFormat& target) {
    // WAV variants that libsndfile reports under another major format, such as SF_FORMAT_WAVEX, do
    // not match.
    return sound.container == SF_FORMAT_WAV && sound.sampleRate == target.sampleRate &&
           sound.channels == target.channels && sound.encoding == target.encoding;
}

void requireWritableWav(const SoundFormat& format) {
    const SF_INFO info = wavInfo(format);
    if (!sndfileLibrary().sf_format_check(&info))
        throw SoundConversionError("libsndfile writes no WAV of " + format.encodingName + ", " +
                                   channelCount(format.channels) + " at " +
                                   std::to_string(format.sampleRate) + " Hz");
}

ConversionOutcome convertSound(std::uint64_t size, const SoundBytesReader& read,
                               const SoundFormat& target, CheckedFile& output,
                               std::uint64_t largest) {
    const SndfileLibrary& sndfile = sndfileLibrary();
    SoundBytesView in{read, static_cast<sf_count_t>(size), 0, nullptr};
    SF_INFO inInfo{};
    std::string error;
    const SndfileHandle input = openSoundBytes(in, inInfo, error);
    if (!input) throw SoundConversionError(error);
    ConversionOutcome outcome{formatOf(inInfo), 0};
    const SoundFormat& from = outcome.from;
    const bool channelsFit = from.channels == target.channels ||
                             (from.channels == 2 && target.channels == 1) ||
                             (from.channels == 1 && target.channels == 2);
    if (!channelsFit)
        throw SoundConversionError("it has " + channelCount(from.channels) + " and the entry " +
                                   channelCount(target.channels) +
                                   "; only stereo is made mono, and mono stereo");
    requireWritableWav(target);
    requireFits(inInfo, target, largest);

    // Declared before `written` so that it is destroyed after it: when an exception leaves this
    // function, closing the WAV still calls back into `out`.
    SoundFileIo out(output);
    SF_INFO outInfo = wavInfo(target);
    SndfileHandle written = out.open(SFM_WRITE, outInfo, error);
    if (!written) throw SoundConversionError(error);
    Pipeline pipeline(from, target, written.get(), out, largest);
    std::vector<double> block(kBlockFrames * static_cast<std::size_t>(from.channels));
    std::uint64_t framesRead = 0;
    for (;;) {
        const sf_count_t got = sndfile.sf_readf_double(input.get(), block.data(), kBlockFrames);
        // A failed read looks like the end of the sound to libsndfile, so this comes before the
        // check for the end; otherwise a cut-off sound would pass as complete.
        if (in.failure) std::rethrow_exception(in.failure);
        if (got <= 0) break;
        requireFinite(block.data(), static_cast<std::size_t>(got), from.channels, framesRead);
        pipeline.push(block.data(), static_cast<std::size_t>(got));
        framesRead += static_cast<std::uint64_t>(got);
    }
    // A decoding error can end the loop just as the end of the sound does; this tells them apart.
    if (sndfile.sf_error(input.get()) != SF_ERR_NO_ERROR)
        throw SoundConversionError(sndfile.sf_strerror(input.get()));
    // The empty push makes the resampler give up its last frames, which can clip too, so the count
    // is read after it.
    pipeline.push(block.data(), 0);
    outcome.clippedSamples = pipeline.clipped();
    // The header takes the final length when the file is closed.
    const int closed = sndfile.sf_close(written.release());
    // A write that failed during the close was kept in `out`; it is thrown ahead of the plainer
    // error below.
    out.rethrowFailure();
    if (closed != 0) throw SoundConversionError("the WAV could not be completed");
    return outcome;
}

}  // namespace kesh
