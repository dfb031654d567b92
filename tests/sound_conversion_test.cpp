// The conversion of sounds to another rate, channel count and encoding, on real files encoded
// and decoded by libsndfile, measured against the ideal signals the tests compute.
#include "platform/sound/sound_conversion.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/checked_file.h"
#include "platform/sound/sample_quantizer.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

namespace {

using Signal = std::function<double(double seconds, int channel)>;

// The channel argument is ignored, so a stereo file written from this signal carries the same tone
// on both channels, and mixing them to mono must give back that very tone.
Signal sine(double hertz, double amplitude) {
    return [=](double t, int) { return amplitude * std::sin(2 * std::numbers::pi * hertz * t); };
}

// Test rows fill these fields by position and leave the rest at the defaults, so {SF_FORMAT_FLOAT,
// 48000, 2} is one second of stereo float in a WAV. Reordering the fields would silently change
// the meaning of such rows.
struct Sound {
    int encoding = SF_FORMAT_PCM_16;
    int sampleRate = 22050;
    int channels = 1;
    double seconds = 1.0;
    int container = SF_FORMAT_WAV;
};

// The signal is sampled at the file's own rate and handed over as doubles with full scale at 1.0,
// leaving the encoding to libsndfile. A failed open ends this function alone: ASSERT returns from
// the helper, and the calling test goes on without a file.
void writeSound(const std::string& path, const Sound& sound, const Signal& signal) {
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = sound.container | sound.encoding;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Rounded rather than cut off, since a product such as 0.77 * 44100 may come out a hair below
    // the whole number 33957 and truncation would then lose a frame.
    const auto frames = static_cast<long>(std::lround(sound.seconds * sound.sampleRate));
    std::vector<double> samples;
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < sound.channels; ++c)
            samples.push_back(signal(static_cast<double>(i) / sound.sampleRate, c));
    // Counts here are in frames, not samples: a stereo file has twice as many values in the vector
    // as the number passed and expected back.
    EXPECT_EQ(sf_writef_double(file, samples.data(), frames), frames);
    sf_close(file);
}

// The samples keep the layout libsndfile delivers, and info.channels is what makes the index
// right: channel 1 of frame 10 in a stereo file is element 10 * 2 + 1 = 21. The index is not
// checked, so callers compare the frame count before they read near the end.
struct Decoded {
    SF_INFO info{};
    std::vector<double> samples;  // interleaved, full scale 1.0
    double at(long frame, int channel) const {
        return samples[static_cast<std::size_t>(frame * info.channels + channel)];
    }
};

// A file that does not open is recorded as a test failure and comes back with no samples. The
// function returns a value, so it cannot use ASSERT, which needs a void function.
Decoded decode(const std::string& path) {
    Decoded decoded;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &decoded.info);
    if (!file) {
        ADD_FAILURE() << sf_strerror(nullptr);
        return decoded;
    }
    // Sized first by the frame count the header claims, then cut to the frames really read, so a
    // file that holds fewer does not appear to end in zeros.
    decoded.samples.resize(static_cast<std::size_t>(decoded.info.frames * decoded.info.channels));
    decoded.info.frames = sf_readf_double(file, decoded.samples.data(), decoded.info.frames);
    decoded.samples.resize(static_cast<std::size_t>(decoded.info.frames * decoded.info.channels));
    sf_close(file);
    return decoded;
}

// The most an entry holds.
constexpr std::uint64_t kLargest = 0x7FFFFFFF;

ConversionOutcome convertFile(const std::string& from, const SoundFormat& target,
                              const std::string& to, std::uint64_t largest = kLargest) {
    CheckedFile input;
    input.assign(from);
    input.openForReading();
    CheckedFile output;
    output.assign(to);
    output.createExclusive();
    return convertSound(
        input.size(),
        [&](std::uint64_t at, void* into, std::size_t count) {
            return input.readAt(at, into, count);
        },
        target, output, largest);
}

