// kesh-pack on a 512 MiB pack beside the plain tools doing the same amount of work on the same
// bytes: extract-all beside cp of the folder it writes, replace beside cp and cat of the pack and
// the new file with a sync of the result (kesh-pack flushes what it writes), build --like beside
// cat of the folder's files with a sync, diff beside cmp. Each command runs as a process of its
// own, ours and the tool's alternating; the table gives the medians of their wall times and the
// largest resident memory of ours. Usage: tool_bench KESH_PACK [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
void writePack(const std::string& path) {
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
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tool_bench KESH_PACK [RUNS]\n");
        return 2;
    }
    const std::string keshPack = argv[1];
    const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 5;
    TempFolder scratch;
    const std::string pack = scratch.file("pack.wad");
    const std::string same = scratch.file("same.wad");
    const std::string folder = scratch.file("sounds");
    const std::string input = scratch.file("new.wav");
    const std::string out = scratch.file("out");
    writePack(pack);
    std::filesystem::copy_file(pack, same);
    run({keshPack, "extract-all", pack, "-o", folder});
    std::filesystem::copy_file(folder + "/entry2.wav", input);
    // cat takes the folder's files in the order the shell lists them; that of the records is
    // the same amount of work.
    const std::string catFolder = "cat \"$0\"/* > \"$1\" && sync \"$1\"";

    struct Row {
        const char* what;
        std::vector<std::string> ours;
        std::vector<std::string> tool;
    };
    const std::vector<Row> rows = {
        {"extract-all, 512 MiB",
         {keshPack, "extract-all", pack, "-o", out},
         {"cp", "-r", folder, out}},
        {"replace 64 MiB, 512 MiB pack",
         {keshPack, "replace", pack, "2=" + input, "-o", out},
         {"sh", "-c", "cp \"$0\" \"$2\" && cat \"$1\" >> \"$2\" && sync \"$2\"", pack, input, out}},
        {"build --like, 512 MiB",
         {keshPack, "build", folder, "-o", out, "--like", pack},
         {"sh", "-c", catFolder, folder, out}},
        {"diff of two equal 512 MiB packs", {keshPack, "diff", pack, same}, {"cmp", pack, same}},
    };
    std::printf("%-34s %10s %10s %7s %7s %10s %8s\n", "what", "ours", "tools", "ratio", "target",
                "memory", "target");
    for (const Row& row : rows) {
        std::vector<double> ours, tool;
        long memory = 0;
        for (int i = 0; i < runs; ++i) {
            std::filesystem::remove_all(out);
            const Finished mine = run(row.ours);
            ours.push_back(mine.milliseconds);
            memory = std::max(memory, mine.maxResidentKiB);
            std::filesystem::remove_all(out);
            tool.push_back(run(row.tool).milliseconds);
        }
        const double ratio = median(ours) / median(tool);
        const double mebibytes = memory / 1024.0;
        std::printf("%-34s %8.0fms %8.0fms %7.2f %7.2f %8.1fMiB %8s %s\n", row.what, median(ours),
                    median(tool), ratio, 1.1, mebibytes, "16MiB",
                    ratio <= 1.1 && mebibytes <= 16 ? "" : "missed");
    }
    std::filesystem::remove_all(out);
    std::printf(
        "(medians of %d runs each, alternating; memory: the largest resident set of ours)\n", runs);
    return 0;
}
