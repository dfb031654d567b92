// Start-up of the program beside a bare Qt window: time from starting the process until its
// window is shown, and the resident memory it peaked at. Both run alternately in one session,
// and the medians are compared.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Start {
    double milliseconds;
    long residentKiB;
};

Start startOnce(const std::string& program, const char* argument = nullptr) {
    int ready[2];
    if (::pipe(ready) != 0) return {0, 0};
    const std::string fd = "KESH_BENCH_READY_FD=" + std::to_string(ready[1]);
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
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
    const bool shown = ::read(ready[0], &byte, 1) == 1;
    const auto shownAt = std::chrono::steady_clock::now();
    ::close(ready[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!shown) return {0, 0};
    return {std::chrono::duration<double, std::milli>(shownAt - started).count(), usage.ru_maxrss};
}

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
    std::vector<double> oursTime, bareTime, textTime;
    std::vector<long> oursMemory, bareMemory, textMemory;
    startOnce(argv[1]);  // warms the disk cache for all
    startOnce(argv[2]);
    for (int i = 0; i < runs; ++i) {
        const Start ours = startOnce(argv[1]);
        const Start bare = startOnce(argv[2]);
        const Start text = startOnce(argv[2], "text");
        if (ours.milliseconds <= 0 || bare.milliseconds <= 0 || text.milliseconds <= 0) {
            std::fprintf(stderr, "a program did not show its window\n");
            return 1;
        }
        oursTime.push_back(ours.milliseconds);
        bareTime.push_back(bare.milliseconds);
        textTime.push_back(text.milliseconds);
        oursMemory.push_back(ours.residentKiB);
        bareMemory.push_back(bare.residentKiB);
        textMemory.push_back(text.residentKiB);
    }
    const double time = median(oursTime) / median(bareTime);
    const double memory =
        static_cast<double>(median(oursMemory)) / static_cast<double>(median(bareMemory));
    std::printf("%-34s %12s %12s %7s %7s\n", "what", "ours", "baseline", "ratio", "target");
    std::printf("%-34s %10.1fms %10.1fms %7.2f %7.2f %s\n", "start until the window is shown",
                median(oursTime), median(bareTime), time, 1.2, time <= 1.2 ? "" : "missed");
    std::printf("%-34s %9ldKiB %9ldKiB %7.2f %7.2f %s\n", "resident memory at its peak",
                median(oursMemory), median(bareMemory), memory, 1.2, memory <= 1.2 ? "" : "missed");
    // A window that shows text pays for the font system's start, which the bare one never does.
    std::printf("%-34s %10.1fms %10.1fms %7.2f %7s\n", "  the same beside a window with text",
                median(oursTime), median(textTime), median(oursTime) / median(textTime), "");
    std::printf("%-34s %9ldKiB %9ldKiB %7.2f %7s\n", "", median(oursMemory), median(textMemory),
                static_cast<double>(median(oursMemory)) / static_cast<double>(median(textMemory)),
                "");
    std::printf("(medians of %d runs each, alternating)\n", runs);
    return 0;
}