// The encoding comes first here, as in Sound, while SoundFormat takes the rate, the channels and
// then the encoding. All three are integers, so a swapped pair would compile without complaint.
SoundFormat format(int encoding, int rate, int channels) {
    return {rate, channels, encoding, "", SF_FORMAT_WAV};
}

// The signal against its error, in dB, over every channel of the frames from `first` to `last`.
double signalToError(const Decoded& decoded, const Signal& ideal, long first, long last) {
    // Powers are summed over all channels together, so a single bad channel lowers the result even
    // when the other is perfect.
    double signal = 0, error = 0;
    for (long i = first; i < last; ++i)
        for (int c = 0; c < decoded.info.channels; ++c) {
            // The ideal value is computed at the output's own rate, which avoids needing a second
            // resampler as reference. It also makes the measure strict about time: a converted
            // sound shifted by one frame counts as error although it would sound the same.
            const double want = ideal(static_cast<double>(i) / decoded.info.samplerate, c);
            signal += want * want;
            error += (decoded.at(i, c) - want) * (decoded.at(i, c) - want);
        }
    // An error with a hundredth of the signal's power gives 20 dB. Identical samples give
    // infinity, which passes a minimum; an empty range gives 0 / 0, a NaN that fails it.
    return 10 * std::log10(signal / error);
}

// The result is 1 for signals of the same shape whatever their gain, so this check says nothing
// about level. The length of `a` governs the sum of products: `b` must be at least as long, and of
// equal length for its own power to cover the same frames.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double ab = std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
    const double aa = std::inner_product(a.begin(), a.end(), a.begin(), 0.0);
    const double bb = std::inner_product(b.begin(), b.end(), b.begin(), 0.0);
    return ab / std::sqrt(aa * bb);
}

struct ConversionCase {
    const char* name;
    Sound from;
    SoundFormat to;
    // dB: what the source's and the target's resolution allow (a 16-bit source holds the tone
    // to some 88 dB), a few dB below what the conversion measured.
    double leastSignalToError;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConversionCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ConversionCase& test, std::ostream* out) { *out << test.name; }

// Each case gets a fixture and thus a folder of its own, so out.wav need not be removed between
// cases.
class SoundConversion : public ::testing::TestWithParam<ConversionCase> {
protected:
    TempFolder folder_;
};

// The tone is measured in the decoded output against its formula, not against the decoded input,
// so losses of the source encoding count too and the limit in each row has to allow for them.
TEST_P(SoundConversion, DecodesAsTheSignalAtTheNewFormat) {
    const ConversionCase& test = GetParam();
    const Signal tone = sine(440, 0.5);
    writeSound(folder_.file("in.wav"), test.from, tone);
    const ConversionOutcome outcome =
        convertFile(folder_.file("in.wav"), test.to, folder_.file("out.wav"));
    EXPECT_EQ(outcome.from.sampleRate, test.from.sampleRate);
    EXPECT_EQ(outcome.from.channels, test.from.channels);
    EXPECT_EQ(outcome.from.encoding, test.from.encoding);
    // A tone of amplitude 0.5 stays far from full scale, even with the resampler's ripple, so a
    // single clipped sample would mean a wrong gain.
    EXPECT_EQ(outcome.clippedSamples, 0u);

    const Decoded out = decode(folder_.file("out.wav"));
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | test.to.encoding);
    EXPECT_EQ(out.info.samplerate, test.to.sampleRate);
    EXPECT_EQ(out.info.channels, test.to.channels);
    const double frames = test.from.seconds * test.to.sampleRate;
    // ADPCM and GSM write whole blocks: the last one may hold some silence.
    EXPECT_GE(static_cast<double>(out.info.frames), frames - 1);
    EXPECT_LE(static_cast<double>(out.info.frames), frames + 1024);
    // A tenth of a second is left out at both ends, where the tone starts and stops abruptly and a
    // resampler rings. At 22050 Hz that is 2205 frames, leaving 2205 to 19845 of one second to be
    // measured.
    const long edge = test.to.sampleRate / 10;
    EXPECT_GE(signalToError(out, tone, edge, static_cast<long>(frames) - edge),
              test.leastSignalToError);
}

