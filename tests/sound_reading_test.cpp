// How the sound code reads sounds: each failed open says why it failed, whatever other threads
// open meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/sound_probe.h"
#include "platform/sound/sound_stream.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

SoundBytesReader readerOf(const std::vector<char>& bytes) {
    return [&bytes](std::uint64_t offset, void* to, std::size_t count) {
        const std::size_t n =
            offset >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - offset);
        std::memcpy(to, bytes.data() + offset, n);
        return n;
    };
}

// Two threads probe bytes that are no sound while a third opens sounds that are: every failed
// probe and every failed open of a file gives its own reason, never another open's "No Error.".
TEST(SoundOpen, EachFailedOpenGivesItsOwnReasonOnAnyThread) {
    const TempFolder folder;
    const std::vector<char> noise(3000, 'x');
    const std::vector<char> wav = makeWav({.seconds = 0.01});
    const std::string noiseFile = folder.file("noise.wav");
    std::ofstream(noiseFile, std::ios::binary).write(noise.data(), std::streamsize(noise.size()));
    constexpr int kTries = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::string firstWrong;
    std::atomic<bool> noted{false};
    const auto note = [&](const std::string& reason) {
        ++wrong;
        if (!noted.exchange(true)) firstWrong = reason;
    };
    std::thread sounds([&] {
        while (!done) probeSound(wav.size(), readerOf(wav));
    });
    const auto probeNoise = [&] {
        for (int i = 0; i < kTries; ++i) {
            const SoundProbe probe = probeSound(noise.size(), readerOf(noise));
            if (probe.sound || probe.error != "Format not recognised.") note(probe.error);
        }
    };
    std::thread prober(probeNoise);
    // The player's open of a file, on the other side.
    for (int i = 0; i < kTries / 10; ++i) {
        try {
            SoundStream stream(noiseFile);
            note("opened");
        } catch (const SoundFileError& error) {
            if (std::string(error.what()) != "Format not recognised.") note(error.what());
        }
    }
    probeNoise();
    prober.join();
    done = true;
    sounds.join();
    EXPECT_EQ(wrong.load(), 0) << "first: " << firstWrong;
}

}  // namespace
