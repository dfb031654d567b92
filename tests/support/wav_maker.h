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
    // Noise of that amplitude in place of the sine. The sine repeats itself every tenth of a
    // second (440 Hz), so that a stretch of it is found anywhere; no stretch of the noise is
    // like another, so that where a stretch played comes from in the sound can be told. No
    // sample of it is silence (each is a tenth of the amplitude at least).
    bool noise = false;
};

std::vector<char> makeWav(const ToneWav& tone);

// The same tone written by libsndfile straight into the file at `path`, a block at a time, so
// that a sound of any length costs no more memory than one block.
void writeWavFile(const std::string& path, const ToneWav& tone);

// Sample `frame` of the tone (or its noise), as both writers compute it before encoding.
float toneSample(const ToneWav& tone, long long frame);