// Each encoding a WAV entry may have, once; up and down in rate; stereo to mono and back.
const ConversionCase kConversions[] = {
    {"U8Down", {SF_FORMAT_PCM_16, 44100, 1}, format(SF_FORMAT_PCM_U8, 22050, 1), 36},
    {"Pcm16FromFloatStereo", {SF_FORMAT_FLOAT, 48000, 2}, format(SF_FORMAT_PCM_16, 22050, 1), 84},
    {"Pcm24UpToStereo", {SF_FORMAT_PCM_16, 11025, 1}, format(SF_FORMAT_PCM_24, 22050, 2), 84},
    {"Pcm32Up", {SF_FORMAT_PCM_24, 22050, 1}, format(SF_FORMAT_PCM_32, 44100, 1), 120},
    {"FloatSameRate", {SF_FORMAT_PCM_16, 22050, 2}, format(SF_FORMAT_FLOAT, 22050, 2), 84},
    {"DoubleUp", {SF_FORMAT_FLOAT, 44100, 1}, format(SF_FORMAT_DOUBLE, 48000, 1), 120},
    {"MuLawDown", {SF_FORMAT_PCM_16, 44100, 1}, format(SF_FORMAT_ULAW, 8000, 1), 33},
    {"ALawToMono", {SF_FORMAT_PCM_16, 44100, 2}, format(SF_FORMAT_ALAW, 11025, 1), 34},
    {"ImaAdpcm", {SF_FORMAT_FLOAT, 48000, 2}, format(SF_FORMAT_IMA_ADPCM, 22050, 1), 35},
    {"MsAdpcmToStereo", {SF_FORMAT_PCM_16, 22050, 1}, format(SF_FORMAT_MS_ADPCM, 22050, 2), 42},
    {"Gsm610", {SF_FORMAT_PCM_16, 44100, 1}, format(SF_FORMAT_GSM610, 8000, 1), 27},
    // Other formats than WAV in.
    {"FromFlac",
     {SF_FORMAT_PCM_16, 44100, 2, 1.0, SF_FORMAT_FLAC},
     format(SF_FORMAT_PCM_16, 22050, 1),
     82},
    {"FromOggVorbis",
     {SF_FORMAT_VORBIS, 44100, 1, 1.0, SF_FORMAT_OGG},
     format(SF_FORMAT_IMA_ADPCM, 22050, 1),
     33},
};
// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Encodings, SoundConversion, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

class SoundConversionQuality : public ::testing::Test {
protected:
    TempFolder folder_;
};

TEST_F(SoundConversionQuality, SineAt48kFloatTo22kPcm16IsCleanToNinetyDecibels) {
    const Signal tone = sine(1000, 0.9);
    writeSound(folder_.file("in.wav"), {SF_FORMAT_FLOAT, 48000, 1, 1.0}, tone);
    convertFile(folder_.file("in.wav"), format(SF_FORMAT_PCM_16, 22050, 1),
                folder_.file("out.wav"));
    const Decoded out = decode(folder_.file("out.wav"));
    EXPECT_NEAR(static_cast<double>(out.info.frames), 1.0 * 22050, 1.0);

    // `last` is taken from the frames really decoded, which may be one off from 22050, so the
    // loops below stay inside the samples.
    const long edge = 2205, last = out.info.frames - edge;
    EXPECT_GE(signalToError(out, tone, edge, last), 90.0);
    // The error's mean: no offset beyond what dither of its size leaves by chance.
    double sum = 0, squares = 0;
    for (long i = edge; i < last; ++i) {
        const double error = out.at(i, 0) - tone(static_cast<double>(i) / 22050, 0);
        sum += error;
        squares += error * error;
    }
    // The mean of n independent errors strays by about their RMS divided by the root of n, and
    // four times that is allowed. With 22050 frames n is 17640, its root about 133, so an offset
    // above some 3% of the error's RMS fails.
    const double n = static_cast<double>(last - edge);
    EXPECT_LE(std::abs(sum / n), 4 * std::sqrt(squares / n) / std::sqrt(n));
}

