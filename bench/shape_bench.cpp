// The window's sound pictures and position readout as a user feels them: the picture of a
// 10-minute sound from the tooltip until it is shown, beside libsndfile alone decoding the same
// sound; the window's event loop and memory meanwhile; a 1 s sound's picture; and the readout's
// cost on the window's thread while a sound plays and while it is paused. Runs offscreen on
// SDL's dummy output. Usage: shape_bench [RUNS] [readout], the latter for the readout's rows alone.
#include <sndfile.h>
#include <time.h>

#include <QEventLoop>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/pack_format.h"
#include "pack/pack_session.h"
#include "platform/forms/application.h"
#include "platform/forms/tooltip_picture.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_maker.h"
#include "ui/form1.h"
#include "ui/position_readout.h"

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

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

const ToneWav kShort{.sampleRate = 44100, .channels = 2, .seconds = 1.0};
const ToneWav kLong{.sampleRate = 44100, .channels = 2, .seconds = 600.0};

// Record 0 the 1 s sound, record 1 the 10-minute one, appended file by file.
void writePack(const std::string& path, const std::string& shortWav, const std::string& longWav) {
    const auto shortLength = static_cast<std::uint32_t>(std::filesystem::file_size(shortWav));
    const auto longLength = static_cast<std::uint32_t>(std::filesystem::file_size(longWav));
    PackBuilder pack;
    const auto start = static_cast<std::uint32_t>(pack_format::kMinimumPackSize);
    pack.record(0, "short.wav", shortLength, start);
    pack.record(1, "long.wav", longLength, start + shortLength);
    for (int i = 2; i < pack_format::kRecordCount; ++i)
        pack.record(i, "entry" + std::to_string(i), 0, 0);
    pack.write(path);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (const std::string& wav : {shortWav, longWav}) {
        std::ifstream in(wav, std::ios::binary);
        out << in.rdbuf();
    }
}

// libsndfile alone: the file opened and decoded whole, a block at a time.
double decodeAlone(const std::string& path) {
    const auto start = Clock::now();
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) std::abort();
    std::vector<float> block(static_cast<std::size_t>(4096 * info.channels));
    while (sf_readf_float(file, block.data(), 4096) > 0) {
    }
    sf_close(file);
    return millisecondsSince(start);
}

struct PictureRun {
    double ms = 0;
    double longestGapMs = 0;
    double grownMiB = 0;
};

struct Row {
    std::string what;
    double ours;
    double baseline;  // 0: the target is an amount of its own
    double target;
    const char* unit;
};

