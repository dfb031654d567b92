// The preview as a user feels it: "Estrai" pressed on the program's own window until the player
// is ready, beside the copy alone (the read and write of the same bytes that the preview cannot
// do without), for a 3 s and a 10-minute sound; the memory the long sound holds once loaded and
// at the next preview's peak; what closing a playing sound costs; and how long Play takes to
// reach the first sample. Runs offscreen on SDL's dummy output. Usage: preview_bench [RUNS]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "audio_pack.h"
#include "form1.h"
#include "pack_builder.h"
#include "pack_format.h"
#include "program_state.h"
#include "temp_folder.h"
#include "wav_maker.h"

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

// The copy alone, as the floor the copy rules impose: one read of the entry into a block of its
// size, one write into a new file beside the target, renamed over the target.
void copyAlone(const std::string& pack, std::uint32_t offset, std::uint32_t length,
               const std::string& target) {
    const int in = ::open(pack.c_str(), O_RDONLY | O_CLOEXEC);
    auto block = std::make_unique_for_overwrite<char[]>(length);
    if (::pread(in, block.get(), length, offset) != static_cast<ssize_t>(length)) std::abort();
    ::close(in);
    const std::string fresh = target + ".new";
    const int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (::write(out, block.get(), length) != static_cast<ssize_t>(length)) std::abort();
    ::close(out);
    if (::rename(fresh.c_str(), target.c_str()) != 0) std::abort();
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

}  // namespace

int main(int argc, char** argv) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;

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
    TForm1 form;
    setProgramFolder(program);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    const PackNames names = openedPack().open(packPath);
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
    const std::string copyTarget = program + "copy.wav";
    auto copy = [&](int line) {
        const auto start = Clock::now();
        copyAlone(packPath, offsets[line], lengths[line], copyTarget);
        return millisecondsSince(start);
    };
    std::vector<Row> rows;

    // Memory first, in a process that has done nothing else yet.
    const long beforeAny = residentKiB();
    const double firstPreview = preview(1);
    const long loaded = residentKiB();
    resetPeak();
    const double secondPreview = preview(1);
    const long peak = peakKiB();
    const double entryKiB = lengths[1] / 1024.0;
    rows.push_back({"resident with the 10-minute sound loaded", loaded / 1024.0, beforeAny / 1024.0,
                    1.1, 8, "MiB"});
    rows.push_back({"  peak during the next preview", peak / 1024.0, beforeAny / 1024.0, 1.0,
                    entryKiB / 1024.0 + 8, "MiB"});
    copy(1);
    const double firstCopy = copy(1);
    rows.push_back(
        {"Estrai to ready, first 10-minute preview", firstPreview, firstCopy, 1.2, 0, "ms"});
    rows.push_back({"  the same, second preview", secondPreview, firstCopy, 1.2, 0, "ms"});

    // Then the times, ours and the baseline alternating.
    for (const int line : {1, 0}) {
        std::vector<double> ours, floor;
        // The short sound's copy takes a millisecond, and the disk's own work comes and goes
        // around that: more runs for it.
        for (int i = 0; i < (line == 0 ? runs * 4 : runs); ++i) {
            ours.push_back(preview(line));
            floor.push_back(copy(line));
        }
        rows.push_back(
            {line == 1 ? "Estrai to ready, 10-minute sound" : "Estrai to ready, 3 s sound",
             median(ours), median(floor), 1.2, 0, "ms"});
    }
    {
        std::vector<double> ours, floor, closing, firstSample;
        for (int i = 0; i < runs * 3; ++i) {
            preview(0);
            // Time to the first sample: Play until the output has taken sound from the player.
            const auto pressed = Clock::now();
            player.press(PlayerButton::Play);
            while (player.position() == 0 && millisecondsSince(pressed) < 1000)
                QCoreApplication::processEvents();
            firstSample.push_back(millisecondsSince(pressed));
            QTest::qWait(20);
            // A re-preview while it plays, and the close alone it begins with.
            ours.push_back(preview(0));
            floor.push_back(copy(0));
            player.press(PlayerButton::Play);
            QTest::qWait(20);
            const auto start = Clock::now();
            player.close();
            closing.push_back(millisecondsSince(start));
        }
        rows.push_back({"re-preview of a 3 s sound while it plays", median(ours), median(floor),
                        1.2, 5, "ms"});
        rows.push_back({"close a playing sound", median(closing), 0, 0, 5, "ms"});
        // The dummy output takes a buffer of 512 frames at 44.1 kHz: 11.6 ms.
        rows.push_back({"Play to the first sample (512-frame buffers)", median(firstSample),
                        512 * 1000.0 / 44100, 2, 0, "ms"});
    }

    std::printf("%-42s %12s %12s %7s %10s\n", "what", "ours", "baseline", "ratio", "target");
    for (const Row& row : rows) print(row);
    std::printf(
        "(medians of %d runs; memory against the process before its first preview; the "
        "entry block is %.1f MiB)\n",
        runs, entryKiB / 1024.0);
    return 0;
}