// Mono has to be the average of both channels: equal ones keep their level, where a plain sum
// would double it, and opposite ones cancel.
TEST_F(SoundConversionQuality, StereoOfEqualChannelsBecomesTheSignalOfOppositeOnesSilence) {
    const Signal tone = sine(440, 0.5);
    const struct {
        Signal stereo;
        Signal mono;
    } cases[] = {
        {tone, tone},
        {[&](double t, int c) { return c == 0 ? tone(t, 0) : -tone(t, 0); },
         [](double, int) { return 0.0; }},
    };
    for (const auto& test : cases) {
        writeSound(folder_.file("in.wav"), {SF_FORMAT_FLOAT, 22050, 2, 0.5}, test.stereo);
        std::filesystem::remove(folder_.file("out.wav"));
        convertFile(folder_.file("in.wav"), format(SF_FORMAT_FLOAT, 22050, 1),
                    folder_.file("out.wav"));
        const Decoded out = decode(folder_.file("out.wav"));
        ASSERT_EQ(out.info.channels, 1);
        // Half a second at 22050 Hz is exactly 11025 frames, and with no change of rate the count
        // may not differ by even one.
        ASSERT_EQ(out.info.frames, 11025);
        // Nothing is resampled here, so every frame is compared, the first and last included. The
        // tolerance of 1e-7 leaves room for the rounding of 32-bit floats at this level and little
        // more.
        for (long i = 0; i < out.info.frames; ++i)
            ASSERT_NEAR(out.at(i, 0), test.mono(static_cast<double>(i) / 22050, 0), 1e-7)
                << "frame " << i;
    }
}

TEST_F(SoundConversionQuality, ImaAdpcmAndMuLawDecodeBackCorrelatedWithTheirSource) {
    const Signal chord = [](double t, int) {
        return 0.4 * std::sin(2 * std::numbers::pi * 440 * t) +
               0.3 * std::sin(2 * std::numbers::pi * 1330 * t);
    };
    writeSound(folder_.file("in.wav"), {SF_FORMAT_PCM_16, 22050, 1, 1.0}, chord);
    const Decoded source = decode(folder_.file("in.wav"));
    for (const int encoding : {SF_FORMAT_IMA_ADPCM, SF_FORMAT_ULAW}) {
        std::filesystem::remove(folder_.file("out.wav"));
        convertFile(folder_.file("in.wav"), format(encoding, 22050, 1), folder_.file("out.wav"));
        Decoded out = decode(folder_.file("out.wav"));
        // A block encoding may pad its last block, so the decoded output can be longer than the
        // source. It is cut to the source's length before the correlation, which needs both
        // vectors equally long.
        ASSERT_GE(out.samples.size(), source.samples.size());
        out.samples.resize(source.samples.size());
        EXPECT_GE(correlation(source.samples, out.samples), 0.99) << encoding;
    }
}