void print(const Row& row) {
    const bool met =
        row.baseline == 0 ? row.ours <= row.target : row.ours <= row.target * row.baseline;
    char ours[32], baseline[32] = "", ratio[16] = "", target[32];
    std::snprintf(ours, sizeof ours, "%.2f%s", row.ours, row.unit);
    if (row.baseline != 0) {
        std::snprintf(baseline, sizeof baseline, "%.2f%s", row.baseline, row.unit);
        std::snprintf(ratio, sizeof ratio, "%.2f", row.ours / row.baseline);
        std::snprintf(target, sizeof target, "%.2f", row.target);
    } else {
        std::snprintf(target, sizeof target, "%.2f%s", row.target, row.unit);
    }
    std::printf("%-42s %12s %12s %7s %10s %s\n", row.what.c_str(), ours, baseline, ratio, target,
                met ? "" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    const bool readoutOnly = argc > 2 && std::string(argv[2]) == "readout";

    TempFolder scratch;
    const std::string shortWav = scratch.file("short.wav");
    const std::string longWav = scratch.file("long.wav");
    writeWavFile(shortWav, kShort);
    writeWavFile(longWav, kLong);
    const std::string packPath = scratch.file("shapes.wad");
    writePack(packPath, shortWav, longWav);
    std::filesystem::create_directory(scratch.path() / "program");

    TApplication application(argc, argv);
    PackSession session;
    TForm1 form(session);
    session.setProgramFolder(scratch.withSeparator() + "program/");
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    TListBox& list = *form.ListBox1;
    // Lists the pack anew, which drops the pictures kept.
    const auto relist = [&] {
        const PackNames names = session.open(packPath);
        list.clear();
        for (std::size_t i = 0; i < names.size(); ++i)
            list.addItem(
                QString::fromUtf8(names[i].data(), static_cast<qsizetype>(names[i].size())));
    };
    // Rests the pointer on `line` and runs the loop until its picture shows, with a timer that
    // ticks every millisecond meanwhile.
    const auto picture = [&](int line) {
        relist();
        QToolTip::hideText();
        const QPoint at = list.visualItemRect(list.item(line)).center();
        QHelpEvent rest(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        PictureRun run;
        const long before = residentKiB();
        long most = before;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        Clock::time_point last = Clock::now();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            run.longestGapMs = std::max(run.longestGapMs, millisecondsSince(last) - 1.0);
            last = Clock::now();
            most = std::max(most, residentKiB());
        });
        tick.start(1);
        const auto start = Clock::now();
        QCoreApplication::sendEvent(list.viewport(), &rest);
        last = Clock::now();
        while (toolTipPicture().isNull() && millisecondsSince(start) < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        run.ms = millisecondsSince(start);
        run.grownMiB = static_cast<double>(most - before) / 1024.0;
        return run;
    };

    std::vector<double> ours, alone, gaps, grown, shortOnes;
    for (int i = 0; i < (readoutOnly ? 0 : runs); ++i) {
        const PictureRun run = picture(1);
        ours.push_back(run.ms);
        gaps.push_back(run.longestGapMs);
        grown.push_back(run.grownMiB);
        alone.push_back(decodeAlone(longWav));
    }
    for (int i = 0; i < (readoutOnly ? 0 : runs * 4); ++i) shortOnes.push_back(picture(0).ms);
    QToolTip::hideText();

    // The readout: the window thread's time over stretches of playing and of pausing, alternating.
    const auto runLoopFor = [](int ms) {
        QEventLoop wait;
        QTimer::singleShot(ms, &wait, &QEventLoop::quit);
        wait.exec();
    };
    // From 100 ms after the press on, so that the press's own repaint of the buttons is not
    // counted as the readout's.
    const auto threadTimeOver = [&](int ms) {
        runLoopFor(100);
        const double start = threadCpuMs();
        runLoopFor(ms);
        return threadCpuMs() - start;
    };
    if (readoutOnly) relist();
    list.setCurrentRow(1);
    form.Button1->click();
    // Beside them, while the sound is paused, what Qt itself costs for as many changes: a bare
    // label of the readout's size and font in a window of its own, its text set by a timer ten
    // times a second.
    QWidget bareWindow;
    bareWindow.resize(form.size());
    QLabel bare(&bareWindow);
    bare.setGeometry(form.PositionLabel->geometry());
    bare.setFont(form.PositionLabel->font());
    bareWindow.show();
    if (!QTest::qWaitForWindowExposed(&bareWindow)) return 1;
    QTimer bareTimer;
    bareTimer.setTimerType(Qt::PreciseTimer);
    bareTimer.setInterval(100);
    qint64 bareTenths = 0;
    QObject::connect(&bareTimer, &QTimer::timeout,
                     [&] { bare.setText(positionText(++bareTenths * 100, kLong.seconds * 1000)); });
    constexpr int kStretchMs = 1500;
    std::vector<double> playing, paused, bareLabel;
    for (int i = 0; i < runs; ++i) {
        form.MediaPlayer1->press(PlayerButton::Play);
        playing.push_back(threadTimeOver(kStretchMs) / kStretchMs * 100);
        form.MediaPlayer1->press(PlayerButton::Pause);
        paused.push_back(threadTimeOver(kStretchMs) / kStretchMs * 100);
        bareTimer.start();
        bareLabel.push_back(threadTimeOver(kStretchMs) / kStretchMs * 100);
        bareTimer.stop();
    }

    std::vector<Row> rows;
    if (!readoutOnly)
        rows = {
            {"picture of a 10-minute sound, to shown", median(ours), median(alone), 1.2, "ms"},
            {"  longest the window's loop waited", median(gaps), 0, 5, "ms"},
            {"  memory grown meanwhile", median(grown), 0, 4, "MiB"},
            {"picture of a 1 s sound, to shown", median(shortOnes), 0, 5, "ms"},
        };
    rows.push_back({"readout while playing, % of a core", median(playing), 0, 0.1, "%"});
    rows.push_back({"  a bare label set ten times a second", median(bareLabel), 0, 0.1, "%"});
    rows.push_back({"readout while paused, % of a core", median(paused), 0, 0.01, "%"});
    std::printf("%-42s %12s %12s %7s %10s\n", "what", "ours", "baseline", "ratio", "target");
    for (const Row& row : rows) print(row);
    std::printf(
        "(medians of %d runs, %d for the 1 s sound, and of %d alternating stretches of %.1f s for "
        "the readout; the 10-minute sound is 44.1 kHz stereo 16-bit; the baseline decodes it "
        "from a file with libsndfile alone)\n",
        runs, runs * 4, runs, kStretchMs / 1000.0);
    return 0;
}
