#pragma once

#include <atomic>
#include <cstdint>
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

    const ShapeColumn& at(int lane, int column) const {
        return points[static_cast<std::size_t>(lane * columns + column)];
    }
};

// Decodes the whole sound of `size` bytes that `read` reads, a block at a time in memory that
// does not grow with its length, and gives its shape in `columns` columns: every sample counts.
// The data decides the length, not the header, so a header that claims more draws the data
// there is. None when the bytes are no sound libsndfile decodes, or once `cancelled` is set
// (looked at after every block). Throws what `read` throws, and LibraryLoadError.
std::optional<SoundShape> soundShape(std::uint64_t size, const SoundBytesReader& read, int columns,
                                     const std::atomic<bool>& cancelled);

}  // namespace kesh