TEST_F(SoundConversionQuality, SamplesBeyondFullScaleAreClippedAndCounted) {
    // Three samples beyond full scale, the rest well inside it.
    const Signal loud = [](double t, int) {
        // The signal is given seconds, so the frame is recovered by rounding: i / 22050 * 22050
        // may land just below i.
        const long frame = std::lround(t * 22050);
        return frame == 10 ? 1.5 : frame == 20 ? -2.0 : frame == 30 ? 1.25 : 0.25;
    };
    // Source and target share one rate, so the resampler cannot spread a peak over its neighbours
    // and the count of three stays exact.
    writeSound(folder_.file("in.wav"), {SF_FORMAT_FLOAT, 22050, 1, 0.1}, loud);
    const ConversionOutcome outcome = convertFile(
        folder_.file("in.wav"), format(SF_FORMAT_PCM_16, 22050, 1), folder_.file("out.wav"));
    EXPECT_EQ(outcome.clippedSamples, 3u);
    const Decoded out = decode(folder_.file("out.wav"));
    // The 16-bit range is lopsided: its largest value is 32767 of 32768 steps, while -1.0 is held
    // exactly. Hence 1.5 comes back slightly below 1 and -2.0 as -1.
    EXPECT_NEAR(out.at(10, 0), 32767.0 / 32768, 1e-9);
    EXPECT_NEAR(out.at(20, 0), -1.0, 1e-9);
    // No gain: the rest is as it was, give or take the dither.
    EXPECT_NEAR(out.at(40, 0), 0.25, 1.5 / 32768);
}

TEST_F(SoundConversionQuality, RefusesSamplesThatAreNoFiniteNumber) {
    // One such sample would become silence or NaN throughout once resampled, and NaN as it is.
    const struct {
        double sample;
        SoundFormat to;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), format(SF_FORMAT_PCM_16, 11025, 1)},
        {std::numeric_limits<double>::infinity(), format(SF_FORMAT_PCM_16, 11025, 1)},
        {-std::numeric_limits<double>::infinity(), format(SF_FORMAT_IMA_ADPCM, 44100, 1)},
        {std::numeric_limits<double>::quiet_NaN(), format(SF_FORMAT_FLOAT, 22050, 1)},
        {std::numeric_limits<double>::infinity(), format(SF_FORMAT_PCM_16, 22050, 1)},
    };
    // The bad sample lies well inside the 11025 frames of the source. The error must name its
    // frame in the source, 5000, also where the target's rate would put that moment at 2500 or
    // 10000.
    const long badFrame = 5000;
    for (const auto& test : cases) {
        writeSound(folder_.file("in.wav"), {SF_FORMAT_FLOAT, 22050, 1, 0.5}, [&](double t, int) {
            return std::lround(t * 22050) == badFrame ? test.sample : 0.25;
        });
        std::filesystem::remove(folder_.file("out.wav"));
        try {
            convertFile(folder_.file("in.wav"), test.to, folder_.file("out.wav"));
            ADD_FAILURE() << test.sample << " converted to " << test.to.encoding;
        } catch (const SoundConversionError& error) {
            // The whole message is compared, so it must hold the frame number and be the same for
            // NaN and both infinities.
            EXPECT_EQ(std::string(error.what()), "frame " + std::to_string(badFrame) +
                                                     " holds a sample that is no finite number");
        }
    }
}

TEST_F(SoundConversionQuality, DithersSourcesOfMoreBitsWhateverTheirContainer) {
    // A level between two of the target's steps: dither keeps it on average, rounding loses it.
    const struct {
        Sound from;
        int to;
        int bits;
    } cases[] = {
        {{SF_FORMAT_PCM_24, 22050, 1, 1.0, SF_FORMAT_FLAC}, SF_FORMAT_PCM_16, 16},
        {{SF_FORMAT_ALAC_24, 22050, 1, 1.0, SF_FORMAT_CAF}, SF_FORMAT_PCM_16, 16},
        {{SF_FORMAT_ALAC_20, 22050, 1, 1.0, SF_FORMAT_CAF}, SF_FORMAT_PCM_16, 16},
        {{SF_FORMAT_ALAC_32, 22050, 1, 1.0, SF_FORMAT_CAF}, SF_FORMAT_PCM_24, 24},
        {{SF_FORMAT_DWVW_24, 22050, 1, 1.0, SF_FORMAT_AIFF}, SF_FORMAT_PCM_16, 16},
    };
    for (const auto& test : cases) {
        // One step of a signed encoding with full scale 1.0: for 16 bits, 2 to the power -15, or 1
        // / 32768. The level is then 8192.3 steps, which plain rounding would turn into 8192 in
        // every frame.
        const double step = std::ldexp(1.0, 1 - test.bits);
        const double level = 0.25 + 0.3 * step;
        // The name has no extension because the containers differ by row; libsndfile writes the
        // one given in the format.
        writeSound(folder_.file("in"), test.from, [&](double, int) { return level; });
        std::filesystem::remove(folder_.file("out.wav"));
        convertFile(folder_.file("in"), format(test.to, 22050, 1), folder_.file("out.wav"));
        const Decoded out = decode(folder_.file("out.wav"));
        ASSERT_EQ(out.info.frames, 22050) << test.from.encoding;
        // Single samples can hold whole steps only, so the fraction shows in the mean of all
        // 22050. Rounding without dither would miss the level by 0.3 of a step, six times the
        // tolerance below.
        const double mean = std::accumulate(out.samples.begin(), out.samples.end(), 0.0) /
                            static_cast<double>(out.samples.size());
        EXPECT_NEAR(mean, level, 0.05 * step) << test.from.encoding;
    }
}

