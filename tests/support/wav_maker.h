#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

// A sine tone encoded by libsndfile into a complete WAV file in memory.
struct ToneWav {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int sampleRate = 22050;
    int channels = 1;
    double seconds = 0.5;
    double amplitude = 0.5;
};

std::vector<char> makeWav(const ToneWav& tone);

// The same tone written by libsndfile straight into the file at `path`, a block at a time, so
// that a sound of any length costs no more memory than one block.
void writeWavFile(const std::string& path, const ToneWav& tone);

// Sample `frame` of the tone, as both writers compute it before encoding.
float toneSample(const ToneWav& tone, long long frame);
