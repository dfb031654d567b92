// The preview as a user feels it: "Estrai" pressed on the program's own window until the player
// is ready, beside what the preview cannot do without (the better of the kernel's copy and a
// block copy of the same bytes over the last copy, and the open of the copied sound), for a 3 s and
// a 10-minute sound; the first preview of a session beside later ones; the memory the long sound
// holds once loaded and at the next preview's peak; what closing a playing sound costs; and how
// long Play takes to reach the first sample, beside an SDL output of the same buffer started by
// hand. Runs offscreen on SDL's dummy output. Usage: preview_bench [RUNS]
//
// The output takes a buffer every 11.6 ms whether it plays or not, and Play is heard from the
// first buffer it takes after the press: a press waits for anything from nothing to a whole
// period, by where in the period it falls. Both the player and the plain output are pressed
// after the same pauses, drawn at random over more than a period, so that both medians are of
// presses spread evenly over the period; with pauses of one fixed length both would always fall
// at one place in it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <sndfile.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/copy_floors.h"
#include "pack/audio_pack.h"
#include "pack/pack_format.h"
#include "pack/pack_session.h"
#include "platform/forms/application.h"
#include "platform/media/sdl_library.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"
#include "ui/form1.h"
#include "ui/preload_after_first_paint.h"

using namespace kesh;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return 0;
}

long residentKiB() { return statusKiB("VmRSS"); }

// The peak of resident memory starts again from what is resident now.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

long peakKiB() { return statusKiB("VmHWM"); }

const ToneWav kShort{.sampleRate = 44100, .channels = 2, .seconds = 3.0};
const ToneWav kLong{.sampleRate = 44100, .channels = 2, .seconds = 600.0};

// A pack whose record 0 is the 3 s sound and record 1 the 10-minute one, written without ever
// holding the long one in memory.
void writePack(const TempFolder& scratch, const std::string& path, std::uint32_t lengths[2]) {
    const std::string shortWav = scratch.file("short.wav");
    const std::string longWav = scratch.file("long.wav");
    writeWavFile(shortWav, kShort);
    writeWavFile(longWav, kLong);
    lengths[0] = static_cast<std::uint32_t>(std::filesystem::file_size(shortWav));
    lengths[1] = static_cast<std::uint32_t>(std::filesystem::file_size(longWav));
    PackBuilder pack;
    const auto start = static_cast<std::uint32_t>(pack_format::kMinimumPackSize);
    pack.record(0, "short.wav", lengths[0], start);
    pack.record(1, "long.wav", lengths[1], start + lengths[0]);
    for (int i = 2; i < pack_format::kRecordCount; ++i)
        pack.record(i, "entry" + std::to_string(i), 0, 0);
    pack.write(path);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (const std::string& wav : {shortWav, longWav}) {
        std::ifstream in(wav, std::ios::binary);
        out << in.rdbuf();
        std::filesystem::remove(wav);
    }
}

// What a preview cannot do without: a copy of the entry into an unnamed file named over the last
// copy (copy_floors.h), by the kernel or through a block, and the open of the copy with its first
// 4096 frames decoded, which any player does before it can play.
void copyAndOpen(bench::copy_floor::Way way, int pack, std::uint32_t offset, std::uint32_t length,
                 const std::string& folder, const std::string& target) {
    if (!bench::copy_floor::replace(way, pack, offset, length, folder, target)) {
        std::perror("the copy failed");
        std::abort();
    }
    SF_INFO info{};
    SNDFILE* sound = sf_open(target.c_str(), SFM_READ, &info);
    if (!sound) {
        std::fprintf(stderr, "the copy cannot be opened: %s\n", sf_strerror(nullptr));
        std::abort();
    }
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    if (sf_readf_float(sound, block.data(), 4096) <= 0) std::abort();
    sf_close(sound);
}

// An SDL output of 512 frames of 44.1 kHz stereo, opened by hand; start() plays and returns how
// long until its first callback. SDL's dummy driver opens one output at a time, so this one
// runs in a process of its own (plainFirstSample).
class PlainOutput {
public:
    PlainOutput() {
        const SdlLibrary& sdl = sdlLibrary();
        if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "no audio: %s\n", sdl.SDL_GetError());
            std::abort();
        }
        SDL_AudioSpec wanted{};
        wanted.freq = 44100;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 2;
        wanted.samples = 512;
        wanted.callback = [](void* self, Uint8* stream, int bytes) {
            std::memset(stream, 0, static_cast<std::size_t>(bytes));
            static_cast<PlainOutput*>(self)->called_ = true;
        };
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        device_ = sdl.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) {
            std::fprintf(stderr, "no output: %s\n", sdl.SDL_GetError());
            std::abort();
        }
    }
    ~PlainOutput() {
        sdlLibrary().SDL_CloseAudioDevice(device_);
        sdlLibrary().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    double start() {
        called_ = false;
        const auto pressed = Clock::now();
        sdlLibrary().SDL_PauseAudioDevice(device_, 0);
        while (!called_ && millisecondsSince(pressed) < 1000) std::this_thread::yield();
        const double took = millisecondsSince(pressed);
        sdlLibrary().SDL_PauseAudioDevice(device_, 1);
        return took;
    }

private:
    SDL_AudioDeviceID device_ = 0;
    std::atomic<bool> called_ = false;
};

