// Start-up of the program beside a plain Qt window with the same widgets, menu and font, and a
// bare window for reference: time from starting the process until its window's first paint has
// been flushed, and the resident memory it peaked at by then. All run alternately in one
// session, and the medians are compared.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Zero milliseconds stands for a start that failed, which main checks before it uses either value.
struct Start {
    double milliseconds;
    long residentKiB;
};

// Times one start through a pipe: the child inherits the write end, learns its number from the
// environment and writes one byte once its window is painted, which ends the parent's blocking
// read. A null argument ends the argument list early, so the program then gets none.
Start startOnce(const std::string& program, const char* argument = nullptr) {
    int ready[2];
    if (::pipe(ready) != 0) return {0, 0};
    const std::string fd = "KESH_BENCH_READY_FD=" + std::to_string(ready[1]);
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
    // Only the pointer is stored, so the string fd has to live until the spawn.
    environment.push_back(const_cast<char*>(fd.c_str()));
    environment.push_back(nullptr);
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};

    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()) !=
        0)
        return {0, 0};
    ::close(ready[1]);
    char byte = 0;
    // The parent's own write end is closed by now, so a child that ends without painting leaves no
    // writer and the read returns 0 instead of blocking. The clock is read before the child is
    // reaped, which keeps its exit out of the time.
    const bool shown = ::read(ready[0], &byte, 1) == 1;
    const auto shownAt = std::chrono::steady_clock::now();
    ::close(ready[0]);
    int status = 0;
    // wait4 reports the usage of this one child, so the peak of an earlier start cannot show up
    // here; Linux counts ru_maxrss in KiB.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!shown) return {0, 0};
    return {std::chrono::duration<double, std::milli>(shownAt - started).count(), usage.ru_maxrss};
}

// Sorts its own copy. Of 21 values it returns index 10, the eleventh; of an even count, the upper
// of the middle two.
template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KESH_STARTUP BARE_STARTUP [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 21;
    std::vector<double> oursTime, plainTime, bareTime;
    std::vector<long> oursMemory, plainMemory, bareMemory;
    startOnce(argv[1]);  // warms the disk cache for all
    startOnce(argv[2], "widgets");
    // One start of each in turn, so that a slow change in the machine's load falls on all three
    // alike.
    for (int i = 0; i < runs; ++i) {
        const Start ours = startOnce(argv[1]);
        const Start plain = startOnce(argv[2], "widgets");
        const Start bare = startOnce(argv[2]);
        if (ours.milliseconds <= 0 || plain.milliseconds <= 0 || bare.milliseconds <= 0) {
            std::fprintf(stderr, "a program did not paint its window\n");
            return 1;
        }
        oursTime.push_back(ours.milliseconds);
        plainTime.push_back(plain.milliseconds);
        bareTime.push_back(bare.milliseconds);
        oursMemory.push_back(ours.residentKiB);
        plainMemory.push_back(plain.residentKiB);
        bareMemory.push_back(bare.residentKiB);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A target of 0 marks a row for reference, which shows (ref) and is never called missed. With
    // a target of 1.2, 130 ms beside 100 ms gives 1.30 and is missed, while 110 ms gives 1.10 and
    // passes.
    const auto row = [](const char* what, double ours, double baseline, const char* unit,
                        double target) {
        const double ratio = ours / baseline;
        char targetText[16] = "(ref)";
        if (target > 0) std::snprintf(targetText, sizeof targetText, "%.2f", target);
        std::printf("%-40s %10.1f%s %10.1f%s %7.2f %7s %s\n", what, ours, unit, baseline, unit,
                    ratio, targetText, target > 0 && ratio > target ? "missed" : "");
    };
    std::printf("%-40s %12s %12s %7s %7s   (%s)\n", "what", "ours", "baseline", "ratio", "target",
                platform ? platform : "default platform");
    row("start until the first paint", median(oursTime), median(plainTime), "ms", 1.2);
    row("resident memory at the first paint", static_cast<double>(median(oursMemory)) / 1024,
        static_cast<double>(median(plainMemory)) / 1024, "MiB", 1.2);
    // The bare window never starts the font system, the style's icons or the menu.
    row("  the same beside a bare window", median(oursTime), median(bareTime), "ms", 0);
    row("", static_cast<double>(median(oursMemory)) / 1024,
        static_cast<double>(median(bareMemory)) / 1024, "MiB", 0);
    std::printf("(medians of %d runs each, alternating)\n", runs);
    return 0;
}
