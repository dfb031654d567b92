// kesh-pack on a 512 MiB pack beside the fastest known way to do the same work on the same
// bytes, done by hand in a process of its own (this program, run as `tool_bench --floor ...`):
// extract-all beside each entry's bytes copied into a file of its own; replace beside the pack's
// bytes with the new file's in place of its entry, and build --like beside the template's header
// and directory followed by the folder's files, each written into a new file and flushed to the
// disk (kesh-pack flushes what it writes); each copy floor is the better of the kernel's copy and
// one reused 1 MiB block, measured in the same run. diff beside a read of both packs a block at a
// time compared with memcmp. Ours and the floors alternate; the table gives the medians of their
// wall times and the largest resident memory of ours. Usage: tool_bench KESH_PACK [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/copy_floors.h"
#include "pack/pack_format.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

using namespace kesh;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Finished {
    double milliseconds;
    long maxResidentKiB;
};

// Runs `arguments` with its output thrown away; exits the benchmark when it fails.
Finished run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return {took, usage.ru_maxrss};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

constexpr std::uint32_t kMiB = 1 << 20;

// 512 MiB of entries behind the directory, in record order: one of 256 MiB, one of 128, one of
// 64 and sixteen of 4.
std::vector<std::uint32_t> writePack(const std::string& path) {
    std::vector<std::uint32_t> sizes = {256 * kMiB, 128 * kMiB, 64 * kMiB};
    for (int i = 0; i < 16; ++i) sizes.push_back(4 * kMiB);
    PackBuilder pack;
    auto offset = static_cast<std::uint32_t>(pack_format::kMinimumPackSize);
    for (int i = 0; i < pack_format::kRecordCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const std::uint32_t size = index < sizes.size() ? sizes[index] : 0;
        pack.record(i, "entry" + std::to_string(i) + ".wav", size, size ? offset : 0);
        offset += size;
    }
    pack.write(path);
    const int out = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::vector<char> block = patternBytes(kMiB, static_cast<int>(i));
        for (std::uint32_t done = 0; done < sizes[i]; done += kMiB)
            if (::write(out, block.data(), kMiB) != kMiB) std::exit(1);
    }
    ::close(out);
    return sizes;
}

// The floors, run as `tool_bench --floor ...` so that each is a process as ours is.
//
//   --floor copy kernel|block sync|nosync [DIR] OUT=PATH:OFFSET:LENGTH[+PATH:OFFSET:LENGTH...]...
// writes each OUT from its pieces, in a new folder DIR when one is given (an argument without
// '='), flushing each to the disk with `sync`.
//   --floor compare A B
// reads both a block at a time and compares them; exit status 0 when they are the same.
int copyFloor(const std::vector<std::string>& arguments) {
    const auto way = arguments.at(0) == "kernel" ? bench::copy_floor::Way::kernel
                                                 : bench::copy_floor::Way::block;
    const bool sync = arguments.at(1) == "sync";
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            if (::mkdir(argument.c_str(), 0777) != 0) return 1;
            continue;
        }
        const int out = ::open(argument.substr(0, equals).c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0) return 1;
        off_t at = 0;
        std::size_t from = equals + 1;
        while (from < argument.size()) {
            std::size_t end = argument.find('+', from);
            if (end == std::string::npos) end = argument.size();
            const std::string piece = argument.substr(from, end - from);
            const std::size_t second = piece.rfind(':');
            const std::size_t first = piece.rfind(':', second - 1);
            const std::uint64_t offset = std::stoull(piece.substr(first + 1, second - first - 1));
            const std::uint64_t length = std::stoull(piece.substr(second + 1));
            const int in = ::open(piece.substr(0, first).c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0 || !bench::copy_floor::fillData(way, in, offset, length, out, at)) return 1;
            ::close(in);
            at += static_cast<off_t>(length);
            from = end + 1;
        }
        if ((sync && ::fsync(out) != 0) || ::close(out) != 0) return 1;
    }
    return 0;
}

int compareFloor(const std::string& a, const std::string& b) {
    constexpr std::size_t kBlock = 1 << 20;
    const int first = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int second = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    const auto blocks = std::make_unique_for_overwrite<char[]>(2 * kBlock);
    for (off_t at = 0;; at += static_cast<off_t>(kBlock)) {
        const ssize_t got = ::pread(first, blocks.get(), kBlock, at);
        const ssize_t other = ::pread(second, blocks.get() + kBlock, kBlock, at);
        if (got != other || got < 0) return 1;
        if (got == 0) return 0;
        if (std::memcmp(blocks.get(), blocks.get() + kBlock, static_cast<std::size_t>(got)) != 0)
            return 1;
    }
}

