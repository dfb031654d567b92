#pragma once

#include <QtGlobal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

// SDL's disk output for the players made while this lives: what they play goes, in real time,
// into a file, in the output's own format (32-bit floats, the sound's channel count), silence
// included while the output is paused. Opening an output starts the file again. SDL takes the
// driver when its audio starts, so no player may be alive when this is made; the file is
// complete once the players are gone.
class DiskOutput {
public:
    DiskOutput() {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(path_));
    }
    ~DiskOutput() {
        qputenv("SDL_AUDIODRIVER", "dummy");
        qunsetenv("SDL_DISKAUDIOFILE");
    }
    DiskOutput(const DiskOutput&) = delete;
    DiskOutput& operator=(const DiskOutput&) = delete;

    const std::string& path() const { return path_; }

    std::vector<float> played() const {
        const std::vector<char> bytes = readWholeFile(path_);
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

private:
    TempFolder folder_;
    std::string path_ = folder_.file("played.raw");
};
