// Wakeups while a sound plays: every thread's context switches a second, counted by the system,
// for a 44.1 kHz stereo sound playing on SDL's output, beside the same output open with the
// sound stopped (SDL's own thread, which still takes a buffer each period). Medians of windows
// of two seconds, alternating. Usage: playback_bench [WINDOWS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/sound_device.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

// Context switches, voluntary and not, of every thread of this process so far.
long long contextSwitches() {
    long long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

double wakeupsPerSecond(std::chrono::milliseconds window) {
    const long long before = contextSwitches();
    std::this_thread::sleep_for(window);
    // This thread's own two switches around its sleep are not the player's.
    return static_cast<double>(contextSwitches() - before - 2) * 1000.0 /
           static_cast<double>(window.count());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const int windows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TempFolder folder;
    const std::string path = folder.file("tempo.wav");
    writeWavFile(path, {.sampleRate = 44100, .channels = 2, .seconds = 30.0});
    SoundDevice device([](unsigned) {});
    device.open(path);
    std::vector<double> playing;
    std::vector<double> stopped;
    for (int i = 0; i < windows; ++i) {
        device.play();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // steady
        playing.push_back(wakeupsPerSecond(std::chrono::milliseconds(2000)));
        device.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stopped.push_back(wakeupsPerSecond(std::chrono::milliseconds(2000)));
    }
    const double ours = median(playing);
    const double floor = median(stopped);
    std::printf("%-46s %8s %12s %7s %7s\n", "what", "ours", "output only", "ratio", "target");
    std::printf("%-46s %8.1f %12.1f %7.2f %7s%s\n", "wakeups a second while playing (44.1 kHz)",
                ours, floor, ours / floor, "50", ours <= 50 ? "" : " missed");
    std::printf(
        "(medians of %d windows of 2 s; context switches of every thread, counted by the "
        "system)\n",
        windows);
}