std::string piece(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    return path + ":" + std::to_string(offset) + ":" + std::to_string(length);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--floor") {
        const std::vector<std::string> arguments(argv + 3, argv + argc);
        if (std::string(argv[2]) == "compare" && arguments.size() == 2)
            return compareFloor(arguments[0], arguments[1]);
        return std::string(argv[2]) == "copy" ? copyFloor(arguments) : 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: tool_bench KESH_PACK [RUNS]\n");
        return 2;
    }
    const std::string self = argv[0];
    const std::string keshPack = argv[1];
    const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 5;
    TempFolder scratch;
    const std::string pack = scratch.file("pack.wad");
    const std::string same = scratch.file("same.wad");
    const std::string folder = scratch.file("sounds");
    const std::string input = scratch.file("new.wav");
    const std::string out = scratch.file("out");
    const std::vector<std::uint32_t> sizes = writePack(pack);
    std::filesystem::copy_file(pack, same);
    run({keshPack, "extract-all", pack, "-o", folder});
    std::filesystem::copy_file(folder + "/entry2.wav", input);

    // Where each entry lies, and the floors' pieces of each command.
    std::vector<std::uint64_t> offsets;
    std::uint64_t end = pack_format::kMinimumPackSize;
    for (const std::uint32_t size : sizes) {
        offsets.push_back(end);
        end += size;
    }
    std::vector<std::string> extractAll = {out};
    std::string built = out + "=" + piece(pack, 0, pack_format::kMinimumPackSize);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "/entry" + std::to_string(i) + ".wav";
        extractAll.push_back(out + name + "=" + piece(pack, offsets[i], sizes[i]));
        built += "+" + piece(folder + name, 0, sizes[i]);
    }
    const std::string replaced = out + "=" + piece(pack, 0, offsets[2]) + "+" +
                                 piece(input, 0, sizes[2]) + "+" +
                                 piece(pack, offsets[3], end - offsets[3]);
    const auto floor = [&](const char* way, const char* sync, std::vector<std::string> outputs) {
        std::vector<std::string> command = {self, "--floor", "copy", way, sync};
        command.insert(command.end(), outputs.begin(), outputs.end());
        return command;
    };

    struct Row {
        const char* what;
        std::vector<std::string> ours;
        // The floors: the better of their medians counts.
        std::vector<std::vector<std::string>> floors;
    };
    const std::vector<Row> rows = {
        {"extract-all, 512 MiB",
         {keshPack, "extract-all", pack, "-o", out},
         {floor("kernel", "nosync", extractAll), floor("block", "nosync", extractAll)}},
        {"replace 64 MiB, 512 MiB pack",
         {keshPack, "replace", pack, "2=" + input, "-o", out},
         {floor("kernel", "sync", {replaced}), floor("block", "sync", {replaced})}},
        {"build --like, 512 MiB",
         {keshPack, "build", folder, "-o", out, "--like", pack},
         {floor("kernel", "sync", {built}), floor("block", "sync", {built})}},
        {"diff of two equal 512 MiB packs",
         {keshPack, "diff", pack, same},
         {{self, "--floor", "compare", pack, same}}},
    };
    std::printf("%-34s %10s %10s %7s %7s %10s %8s\n", "what", "ours", "floor", "ratio", "target",
                "memory", "target");
    for (const Row& row : rows) {
        std::vector<double> ours;
        std::vector<std::vector<double>> floors(row.floors.size());
        long memory = 0;
        for (int i = 0; i < runs; ++i) {
            std::filesystem::remove_all(out);
            const Finished mine = run(row.ours);
            ours.push_back(mine.milliseconds);
            memory = std::max(memory, mine.maxResidentKiB);
            for (std::size_t f = 0; f < row.floors.size(); ++f) {
                std::filesystem::remove_all(out);
                floors[f].push_back(run(row.floors[f]).milliseconds);
            }
        }
        double best = median(floors[0]);
        for (const std::vector<double>& times : floors) best = std::min(best, median(times));
        const double ratio = median(ours) / best;
        const double mebibytes = memory / 1024.0;
        std::printf("%-34s %8.0fms %8.0fms %7.2f %7.2f %8.1fMiB %8s %s\n", row.what, median(ours),
                    best, ratio, 1.1, mebibytes, "16MiB",
                    ratio <= 1.1 && mebibytes <= 16 ? "" : "missed");
    }
    std::filesystem::remove_all(out);
    std::printf(
        "(medians of %d runs each, alternating; the floor is the better of the kernel's copy and "
        "a 1 MiB block; memory: the largest resident set of ours)\n",
        runs);
    return 0;
}
