// How close the pack and audio steps come to what the system and the libraries must do anyway:
// each of ours beside a baseline measured in the same run, the figure being the ratio of their
// medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// Windows-1252's 0x80 to 0x9F; its other bytes are their own code points.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The work the command needs: the directory read, each name found and decoded into UTF-8 text.
void openPackBaseline(benchmark::State& state) {
    const std::string path = makePack(1000);
    auto directory = std::make_unique<char[]>(pack_format::kDirectorySize);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (::pread(fd, directory.get(), pack_format::kDirectorySize,
                    pack_format::kDirectoryOffset) != pack_format::kDirectorySize)
            state.SkipWithError("short read");
        std::string text;
        std::uint32_t starts[pack_format::kRecordCount + 1];
        for (int i = 0; i < pack_format::kRecordCount; ++i) {
            const char* name = directory.get() + i * pack_format::kRecordSize;
            const void* end = std::memchr(name, 0, pack_format::kNameSize);
            const std::size_t length =
                end ? static_cast<const char*>(end) - name : pack_format::kNameSize;
            starts[i] = static_cast<std::uint32_t>(text.size());
            for (std::size_t k = 0; k < length; ++k) {
                const auto byte = static_cast<unsigned char>(name[k]);
                const char16_t c = byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
                if (c < 0x80) {
                    text += static_cast<char>(c);
                } else if (c < 0x800) {
                    text += static_cast<char>(0xC0 | (c >> 6));
                    text += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    text += static_cast<char>(0xE0 | (c >> 12));
                    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    text += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
        }
        starts[pack_format::kRecordCount] = static_cast<std::uint32_t>(text.size());
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(starts);
        ::close(fd);
    }
}

// Every preview after the first writes over the tempo.wav the one before left.
void copyEntry(benchmark::State& state) {
    const std::string path = makePack(static_cast<std::size_t>(state.range(0)));
    const std::string target = scratch().file("copy");
    AudioPack pack;
    pack.open(path);
    writeFile(target, readEntry(pack, 0));
    for (auto _ : state) writeFile(target, readEntry(pack, 0));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The floor of replacing a file without ever leaving it half written: the same block read
// once, written into a new file beside the target, renamed over it.
void copyEntryBaseline(benchmark::State& state) {
    const std::string path = makePack(static_cast<std::size_t>(state.range(0)));
    const std::string target = scratch().file("copy");
    const std::string fresh = target + ".new";
    const auto size = static_cast<std::size_t>(state.range(0));
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    writeWholeFile(target, {});
    for (auto _ : state) {
        auto buffer = std::make_unique_for_overwrite<char[]>(size);
        if (::pread(in, buffer.get(), size, pack_format::kMinimumPackSize) !=
            static_cast<ssize_t>(size))
            state.SkipWithError("short read");
        const int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (::write(out, buffer.get(), size) != static_cast<ssize_t>(size))
            state.SkipWithError("short write");
        ::close(out);
        if (::rename(fresh.c_str(), target.c_str()) != 0) state.SkipWithError("rename");
    }
    ::close(in);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A copy into a name where there is no file yet, as a first preview or a new save.
void copyEntryFresh(benchmark::State& state) {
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

void copyEntryFreshBaseline(benchmark::State& state) {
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
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (::write(out, buffer.get(), size) != static_cast<ssize_t>(size))
            state.SkipWithError("short write");
        ::close(out);
    }
    ::close(in);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// range(0): the sound's length in seconds, 44.1 kHz stereo.
std::string soundOf(std::int64_t seconds) {
    const std::string path = scratch().file("sound" + std::to_string(seconds) + ".wav");
    if (::access(path.c_str(), F_OK) != 0)
        writeWavFile(path,
                     {.sampleRate = 44100, .channels = 2, .seconds = static_cast<double>(seconds)});
    return path;
}

// As a re-preview loads its sound: the previous one closed, the new one opened.
void loadSound(benchmark::State& state) {
    const std::string path = soundOf(state.range(0));
    SoundDevice device([](unsigned) {});
    device.open(path);
    for (auto _ : state) device.open(path);
}

// What any player must do: close the previous file, open the new one, read its header and
// decode enough to start on (4096 frames, the block ours starts on at this rate).
void loadSoundBaseline(benchmark::State& state) {
    const std::string path = soundOf(state.range(0));
    std::vector<float> block(4096 * 2);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    for (auto _ : state) {
        sf_close(file);
        file = sf_open(path.c_str(), SFM_READ, &info);
        benchmark::DoNotOptimize(sf_readf_float(file, block.data(), 4096));
    }
    sf_close(file);
}

BENCHMARK(openPack)->Unit(benchmark::kMicrosecond);
BENCHMARK(openPackBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyEntry)->Unit(benchmark::kMicrosecond)->Arg(64 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(copyEntryBaseline)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(64 << 20);
BENCHMARK(copyEntryFresh)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(64 << 20);
BENCHMARK(copyEntryFreshBaseline)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(64 << 20);
BENCHMARK(loadSound)->Unit(benchmark::kMicrosecond)->Arg(3)->Arg(600);
BENCHMARK(loadSoundBaseline)->Unit(benchmark::kMicrosecond)->Arg(3)->Arg(600);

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
        {"open a pack, 123 names as text", "openPack", "openPackBaseline", 1.5},
        {"copy 64 KiB over the last copy", "copyEntry/65536", "copyEntryBaseline/65536", 1.1},
        {"copy 1 MiB over the last copy", "copyEntry/1048576", "copyEntryBaseline/1048576", 1.1},
        {"copy 64 MiB over the last copy", "copyEntry/67108864", "copyEntryBaseline/67108864", 1.1},
        {"copy 64 KiB into a new file", "copyEntryFresh/65536", "copyEntryFreshBaseline/65536",
         1.1},
        {"copy 1 MiB into a new file", "copyEntryFresh/1048576", "copyEntryFreshBaseline/1048576",
         1.1},
        {"copy 64 MiB into a new file", "copyEntryFresh/67108864",
         "copyEntryFreshBaseline/67108864", 1.1},
        {"load a 3 s WAV, closing the last", "loadSound/3", "loadSoundBaseline/3", 1.3},
        {"load a 10-minute WAV, closing the last", "loadSound/600", "loadSoundBaseline/600", 1.3},
    };
    std::printf("\n%-40s %12s %12s %7s %7s\n", "what", "ours", "baseline", "ratio", "target");
    for (const Row& row : rows) {
        if (!reporter.medians.count(row.ours) || !reporter.medians.count(row.baseline)) continue;
        const double ours = reporter.medians[row.ours];
        const double baseline = reporter.medians[row.baseline];
        std::printf("%-40s %12.1f %12.1f %7.2f %7.2f %s\n", row.what, ours, baseline,
                    ours / baseline, row.target, ours / baseline <= row.target ? "" : "missed");
    }
    std::printf("(medians of the repetitions, in microseconds)\n");
    benchmark::Shutdown();
    return 0;
}
