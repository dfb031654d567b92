// How close the pack and audio steps come to what the system and the libraries must do anyway:
// each of ours beside a baseline measured in the same run, the figure being the ratio of their
// medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "audio_pack.h"
#include "entry_copy.h"
#include "pack_builder.h"
#include "pack_format.h"
#include "sound_device.h"
#include "temp_folder.h"
#include "wav_maker.h"

namespace {

TempFolder& scratch() {
    static TempFolder folder;
    return folder;
}

// A pack with 123 named records, each entry `entrySize` bytes.
std::string makePack(std::size_t entrySize) {
    const std::string path = scratch().file("pack" + std::to_string(entrySize) + ".wad");
    if (::access(path.c_str(), F_OK) == 0) return path;
    PackBuilder pack;
    pack.entry(0, "entry0.wav", patternBytes(entrySize, 1));
    for (int i = 1; i < pack_format::kRecordCount; ++i)
        pack.record(i, "sound_number_" + std::to_string(i) + ".wav", 0, 0);
    pack.write(path);
    return path;
}

void openPack(benchmark::State& state) {
    const std::string path = makePack(1000);
    AudioPack pack;
    for (auto _ : state) benchmark::DoNotOptimize(pack.open(path));
}

void openPackBaseline(benchmark::State& state) {
    const std::string path = makePack(1000);
    auto directory = std::make_unique<char[]>(pack_format::kDirectorySize);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (::pread(fd, directory.get(), pack_format::kDirectorySize,
                    pack_format::kDirectoryOffset) != pack_format::kDirectorySize)
            state.SkipWithError("short read");
        for (int i = 0; i < pack_format::kRecordCount; ++i)
            benchmark::DoNotOptimize(
                std::memchr(directory.get() + i * pack_format::kRecordSize, 0, 260));
        ::close(fd);
    }
}

void copyEntry(benchmark::State& state) {
    const std::string path = makePack(static_cast<std::size_t>(state.range(0)));
    const std::string target = scratch().file("copy");
    AudioPack pack;
    pack.open(path);
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(target.c_str());
        state.ResumeTiming();
        writeFile(target, readEntry(pack, 0));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void copyEntryBaseline(benchmark::State& state) {
    const std::string path = makePack(static_cast<std::size_t>(state.range(0)));
    const std::string target = scratch().file("copy");
    const auto size = static_cast<std::size_t>(state.range(0));
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(target.c_str());
        state.ResumeTiming();
        // The same block per copy as ours: obtained, filled by one read, written by one write.
        auto buffer = std::make_unique_for_overwrite<char[]>(size);
        if (::pread(in, buffer.get(), size, pack_format::kMinimumPackSize) !=
            static_cast<ssize_t>(size))
            state.SkipWithError("short read");
        const int out = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (::write(out, buffer.get(), size) != static_cast<ssize_t>(size))
            state.SkipWithError("short write");
        ::close(out);
    }
    ::close(in);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

std::string threeSecondSound() {
    const std::string path = scratch().file("three.wav");
    if (::access(path.c_str(), F_OK) != 0)
        writeWholeFile(path, makeWav({.sampleRate = 44100, .channels = 2, .seconds = 3.0}));
    return path;
}

void loadSound(benchmark::State& state) {
    const std::string path = threeSecondSound();
    SoundDevice device([](unsigned) {});
    for (auto _ : state) {
        device.open(path);
        state.PauseTiming();
        device.close();
        state.ResumeTiming();
    }
}

void loadSoundBaseline(benchmark::State& state) {
    const std::string path = threeSecondSound();
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        benchmark::DoNotOptimize(sf_readf_float(file, samples.data(), info.frames));
        sf_close(file);
    }
}

BENCHMARK(openPack)->Unit(benchmark::kMicrosecond);
BENCHMARK(openPackBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyEntry)->Unit(benchmark::kMicrosecond)->Arg(64 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(copyEntryBaseline)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(64 << 20);
BENCHMARK(loadSound)->Unit(benchmark::kMicrosecond);
BENCHMARK(loadSoundBaseline)->Unit(benchmark::kMicrosecond);

// Keeps the median of each benchmark's repetitions, to set ours beside its baseline.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
            medians[key] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    struct Row {
        const char* what;
        const char* ours;
        const char* baseline;
        double target;
    };
    const Row rows[] = {
        {"open a pack, 123 names", "openPack", "openPackBaseline", 1.5},
        {"copy an entry of 64 KiB", "copyEntry/65536", "copyEntryBaseline/65536", 1.1},
        {"copy an entry of 1 MiB", "copyEntry/1048576", "copyEntryBaseline/1048576", 1.1},
        {"copy an entry of 64 MiB", "copyEntry/67108864", "copyEntryBaseline/67108864", 1.1},
        {"load a 3 s WAV into the player", "loadSound", "loadSoundBaseline", 1.3},
    };
    std::printf("\n%-34s %12s %12s %7s %7s\n", "what", "ours", "baseline", "ratio", "target");
    for (const Row& row : rows) {
        if (!reporter.medians.count(row.ours) || !reporter.medians.count(row.baseline)) continue;
        const double ours = reporter.medians[row.ours];
        const double baseline = reporter.medians[row.baseline];
        std::printf("%-34s %12.1f %12.1f %7.2f %7.2f %s\n", row.what, ours, baseline,
                    ours / baseline, row.target, ours / baseline <= row.target ? "" : "missed");
    }
    std::printf("(medians of the repetitions, in microseconds)\n");
    benchmark::Shutdown();
    return 0;
}
