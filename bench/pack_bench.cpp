// How close the pack and audio steps come to what the system and the libraries must do anyway:
// each of ours beside a baseline measured in the same run, the figure being the ratio of their
// medians. Each copy of an entry stands beside two floors (copy_floors.h): the kernel's copy and
// a copy through one reused 1 MiB block, from 1 KiB to 256 MiB, and its ratio is against the
// better of them; a 1 GiB entry that is a hole beside a copy that skips holes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/copy_floors.h"
#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "pack/pack_format.h"
#include "platform/media/sound_device.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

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

// Each byte's UTF-8 text, made once: up to three bytes and their count.
struct Utf8Table {
    Utf8Table() {
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t c = byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80]
                                                           : static_cast<char16_t>(byte);
            char* at = bytes[byte];
            if (c < 0x80) {
                at[0] = static_cast<char>(c);
                count[byte] = 1;
            } else if (c < 0x800) {
                at[0] = static_cast<char>(0xC0 | (c >> 6));
                at[1] = static_cast<char>(0x80 | (c & 0x3F));
                count[byte] = 2;
            } else {
                at[0] = static_cast<char>(0xE0 | (c >> 12));
                at[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                at[2] = static_cast<char>(0x80 | (c & 0x3F));
                count[byte] = 3;
            }
        }
    }
    char bytes[256][4]{};
    unsigned char count[256]{};
};

// The floor of the command: one read of the directory, each name found and decoded into UTF-8
// text through a table, into one block large enough for any directory.
void openPackBaseline(benchmark::State& state) {
    const std::string path = makePack(1000);
    static const Utf8Table table;
    auto directory = std::make_unique<char[]>(pack_format::kDirectorySize);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (::pread(fd, directory.get(), pack_format::kDirectorySize,
                    pack_format::kDirectoryOffset) != pack_format::kDirectorySize)
            state.SkipWithError("short read");
        ::close(fd);
        auto text = std::make_unique_for_overwrite<char[]>(pack_format::kRecordCount *
                                                           pack_format::kNameSize * 3);
        std::uint32_t starts[pack_format::kRecordCount + 1];
        char* out = text.get();
        for (int i = 0; i < pack_format::kRecordCount; ++i) {
            const char* name = directory.get() + i * pack_format::kRecordSize;
            const void* end = std::memchr(name, 0, pack_format::kNameSize);
            const std::size_t length =
                end ? static_cast<const char*>(end) - name : pack_format::kNameSize;
            starts[i] = static_cast<std::uint32_t>(out - text.get());
            for (std::size_t k = 0; k < length; ++k) {
                const auto byte = static_cast<unsigned char>(name[k]);
                std::memcpy(out, table.bytes[byte], 4);
                out += table.count[byte];
            }
        }
        starts[pack_format::kRecordCount] = static_cast<std::uint32_t>(out - text.get());
        benchmark::DoNotOptimize(text.get());
        benchmark::DoNotOptimize(starts);
    }
}

// Copies with `copy` into one target again and again. range(0) is the entry's size; range(1)
// is 1 for copies into a name where there is no file yet (a first preview, a new save), the
// last copy removed before each, untimed, and 0 for copies over the last copy (every later
// preview).
template <class Copy>
void copyRepeatedly(benchmark::State& state, const Copy& copy) {
    const std::string target = scratch().file("copy");
    const bool fresh = state.range(1) != 0;
    copy(target);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            ::unlink(target.c_str());
            state.ResumeTiming();
        }
        copy(target);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void copyOurs(benchmark::State& state) {
    AudioPack pack;
    pack.open(makePack(static_cast<std::size_t>(state.range(0))));
    copyRepeatedly(state, [&](const std::string& target) { kesh::copyEntry(pack, 0, target); });
}

void copyFloor(benchmark::State& state, bench::copy_floor::Way way) {
    const int in =
        ::open(makePack(static_cast<std::size_t>(state.range(0))).c_str(), O_RDONLY | O_CLOEXEC);
    const std::string folder = scratch().path().string();
    copyRepeatedly(state, [&](const std::string& target) {
        if (!bench::copy_floor::replace(way, in, pack_format::kMinimumPackSize,
                                        static_cast<std::uint64_t>(state.range(0)), folder, target))
            state.SkipWithError("the copy failed");
    });
    ::close(in);
}

void copyKernelFloor(benchmark::State& state) { copyFloor(state, bench::copy_floor::Way::kernel); }
void copyBlockFloor(benchmark::State& state) { copyFloor(state, bench::copy_floor::Way::block); }