// The resampler holds the last frames of a sound until it is told the sound has ended, and may
// then hold more than one block of them: all of them are written, so the converted sound lasts as
// long as its input and ends with its input's end, not with silence or short of it.
TEST_F(SoundConversionQuality, AResampledSoundEndsWithItsInputsEnd) {
    const struct {
        Sound from;
        SoundFormat to;
        double leastSignalToError;  // dB, over the last 20 ms
    } cases[] = {
        // Up twelve times: what the resampler holds at the end is more than a block of output.
        {{SF_FORMAT_PCM_16, 8000, 1, 0.73}, format(SF_FORMAT_PCM_16, 96000, 1), 45},
        // Up six times: a block of input gives several blocks of output.
        {{SF_FORMAT_PCM_16, 8000, 1, 0.73}, format(SF_FORMAT_PCM_16, 48000, 1), 45},
        {{SF_FORMAT_PCM_16, 11025, 1, 1.3}, format(SF_FORMAT_PCM_24, 22050, 2), 70},
        {{SF_FORMAT_FLOAT, 48000, 2, 0.61}, format(SF_FORMAT_PCM_16, 22050, 1), 70},
        // Shorter than one block of input.
        {{SF_FORMAT_PCM_16, 44100, 1, 0.05}, format(SF_FORMAT_PCM_16, 22050, 1), 70},
        // Whole blocks of their own: silence after the end would be hidden in the last one.
        {{SF_FORMAT_FLOAT, 48000, 2, 0.77}, format(SF_FORMAT_IMA_ADPCM, 22050, 1), 30},
        {{SF_FORMAT_PCM_16, 44100, 1, 0.77}, format(SF_FORMAT_GSM610, 8000, 1), 15},
    };
    const Signal tone = sine(440, 0.5);
    for (const auto& test : cases) {
        writeSound(folder_.file("in.wav"), test.from, tone);
        std::filesystem::remove(folder_.file("out.wav"));
        convertFile(folder_.file("in.wav"), test.to, folder_.file("out.wav"));
        const Decoded out = decode(folder_.file("out.wav"));
        // The length is reckoned from the source's duration, not from the output, so a sound cut
        // short cannot lower its own target: 0.73 s at 96000 Hz is 70080 frames.
        const long frames = std::lround(test.from.seconds * test.to.sampleRate);
        // This has to be an ASSERT: the measurement below reads up to `last`, and a much shorter
        // output would be read beyond its end.
        ASSERT_GE(out.info.frames, frames - 1) << test.to.sampleRate << " " << test.to.encoding;
        // The last 2 ms ring with the tone's abrupt end.
        const long last = frames - test.to.sampleRate / 500;
        // For 96000 Hz and 70080 frames, `last` is 70080 - 192 = 69888 and `first` is 1920 frames
        // earlier, 67968. In so short a window missing or silent frames weigh heavily, where over
        // the whole sound they would hardly show.
        const long first = last - test.to.sampleRate / 50;
        EXPECT_GE(signalToError(out, tone, first, last), test.leastSignalToError)
            << test.to.sampleRate << " " << test.to.encoding;
    }
}

