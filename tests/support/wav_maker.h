#pragma once

#include <sndfile.h>

#include <vector>

// A sine tone encoded by libsndfile into a complete WAV file in memory.
struct ToneWav {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int sampleRate = 22050;
    int channels = 1;
    double seconds = 0.5;
};

std::vector<char> makeWav(const ToneWav& tone);
