#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sound/sound_probe.h"

namespace kesh {

// The lowest and highest sample of one stretch of a sound, -1 to 1 at full scale, and whether
// any sample of it is at full scale (clipped).
struct ShapeColumn {
    float low = 0;
    float high = 0;
    bool clipped = false;
};

// A sound's shape as columns of equal stretches of it: one lane for a mono sound, two for a
// stereo one (left first), one for more channels, mixed.
struct SoundShape {
    int lanes = 0;
    int columns = 0;
    std::vector<ShapeColumn> points;  // lane by lane, `columns` each
    // Drawn from the first part of the sound only, when decoding it whole would cost more than a
    // picture may: the first `drawnColumns` columns hold that part, as far into the sound as its
    // claimed length puts it, and the others nothing.
    bool partial = false;
    int drawnColumns = 0;
    double drawnSeconds = 0;

    const ShapeColumn& at(int lane, int column) const {
        return points[static_cast<std::size_t>(lane * columns + column)];
    }
};

// What a picture may cost: the time of a core spent decoding its sound, however the sound was
// made (a few hundred KB of FLAC may hold hours of constant samples).
inline constexpr std::chrono::milliseconds kShapeBudget{2000};

// A sound's shape being computed from its `size` bytes that `read` reads: decoded a block at a
// time, in memory that does not grow with its length, with every sample counted. The data decides
// the length, not the header, so a header that claims more draws the data there is. The work can
// stop and go on later from where it stopped. Samples stored as 8, 16 or 24-bit integers are
// decoded as integers, never through floating point. Used by one thread at a time.
class ShapeDecoding {
public:
    // Reads the sound's header. `read` must stay usable for as long as this lives. Throws what
    // `read` throws, and LibraryLoadError.
    ShapeDecoding(std::uint64_t size, SoundBytesReader read, int columns,
                  std::chrono::nanoseconds budget = kShapeBudget);
    ~ShapeDecoding();
    ShapeDecoding(const ShapeDecoding&) = delete;
    ShapeDecoding& operator=(const ShapeDecoding&) = delete;

    // False when the bytes are no sound libsndfile decodes.
    bool isSound() const;

    enum class Progress { Done, Stopped };
    // Decodes until the sound's end or the end of the budget (Done), or until `stop` is set
    // (Stopped: looked at after every block; a later call goes on from there). Throws what
    // `read` throws.
    Progress advance(const std::atomic<bool>& stop);

    // The shape of what has been decoded, once advance() is Done; partial when the budget ended it.
    SoundShape shape() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The whole work at once: the shape, or none when the bytes are no sound libsndfile decodes or
// once `cancelled` is set. Throws what `read` throws, and LibraryLoadError.
std::optional<SoundShape> soundShape(std::uint64_t size, const SoundBytesReader& read, int columns,
                                     const std::atomic<bool>& cancelled);

}  // namespace kesh