// The comparison is exact, in length and in every value. Dither between equal bit depths, or a
// scale that differs between reading and writing, would change samples and fail it.
TEST_F(SoundConversionQuality, Pcm16ToPcm16AtTheSameRateIsTheSameSamples) {
    writeSound(folder_.file("in.wav"), {SF_FORMAT_PCM_16, 22050, 1, 0.5}, sine(440, 0.99));
    convertFile(folder_.file("in.wav"), format(SF_FORMAT_PCM_16, 22050, 1),
                folder_.file("out.wav"));
    EXPECT_EQ(decode(folder_.file("in.wav")).samples, decode(folder_.file("out.wav")).samples);
}

// A sound too long for an entry once converted is refused from its header and the rate ratio,
// before a sample is converted or a byte written.
TEST_F(SoundConversionQuality, ASoundTooLongOnceConvertedIsRefusedBeforeAnythingIsWritten) {
    writeSound(folder_.file("in.wav"), {SF_FORMAT_PCM_16, 1, 1, 100000.0}, sine(0.1, 0.5));
    try {
        convertFile(folder_.file("in.wav"), format(SF_FORMAT_PCM_16, 22050, 1),
                    folder_.file("out.wav"));
        ADD_FAILURE() << "converted";
    } catch (const SoundConversionError& error) {
        EXPECT_STREQ(error.what(),
                     "converted to 22050 Hz, its 100,000 frames would take 4,410,000,000 bytes "
                     "or more; an entry holds at most 2,147,483,647");
    }
    EXPECT_EQ(std::filesystem::file_size(folder_.file("out.wav")), 0u);
}

// One whose length the header does not give in full stops as soon as what it wrote passes the
// limit: here a limit between the samples' bytes and the whole WAV's.
TEST_F(SoundConversionQuality, AConversionStopsOnceItPassesTheLimit) {
    writeSound(folder_.file("in.wav"), {SF_FORMAT_PCM_16, 22050, 1, 10.0}, sine(440, 0.5));
    const std::uint64_t samples = 22050 * 10 * 2;
    try {
        convertFile(folder_.file("in.wav"), format(SF_FORMAT_PCM_16, 11025, 1),
                    folder_.file("out.wav"), samples / 2 + 10);
        ADD_FAILURE() << "converted";
    } catch (const SoundConversionError& error) {
        EXPECT_STREQ(error.what(), "converted, it passes 220,510 bytes, the most an entry holds");
    }
    EXPECT_LE(std::filesystem::file_size(folder_.file("out.wav")), samples / 2 + 10 + 4096 * 2);
}

// A read of the pack that fails part way is the conversion's failure, not the end of the sound.
TEST_F(SoundConversionQuality, AReadThatFailsPartWayFailsTheConversion) {
    writeSound(folder_.file("in.wav"), {SF_FORMAT_PCM_16, 22050, 1, 1.0}, sine(440, 0.5));
    CheckedFile input;
    input.assign(folder_.file("in.wav"));
    input.openForReading();
    CheckedFile output;
    output.assign(folder_.file("out.wav"));
    output.createExclusive();
    const auto failingHalfWay = [&](std::uint64_t at, void* into, std::size_t count) {
        if (at >= input.size() / 2) throw std::runtime_error("the disk failed here");
        return input.readAt(at, into, count);
    };
    try {
        convertSound(input.size(), failingHalfWay, format(SF_FORMAT_PCM_16, 11025, 1), output,
                     kLargest);
        ADD_FAILURE() << "half a sound converted as if it were whole";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the disk failed here");
    }
}