// A pack whose one entry, of 1 GiB, is a hole: a sparse file, which holds no blocks there.
std::string makeSparsePack() {
    const std::string path = scratch().file("sparse.wad");
    if (::access(path.c_str(), F_OK) == 0) return path;
    PackBuilder pack;
    pack.record(0, "hole.wav", 1u << 30, pack_format::kMinimumPackSize);
    pack.write(path);
    if (::truncate(path.c_str(), pack_format::kMinimumPackSize + (1 << 30)) != 0) std::abort();
    return path;
}

// The bytes the last sparse copy holds on the disk.
double sparseCopyBlocks = -1;

void copySparseOurs(benchmark::State& state) {
    AudioPack pack;
    pack.open(makeSparsePack());
    copyRepeatedly(state, [&](const std::string& target) { kesh::copyEntry(pack, 0, target); });
    struct stat info {};
    if (::stat(scratch().file("copy").c_str(), &info) == 0)
        sparseCopyBlocks = static_cast<double>(info.st_blocks) * 512;
}

void copySparseFloor(benchmark::State& state) {
    const int in = ::open(makeSparsePack().c_str(), O_RDONLY | O_CLOEXEC);
    const std::string folder = scratch().path().string();
    copyRepeatedly(state, [&](const std::string& target) {
        if (!bench::copy_floor::replace(bench::copy_floor::Way::block, in,
                                        pack_format::kMinimumPackSize, 1u << 30, folder, target))
            state.SkipWithError("the copy failed");
    });
    ::close(in);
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
// 1 KiB to 256 MiB, 4 times apart, over the last copy; three sizes into a new name.
void copySizes(benchmark::internal::Benchmark* benchmark) {
    for (std::int64_t size = 1 << 10; size <= 1 << 28; size *= 4) benchmark->Args({size, 0});
    for (const std::int64_t size : {64 << 10, 1 << 20, 64 << 20}) benchmark->Args({size, 1});
}
BENCHMARK(copyOurs)->Unit(benchmark::kMicrosecond)->Apply(copySizes);
BENCHMARK(copyKernelFloor)->Unit(benchmark::kMicrosecond)->Apply(copySizes);
BENCHMARK(copyBlockFloor)->Unit(benchmark::kMicrosecond)->Apply(copySizes);
BENCHMARK(copySparseOurs)->Unit(benchmark::kMicrosecond)->Args({1 << 30, 1});
BENCHMARK(copySparseFloor)->Unit(benchmark::kMicrosecond)->Args({1 << 30, 1});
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
    // Each copy beside both floors; the ratio and its target are against the better of them.
    std::printf("\n%-34s %12s %12s %12s %7s %7s\n", "what", "ours", "kernel", "1 MiB block",
                "ratio", "target");
    for (const int fresh : {0, 1}) {
        for (std::int64_t size = 1 << 10; size <= 1 << 28; size *= 4) {
            const std::string args = std::to_string(size) + "/" + std::to_string(fresh);
            if (!reporter.medians.count("copyOurs/" + args)) continue;
            const double ours = reporter.medians["copyOurs/" + args];
            const double kernel = reporter.medians["copyKernelFloor/" + args];
            const double block = reporter.medians["copyBlockFloor/" + args];
            const double floor = std::min(kernel, block);
            const double target = size < (1 << 20) ? 1.2 : 1.1;
            const std::string what = "copy " +
                                     (size < (1 << 20) ? std::to_string(size >> 10) + " KiB"
                                                       : std::to_string(size >> 20) + " MiB") +
                                     (fresh ? " into a new file" : " over the last copy");
            std::printf("%-34s %12.1f %12.1f %12.1f %7.2f %7.2f %s\n", what.c_str(), ours, kernel,
                        block, ours / floor, target, ours / floor <= target ? "" : "missed");
        }
    }
    const std::string sparse = std::to_string(1 << 30) + "/1";
    if (reporter.medians.count("copySparseOurs/" + sparse)) {
        const double ours = reporter.medians["copySparseOurs/" + sparse];
        const double floor = reporter.medians["copySparseFloor/" + sparse];
        std::printf("%-34s %12.1f %12s %12.1f %7.2f %7.2f %s\n", "copy a 1 GiB hole, new file",
                    ours, "", floor, ours / floor, 1.2, ours / floor <= 1.2 ? "" : "missed");
        std::printf("%-34s %12.0f %12s %12s %7s %7s\n", "  bytes it holds on the disk",
                    sparseCopyBlocks, "", "", "", "0");
    }
    std::printf(
        "(medians of the repetitions, in microseconds; the ratio is against the better floor, "
        "the hole's against a copy through the block that skips holes)\n");
    benchmark::Shutdown();
    return 0;
}