// The pauses before the presses of Play, from 2 ms to 2 ms and a period, the same for
// the player and the plain output. A median of presses at random places in the period varies by
// about a period over twice the square root of their count: 0.3 ms here.
constexpr int kFirstSamplePresses = 401;
std::vector<std::chrono::microseconds> pausesBeforePlay() {
    std::mt19937 draw(2026);
    std::uniform_int_distribution<int> extra(0, 11609);
    std::vector<std::chrono::microseconds> pauses;
    for (int i = 0; i < kFirstSamplePresses; ++i)
        pauses.push_back(std::chrono::microseconds(2000 + extra(draw)));
    return pauses;
}

struct Row {
    std::string what;
    double ours;
    double baseline;  // 0: the target is an amount of its own
    double ratio;     // ours <= ratio * baseline + plus
    double plus;
    const char* unit;
};

void print(const Row& row) {
    const bool met = row.ours <= row.ratio * row.baseline + row.plus;
    char target[32];
    if (row.baseline == 0)
        std::snprintf(target, sizeof target, "%.1f%s", row.plus, row.unit);
    else if (row.plus == 0)
        std::snprintf(target, sizeof target, "%.2f", row.ratio);
    else
        std::snprintf(target, sizeof target, "%.2f+%.0f%s", row.ratio, row.plus, row.unit);
    char baseline[32] = "";
    char ratio[16] = "";
    if (row.baseline != 0) {
        std::snprintf(baseline, sizeof baseline, "%.1f%s", row.baseline, row.unit);
        std::snprintf(ratio, sizeof ratio, "%.2f", row.ours / row.baseline);
    }
    char ours[32];
    std::snprintf(ours, sizeof ours, "%.1f%s", row.ours, row.unit);
    std::printf("%-42s %12s %12s %7s %10s %s\n", row.what.c_str(), ours, baseline, ratio, target,
                met ? "" : "missed");
}