TEST_F(SoundConversionQuality, RefusesChannelsItCannotMakeAndFormatsNoWavHolds) {
    writeSound(folder_.file("in.wav"), {SF_FORMAT_PCM_16, 22050, 3, 0.1}, sine(440, 0.5));
    try {
        convertFile(folder_.file("in.wav"), format(SF_FORMAT_PCM_16, 22050, 2),
                    folder_.file("out.wav"));
        ADD_FAILURE() << "three channels made two";
    } catch (const SoundConversionError& error) {
        EXPECT_STREQ(error.what(),
                     "it has 3 channels and the entry 2 channels; only stereo is made mono, and "
                     "mono stereo");
    }
    // convertFile creates the output before converting, so the file exists after a refusal. Its
    // size of zero shows that the channels were checked before anything was written.
    EXPECT_EQ(std::filesystem::file_size(folder_.file("out.wav")), 0u);

    // WAV stores 8-bit PCM unsigned, and GSM 6.10 in a WAV is mono, so neither of these two can be
    // written. IMA ADPCM in stereo can, which shows that the check does not refuse every
    // compressed stereo format.
    EXPECT_THROW(requireWritableWav(format(SF_FORMAT_PCM_S8, 22050, 1)), SoundConversionError);
    EXPECT_THROW(requireWritableWav(format(SF_FORMAT_GSM610, 22050, 2)), SoundConversionError);
    EXPECT_NO_THROW(requireWritableWav(format(SF_FORMAT_IMA_ADPCM, 22050, 2)));
}

// Quantizing works in place and leaves doubles that hold whole steps of the encoding, not
// fractions of full scale: 0.25 of 128 steps is exactly 32. U8 is scaled as signed here, without
// its offset of 128.
TEST(SampleQuantizer, DithersOnlyWhenAskedAndScalesToTheEncodingsOwnSteps) {
    std::vector<double> samples(1000, 0.25);
    SampleQuantizer plain(SF_FORMAT_PCM_U8, false);
    plain.quantize(samples.data(), samples.size());
    for (double sample : samples) ASSERT_EQ(sample, 32.0);

    // This level is 32.3 steps. Dithered samples may land on different whole steps near it, and
    // the bounds below keep each one within two steps of the level while the mean must still come
    // to 32.3.
    std::vector<double> dithered(10000, 0.25 + 0.3 / 128);
    SampleQuantizer tpdf(SF_FORMAT_PCM_U8, true);
    tpdf.quantize(dithered.data(), dithered.size());
    double sum = 0;
    for (double sample : dithered) {
        ASSERT_GE(sample, 31.0);
        ASSERT_LE(sample, 34.0);
        sum += sample;
    }
    // The dither keeps the fraction of a step that rounding would lose.
    EXPECT_NEAR(sum / static_cast<double>(dithered.size()), 32.3, 0.05);
    EXPECT_EQ(tpdf.clipped(), 0u);
}

TEST(SampleQuantizer, CountsOnlySamplesBeyondTheEncodingsRange) {
    // Each encoding's largest and smallest values are held as they are; one step past either is
    // clipped to it and counted.
    const struct {
        int encoding;
        double steps;
    } cases[] = {
        {SF_FORMAT_PCM_U8, 128.0},
        {SF_FORMAT_PCM_16, 32768.0},
        {SF_FORMAT_PCM_24, 8388608.0},
    };
    for (const auto& test : cases) {
        // For U8 these are 127, -128, 128 and -129 steps. The first two are the ends of the range
        // and pass unchanged; the last two become 127 and -128 and make up the count of 2. Full
        // scale 1.0 is itself one step too large.
        std::vector<double> samples = {(test.steps - 1) / test.steps, -1.0, 1.0,
                                       -(test.steps + 1) / test.steps};
        SampleQuantizer quantizer(test.encoding, false);
        quantizer.quantize(samples.data(), samples.size());
        EXPECT_EQ(samples,
                  (std::vector<double>{test.steps - 1, -test.steps, test.steps - 1, -test.steps}))
            << test.steps;
        EXPECT_EQ(quantizer.clipped(), 2u) << test.steps;
    }
}

}  // namespace
