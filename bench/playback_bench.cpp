// Playing through PulseAudio (a private server of the benchmark's own, with a null sink that
// plays in real time): the wakeups a second of every thread of the process while a 44.1 kHz
// stereo sound plays, beside the fastest known players of the same file measured in the same
// run (aplay through ALSA's pulse plugin, and paplay), each counted the same way; the wakeups
// while the sound is paused and stopped, after a second; and how long Play, Pause, resume and
// Stop keep the caller. Medians of windows of two seconds. Usage: playback_bench [WINDOWS]
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/sound_device.h"
#include "tests/support/private_sound_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;
using namespace std::chrono_literals;

namespace {

// Context switches, voluntary and not, of each thread of process `pid` so far, by thread name.
std::map<std::string, long long> contextSwitches(const std::string& pid = "self") {
    std::map<std::string, long long> byThread;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string name;
        long long switches = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.find("ctxt_switches:") != std::string::npos)
                switches += std::stoll(line.substr(line.find(':') + 1));
        }
        byThread[name + " " + task.path().filename().string()] += switches;
    }
    return byThread;
}

long long total(const std::map<std::string, long long>& byThread) {
    long long sum = 0;
    for (const auto& [name, switches] : byThread) sum += switches;
    return sum;
}

constexpr auto kWindow = 2000ms;

// Wakeups a second of process `pid` over one window; this process's own sleeping thread, whose
// two switches around its sleep are no one's work, is left out.
double wakeupsPerSecond(const std::string& pid, std::map<std::string, double>* byThread = nullptr) {
    const auto before = contextSwitches(pid);
    std::this_thread::sleep_for(kWindow);
    const auto after = contextSwitches(pid);
    const double seconds = std::chrono::duration<double>(kWindow).count();
    if (byThread)
        for (const auto& [name, switches] : after)
            (*byThread)[name] += static_cast<double>(switches - before.at(name)) / seconds;
    const long long own = pid == "self" ? 2 : 0;
    return static_cast<double>(std::max(0LL, total(after) - total(before) - own)) / seconds;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A player of the same file as a process of its own, measured while it plays.
double floorOf(const QString& program, const QStringList& arguments, int windows) {
    if (QStandardPaths::findExecutable(program).isEmpty()) return -1;
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(program, arguments);
    if (!player.waitForStarted(5000)) return -1;
    std::this_thread::sleep_for(1000ms);  // steady
    const std::string pid = std::to_string(player.processId());
    std::vector<double> playing;
    for (int i = 0; i < windows; ++i) playing.push_back(wakeupsPerSecond(pid));
    player.kill();
    player.waitForFinished(5000);
    return median(playing);
}

template <typename Call>
double msOf(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void row(const char* what, double ours, double floor, double target, const char* unit) {
    std::printf("%-44s %9.1f%-2s %9s %6s %7.0f%s%s\n", what, ours, unit,
                floor > 0 ? QByteArray::number(floor, 'f', 1).append(unit).constData() : "",
                floor > 0 ? QByteArray::number(ours / floor, 'f', 2).constData() : "", target, unit,
                ours <= target ? "" : " missed");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int windows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (PrivateSoundServer::program().isEmpty()) {
        std::printf("playback_bench: pulseaudio is not installed\n");
        return 1;
    }
    PrivateSoundServer server;
    if (!server.start()) {
        std::printf("playback_bench: the sound server did not start\n");
        return 1;
    }
    TempFolder folder;
    const std::string path = folder.file("tempo.wav");
    writeWavFile(path, {.sampleRate = 44100, .channels = 2, .seconds = 60.0});
    const QString file = QString::fromStdString(path);

    const double aplay = floorOf("aplay", {"-q", "-D", "pulse", file}, windows);
    const double paplay = floorOf("paplay", {file}, windows);
    const double floor = aplay > 0 && (paplay < 0 || aplay < paplay) ? aplay : paplay;

    SoundDevice device([](unsigned) {});
    device.open(path);
    std::vector<double> playing, paused, stopped;
    std::map<std::string, double> byThread;
    for (int i = 0; i < windows; ++i) {
        device.play();
        std::this_thread::sleep_for(1000ms);
        playing.push_back(wakeupsPerSecond("self", &byThread));
        device.pause();
        std::this_thread::sleep_for(1100ms);  // paused for more than a second
        paused.push_back(wakeupsPerSecond("self"));
        device.resume();
        std::this_thread::sleep_for(300ms);
        device.stop();
        std::this_thread::sleep_for(1100ms);
        stopped.push_back(wakeupsPerSecond("self"));
    }

    // The calls, each after a pause drawn at random, so that they fall anywhere in the output's
    // buffer period.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> wait(50, 400);
    std::vector<double> play, pause, resume, stop, playAfterIdle;
    for (int i = 0; i < windows * 4; ++i) {
        play.push_back(msOf([&] { device.play(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
        pause.push_back(msOf([&] { device.pause(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
        resume.push_back(msOf([&] { device.resume(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
        stop.push_back(msOf([&] { device.stop(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
    }
    for (int i = 0; i < windows; ++i) {
        std::this_thread::sleep_for(1200ms);  // the output let go meanwhile
        playAfterIdle.push_back(msOf([&] { device.play(); }));
        std::this_thread::sleep_for(200ms);
        device.stop();
    }
    const auto longest = [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end());
    };

    std::printf("%-44s %11s %9s %6s %8s\n", "what", "ours", "floor", "ratio", "target");
    row("wakeups a second while playing", median(playing), floor, 50, "");
    row("wakeups a second, paused for a second", median(paused), 0, 1, "");
    row("wakeups a second, stopped for a second", median(stopped), 0, 1, "");
    row("Play, the longest", longest(play), 0, 50, "ms");
    row("Play after a second stopped, the longest", longest(playAfterIdle), 0, 50, "ms");
    row("Pause, the longest", longest(pause), 0, 50, "ms");
    row("resume, the longest", longest(resume), 0, 50, "ms");
    row("Stop, the longest", longest(stop), 0, 50, "ms");
    std::printf(
        "(44.1 kHz stereo through a private PulseAudio server's null sink; medians of %d "
        "windows of 2 s, context switches of every thread counted by the system; the floor is "
        "the better of aplay -D pulse (%.1f) and paplay (%.1f) playing the same file; the "
        "calls' longest of %d each)\n",
        windows, aplay, paplay, windows * 4);
    std::printf("while playing, by thread:");
    for (const auto& [name, rate] : byThread)
        if (rate / windows >= 0.5) std::printf("  %s %.1f", name.c_str(), rate / windows);
    std::printf("\n");
}
