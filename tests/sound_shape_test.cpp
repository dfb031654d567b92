// The shape of a sound decoded whole from its bytes: any length in the same few columns, the
// work stopped at the next block once cancelled, and a failed read thrown, not drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/sound/sound_shape.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

// Reads `bytes` as a pack's entry is read, counting what was read.
struct MemoryReader {
    const std::vector<char>& bytes;
    std::uint64_t read = 0;

    SoundBytesReader reader() {
        return [this](std::uint64_t offset, void* to, std::size_t count) {
            const std::size_t n =
                offset >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - offset);
            std::memcpy(to, bytes.data() + offset, n);
            read += n;
            return n;
        };
    }
};

struct LengthCase {
    const char* name;
    double seconds;
};

class ShapeOfAnyLength : public testing::TestWithParam<LengthCase> {};

// Every column holds a stretch of the tone, as long as the sound is: none is left empty, none
// reaches past the tone's amplitude.
TEST_P(ShapeOfAnyLength, FillsEveryColumnWithTheTone) {
    const ToneWav tone{.sampleRate = 8000, .seconds = GetParam().seconds, .amplitude = 0.5};
    const std::vector<char> wav = makeWav(tone);
    MemoryReader memory{wav};
    const std::atomic<bool> cancelled{false};
    const std::optional<SoundShape> shape = soundShape(wav.size(), memory.reader(), 240, cancelled);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->lanes, 1);
    ASSERT_EQ(shape->columns, 240);
    for (int column = 0; column < 240; ++column) {
        const ShapeColumn& at = shape->at(0, column);
        EXPECT_TRUE(std::isfinite(at.low) && std::isfinite(at.high)) << column;
        EXPECT_LE(at.low, at.high) << column;
        EXPECT_LE(at.high, 0.51f) << column;
        EXPECT_GE(at.low, -0.51f) << column;
        EXPECT_FALSE(at.clipped) << column;
    }
    // Every byte of it was read (libsndfile reads a few of the header twice).
    EXPECT_GE(memory.read, wav.size());
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ShapeOfAnyLength,
    testing::Values(LengthCase{"TenFrames", 10.0 / 8000},
                    LengthCase{"FewerFramesThanColumns", 0.02}, LengthCase{"AColumnAFrame", 0.03},
                    LengthCase{"OneSecond", 1.0}, LengthCase{"TwoMinutes", 120.0}),
    [](const testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// A column shows its own stretch of the sound and no frame of the next: a second of tone whose
// first half is silenced draws flat columns up to the middle. (With 240 columns a column spans
// whole stretches; with a handful, one stretch may lie across the middle.)
TEST(SoundShape, EachColumnHoldsOnlyItsOwnFrames) {
    const ToneWav tone{.sampleRate = 8000, .seconds = 1.0, .amplitude = 0.5};
    std::vector<char> wav = makeWav(tone);
    const char chunk[] = {'d', 'a', 't', 'a'};
    const auto data = std::search(wav.begin(), wav.end(), std::begin(chunk), std::end(chunk));
    ASSERT_NE(data, wav.end());
    std::fill(data + 8, data + 8 + 4000 * 2, '\0');
    const int columns = 240;
    MemoryReader memory{wav};
    const std::atomic<bool> cancelled{false};
    const std::optional<SoundShape> shape =
        soundShape(wav.size(), memory.reader(), columns, cancelled);
    ASSERT_TRUE(shape);
    for (int column = 0; column < columns; ++column) {
        const ShapeColumn& at = shape->at(0, column);
        if (column < columns / 2) {
            EXPECT_EQ(at.low, 0.0f) << columns << " " << column;
            EXPECT_EQ(at.high, 0.0f) << columns << " " << column;
        } else {
            EXPECT_GT(at.high, 0.25f) << columns << " " << column;
        }
    }
}

TEST(SoundShape, AnEmptySoundIsFlat) {
    const std::vector<char> wav = makeWav({.seconds = 0});
    MemoryReader memory{wav};
    const std::atomic<bool> cancelled{false};
    const std::optional<SoundShape> shape = soundShape(wav.size(), memory.reader(), 16, cancelled);
    ASSERT_TRUE(shape);
    for (int column = 0; column < 16; ++column) {
        EXPECT_EQ(shape->at(0, column).low, 0.0f);
        EXPECT_EQ(shape->at(0, column).high, 0.0f);
    }
}

TEST(SoundShape, BytesThatAreNoSoundHaveNoShape) {
    const std::vector<char> noise(3000, 'x');
    MemoryReader memory{noise};
    const std::atomic<bool> cancelled{false};
    EXPECT_FALSE(soundShape(noise.size(), memory.reader(), 240, cancelled));
}

// Cancelled part way, by the reader itself once a megabyte is read, the work stops at its next
// block and gives nothing.
TEST(SoundShape, StopsAtTheNextBlockOnceCancelled) {
    const std::vector<char> wav = makeWav({.sampleRate = 44100, .channels = 2, .seconds = 60});
    std::atomic<bool> cancelled{false};
    MemoryReader memory{wav};
    const SoundBytesReader counting = memory.reader();
    const SoundBytesReader cancelling = [&](std::uint64_t offset, void* to, std::size_t count) {
        if (memory.read >= (1u << 20)) cancelled = true;
        return counting(offset, to, count);
    };
    EXPECT_FALSE(soundShape(wav.size(), cancelling, 240, cancelled));
    EXPECT_LT(memory.read, (1u << 20) + (1u << 18));
}

// Stopped part way, the work goes on from where it stopped when asked again: the sound is read
// once, and the shape is the one the work gives uninterrupted.
TEST(SoundShape, GoesOnFromWhereItStopped) {
    const std::vector<char> wav = makeWav({.sampleRate = 44100, .channels = 2, .seconds = 20});
    MemoryReader whole{wav};
    const std::atomic<bool> never{false};
    const std::optional<SoundShape> uninterrupted =
        soundShape(wav.size(), whole.reader(), 240, never);
    ASSERT_TRUE(uninterrupted);

    MemoryReader memory{wav};
    std::atomic<bool> stop{false};
    const SoundBytesReader counting = memory.reader();
    ShapeDecoding decoding(
        wav.size(),
        [&](std::uint64_t offset, void* to, std::size_t count) {
            if (memory.read >= wav.size() / 3) stop = true;
            return counting(offset, to, count);
        },
        240);
    ASSERT_TRUE(decoding.isSound());
    EXPECT_EQ(decoding.advance(stop), ShapeDecoding::Progress::Stopped);
    EXPECT_LT(memory.read, wav.size() / 2);
    stop = false;
    // Asked again with the stop still set, it stops at once and reads nothing.
    const std::atomic<bool> stopped{true};
    const std::uint64_t before = memory.read;
    EXPECT_EQ(decoding.advance(stopped), ShapeDecoding::Progress::Stopped);
    EXPECT_EQ(memory.read, before);
    EXPECT_EQ(decoding.advance(never), ShapeDecoding::Progress::Done);
    EXPECT_LT(memory.read, wav.size() + wav.size() / 100);

    const SoundShape shape = decoding.shape();
    EXPECT_FALSE(shape.partial);
    ASSERT_EQ(shape.points.size(), uninterrupted->points.size());
    for (std::size_t i = 0; i < shape.points.size(); ++i) {
        EXPECT_EQ(shape.points[i].low, uninterrupted->points[i].low) << i;
        EXPECT_EQ(shape.points[i].high, uninterrupted->points[i].high) << i;
    }
}

// A sound whose decoding would cost more than a picture may is drawn from the part decoded
// within the budget, says so, and puts that part where it lies in the length the header claims.
TEST(SoundShape, ABudgetEndsTheWorkWithAPartialShape) {
    const std::vector<char> wav = makeWav({.sampleRate = 44100, .channels = 2, .seconds = 60});
    MemoryReader memory{wav};
    const std::atomic<bool> never{false};
    ShapeDecoding decoding(wav.size(), memory.reader(), 240, std::chrono::milliseconds(2));
    ASSERT_EQ(decoding.advance(never), ShapeDecoding::Progress::Done);
    const SoundShape shape = decoding.shape();
    EXPECT_TRUE(shape.partial);
    EXPECT_GT(shape.drawnSeconds, 0);
    EXPECT_LT(shape.drawnSeconds, 60);
    EXPECT_LT(memory.read, wav.size());
    // As far across as its share of the claimed 60 s.
    EXPECT_NEAR(shape.drawnColumns, 240 * shape.drawnSeconds / 60, 1.5);
    for (int column = 0; column < shape.drawnColumns; ++column)
        EXPECT_GT(shape.at(0, column).high, 0.25f) << column;
    for (int column = shape.drawnColumns; column < 240; ++column)
        EXPECT_EQ(shape.at(0, column).high, 0.0f) << column;
}

TEST(SoundShape, AFailedReadIsThrown) {
    const std::vector<char> wav = makeWav({.seconds = 2});
    MemoryReader memory{wav};
    const SoundBytesReader counting = memory.reader();
    const SoundBytesReader failing = [&](std::uint64_t offset, void* to, std::size_t count) {
        if (offset > 20000) throw std::runtime_error("the disk went away");
        return counting(offset, to, count);
    };
    const std::atomic<bool> cancelled{false};
    EXPECT_THROW(soundShape(wav.size(), failing, 240, cancelled), std::runtime_error);
}

}  // namespace
