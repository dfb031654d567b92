// The window's sound pictures and position readout: the shape of a 10-minute and a 1 s sound as
// the picture's worker computes it, beside the same entry read as 16-bit integers and searched
// for its lowest and highest samples in a tight loop; the picture from the tooltip until it is
// shown, the window's event loop and memory meanwhile; and the readout's
// cost on the window's thread while a sound plays and while it is paused. Runs offscreen on
// SDL's dummy output. Usage: shape_bench [RUNS] [readout], the latter for the readout's rows alone.
#include <fcntl.h>
#include <sndfile.h>
#include <time.h>
#include <unistd.h>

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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/pack_format.h"
#include "pack/pack_session.h"
#include "platform/files/checked_file.h"
#include "platform/forms/application.h"
#include "platform/forms/tooltip_picture.h"
#include "platform/sound/sound_shape.h"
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

// The floor of a picture: the entry read where it lies in the pack, decoded by libsndfile as the
// 16-bit integers it holds, and each channel's lowest and highest sample found in a tight loop.
struct EntryBytes {
    int fd;
    sf_count_t offset, size, position = 0;
};

sf_count_t entryLength(void* user) { return static_cast<EntryBytes*>(user)->size; }
sf_count_t entrySeek(sf_count_t offset, int whence, void* user) {
    auto* entry = static_cast<EntryBytes*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? entry->position
                                                 : entry->size;
    entry->position = std::clamp<sf_count_t>(base + offset, 0, entry->size);
    return entry->position;
}
sf_count_t entryRead(void* to, sf_count_t count, void* user) {
    auto* entry = static_cast<EntryBytes*>(user);
    count = std::min(count, entry->size - entry->position);
    const ssize_t got =
        ::pread(entry->fd, to, static_cast<std::size_t>(count), entry->offset + entry->position);
    if (got <= 0) return 0;
    entry->position += got;
    return got;
}
sf_count_t entryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t entryTell(void* user) { return static_cast<EntryBytes*>(user)->position; }

// Each channel's lowest and highest sample of a block of interleaved stereo: eight samples (four
// frames) at once in an SSE2 register, two registers each way, folded into the channels at the
// end of the block.
using Eight = short __attribute__((vector_size(16)));
struct MinMax {
    short low[2] = {32767, 32767};
    short high[2] = {-32768, -32768};
};

void minMaxOf(const short* samples, std::size_t count, MinMax& found) {
    Eight low[2], high[2];
    low[0] = low[1] = Eight{} + short{32767};
    high[0] = high[1] = Eight{} + short{-32768};
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        for (int half = 0; half < 2; ++half) {
            Eight eight;
            std::memcpy(&eight, samples + i + 8 * half, sizeof eight);
            low[half] = eight < low[half] ? eight : low[half];
            high[half] = eight > high[half] ? eight : high[half];
        }
    }
    short lows[16], highs[16];
    std::memcpy(lows, low, sizeof lows);
    std::memcpy(highs, high, sizeof highs);
    for (int k = 0; k < 16; ++k) {
        found.low[k & 1] = std::min(found.low[k & 1], lows[k]);
        found.high[k & 1] = std::max(found.high[k & 1], highs[k]);
    }
    for (; i < count; ++i) {
        found.low[i & 1] = std::min(found.low[i & 1], samples[i]);
        found.high[i & 1] = std::max(found.high[i & 1], samples[i]);
    }
}

double readAndMinMax(const std::string& pack, const DirectoryRecord& record) {
    const auto start = Clock::now();
    EntryBytes entry{::open(pack.c_str(), O_RDONLY | O_CLOEXEC), record.offset, record.length};
    SF_VIRTUAL_IO io{&entryLength, &entrySeek, &entryRead, &entryWrite, &entryTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &entry);
    if (!file || info.channels != 2) std::abort();
    std::vector<short> block(static_cast<std::size_t>(4096 * 2));
    MinMax found;
    for (sf_count_t got; (got = sf_readf_short(file, block.data(), 4096)) > 0;)
        minMaxOf(block.data(), static_cast<std::size_t>(got * 2), found);
    sf_close(file);
    ::close(entry.fd);
    // Kept, so that the loop is not optimised away.
    static volatile int sink;
    sink = found.low[0] + found.high[1];
    return millisecondsSince(start);
}

// The picture's own work as its worker does it: the entry read through the pack, its shape
// computed.
double shapeOf(const std::string& pack, const DirectoryRecord& record) {
    const auto start = Clock::now();
    CheckedFile file;
    file.assign(pack);
    file.openForReading();
    const std::atomic<bool> cancelled{false};
    const std::optional<SoundShape> shape = soundShape(
        record.length,
        [&](std::uint64_t offset, void* to, std::size_t count) {
            return file.readAt(static_cast<std::uint64_t>(record.offset) + offset, to, count);
        },
        240, cancelled);
    if (!shape) std::abort();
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

    std::vector<double> ours, gaps, grown, shortOnes;
    std::vector<double> longShape, longFloor, shortShape, shortFloor;
    AudioPack& pack = session.pack();
    for (int i = 0; i < (readoutOnly ? 0 : runs); ++i) {
        const PictureRun run = picture(1);
        ours.push_back(run.ms);
        gaps.push_back(run.longestGapMs);
        grown.push_back(run.grownMiB);
        longShape.push_back(shapeOf(packPath, pack.record(1)));
        longFloor.push_back(readAndMinMax(packPath, pack.record(1)));
    }
    for (int i = 0; i < (readoutOnly ? 0 : runs * 4); ++i) {
        shortOnes.push_back(picture(0).ms);
        shortShape.push_back(shapeOf(packPath, pack.record(0)));
        shortFloor.push_back(readAndMinMax(packPath, pack.record(0)));
    }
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
            {"shape of a 10-minute sound", median(longShape), median(longFloor), 1.2, "ms"},
            {"shape of a 1 s sound", median(shortShape), median(shortFloor), 1.2, "ms"},
            {"picture of a 10-minute sound, to shown", median(ours), 0, 60, "ms"},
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
        "the readout; the sounds are 44.1 kHz stereo 16-bit; the baseline reads the same entry "
        "through libsndfile as 16-bit integers and finds each channel's lowest and highest in a "
        "tight loop)\n",
        runs, runs * 4, runs, kStretchMs / 1000.0);
    return 0;
}
