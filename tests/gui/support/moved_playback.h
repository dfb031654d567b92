#pragma once

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

#include "tests/support/wav_maker.h"

// Whether what a mono output played, its silences left out (before the start, while halted,
// after the end), is the tone from its start up to the frame where it was moved, then the tone
// from frame `to` on, for `frames` frames: no frame lost, played twice or played from elsewhere.
// For a tone of noise, whose stretches are each found at one place only and which is never
// silent itself. Empty when it is; else what differs.
inline QString playedAsMovedTo(const std::vector<float>& played, const ToneWav& tone, long long to,
                               long long frames) {
    std::vector<float> sounding;
    std::copy_if(played.begin(), played.end(), std::back_inserter(sounding),
                 [](float s) { return s != 0; });
    const auto same = [&](std::size_t at, long long frame) {
        return std::abs(sounding[at] - toneSample(tone, frame)) <= 1e-3f;
    };
    // Where the stretch from `to` starts: its first 64 frames are found nowhere else.
    const auto startsHere = [&](std::size_t at) {
        for (long long i = 0; i < 64; ++i)
            if (!same(at + static_cast<std::size_t>(i), to + i)) return false;
        return true;
    };
    std::size_t moved = 0;
    while (moved + 64 <= sounding.size() && !startsHere(moved)) ++moved;
    if (moved + 64 > sounding.size())
        return QStringLiteral("the sound from frame %1 was not played").arg(to);
    for (std::size_t at = 0; at < moved; ++at)
        if (!same(at, static_cast<long long>(at)))
            return QStringLiteral("before the move, frame %1 is not the sound's").arg(at);
    if (moved + static_cast<std::size_t>(frames) > sounding.size())
        return QStringLiteral("only %1 frames played after the move").arg(sounding.size() - moved);
    for (long long i = 0; i < frames; ++i)
        if (!same(moved + static_cast<std::size_t>(i), to + i))
            return QStringLiteral("%1 frames after the move, not the sound's frame %2")
                .arg(i)
                .arg(to + i);
    return {};
}