// The median of the starts of a plain output, after pausesBeforePlay(), measured in a child
// process before the window's player opens its own; 0 when it cannot be had.
double plainFirstSample() {
    int result[2];
    if (::pipe(result) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        std::vector<double> starts;
        {
            PlainOutput plain;
            for (const auto pause : pausesBeforePlay()) {
                std::this_thread::sleep_for(pause);
                starts.push_back(plain.start());
            }
        }
        const double took = median(starts);
        const ssize_t ignored = ::write(result[1], &took, sizeof took);
        (void)ignored;
        ::_exit(0);
    }
    ::close(result[1]);
    double took = 0;
    if (::read(result[0], &took, sizeof took) != sizeof took) took = 0;
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::max(8, std::atoi(argv[1])) : 9;

    const double plainStart = plainFirstSample();
    TempFolder scratch;
    const std::string packPath = scratch.file("preview.wad");
    std::uint32_t lengths[2];
    writePack(scratch, packPath, lengths);
    const std::uint32_t offsets[2] = {
        static_cast<std::uint32_t>(pack_format::kMinimumPackSize),
        static_cast<std::uint32_t>(pack_format::kMinimumPackSize) + lengths[0]};
    std::filesystem::create_directory(scratch.path() / "program");
    const std::string program = scratch.withSeparator() + "program/";

    TApplication application(argc, argv);
    PackSession session;
    TForm1 form(session);
    session.setProgramFolder(program);
    // As the program starts: the sound libraries load once the window has painted, and a user
    // takes longer than this to choose a line.
    preloadSoundLibrariesAfterFirstPaint(application);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    QTest::qWait(500);
    const PackNames names = session.open(packPath);
    for (std::size_t i = 0; i < names.size(); ++i)
        form.ListBox1->addItem(
            QString::fromUtf8(names[i].data(), static_cast<qsizetype>(names[i].size())));
    TMediaPlayer& player = *form.MediaPlayer1;

    // Presses "Estrai" on `line` and returns how long the window was busy with it.
    auto preview = [&](int line) {
        form.ListBox1->setCurrentRow(line);
        const auto start = Clock::now();
        form.Button1->click();
        const double took = millisecondsSince(start);
        if (form.windowTitle() != QStringLiteral("Done.")) {
            std::fprintf(stderr, "the preview failed\n");
            std::exit(1);
        }
        return took;
    };
    const int packFile = ::open(packPath.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string copyTarget = program + "copy.wav";
    auto copy = [&](int line, bench::copy_floor::Way way) {
        const auto start = Clock::now();
        copyAndOpen(way, packFile, offsets[line], lengths[line], program, copyTarget);
        return millisecondsSince(start);
    };
    // The floor: the better of the two ways, each measured as often as ours.
    using Way = bench::copy_floor::Way;
    std::vector<Row> rows;

    // Memory first, in a process that has done nothing else yet but load its libraries.
    const long beforeAny = residentKiB();
    resetPeak();
    const double firstPreview = preview(0);
    preview(1);
    const long loaded = residentKiB();
    preview(1);
    const long peak = peakKiB();
    const double entryKiB = lengths[1] / 1024.0;
    rows.push_back({"resident with the 10-minute sound loaded", loaded / 1024.0, beforeAny / 1024.0,
                    1.0, 8, "MiB"});
    rows.push_back(
        {"  peak during its previews", peak / 1024.0, beforeAny / 1024.0, 1.0, 8, "MiB"});

    // Then the times, ours and the baseline alternating, each preview over the last tempo.wav
    // and each copy over the last copy.
    copy(1, Way::kernel);
    double laterShort = 0;
    for (const int line : {1, 0}) {
        std::vector<double> ours, kernel, block;
        // The short sound's copy takes a millisecond, and the disk's own work comes and goes
        // around that: more runs for it.
        for (int i = 0; i < (line == 0 ? runs * 4 : runs); ++i) {
            ours.push_back(preview(line));
            kernel.push_back(copy(line, Way::kernel));
            block.push_back(copy(line, Way::block));
        }
        rows.push_back(
            {line == 1 ? "Estrai to ready, 10-minute sound" : "Estrai to ready, 3 s sound",
             median(ours), std::min(median(kernel), median(block)), 1.1, 0, "ms"});
        if (line == 0) laterShort = median(ours);
    }
    rows.push_back(
        {"  the first preview of the session, 3 s", firstPreview, laterShort, 1.2, 0, "ms"});
    {
        std::vector<double> ours, floor, blockFloor, closing, firstSample;
        // Time to the first sample: Play until the output has taken sound from the player, which
        // moves the position; Stop keeps it for the next press.
        preview(0);
        for (const auto pause : pausesBeforePlay()) {
            std::this_thread::sleep_for(pause);
            const qint64 before = player.position();
            const auto pressed = Clock::now();
            player.press(PlayerButton::Play);
            while (player.position() == before && millisecondsSince(pressed) < 1000)
                QCoreApplication::processEvents();
            firstSample.push_back(millisecondsSince(pressed));
            player.press(PlayerButton::Stop);
        }
        for (int i = 0; i < runs * 3; ++i) {
            preview(0);
            player.press(PlayerButton::Play);
            QTest::qWait(20);
            // A re-preview while it plays, and the close alone it begins with.
            ours.push_back(preview(0));
            floor.push_back(copy(0, Way::kernel));
            blockFloor.push_back(copy(0, Way::block));
            player.press(PlayerButton::Play);
            QTest::qWait(20);
            const auto start = Clock::now();
            player.closeSound();
            closing.push_back(millisecondsSince(start));
        }
        rows.push_back({"re-preview of a 3 s sound while it plays", median(ours),
                        std::min(median(floor), median(blockFloor)), 1.2, 5, "ms"});
        rows.push_back({"close a playing sound", median(closing), 0, 0, 5, "ms"});
        rows.push_back({"Play to the first sample (512-frame buffers)", median(firstSample),
                        plainStart, 1.2, 0, "ms"});
    }
    ::close(packFile);

    std::printf("%-42s %12s %12s %7s %10s\n", "what", "ours", "baseline", "ratio", "target");
    for (const Row& row : rows) print(row);
    std::printf(
        "(medians of %d runs, 3 s sound 4 times as many, %d presses of Play; memory against the "
        "process before its first preview; the 10-minute entry is %.1f MiB)\n",
        runs, kFirstSamplePresses, entryKiB / 1024.0);
    return 0;
}
