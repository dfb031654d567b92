// The picture of a sound's shape above its line's tooltip: computed from the entry in the pack,
// lane by lane, with clipping marked, and never one of a pack no longer open.
#include <sys/resource.h>

#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>

#include "platform/forms/tooltip_picture.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/support/bytes_read.h"
#include "tests/support/constant_flac.h"
#include "tests/support/pack_builder.h"
#include "ui/line_shapes.h"
#include "ui/sound_shape_picture.h"

using namespace kesh;

namespace {

// Sample `channel` of `frame` of a sound `frames` long.
using SampleAt = std::function<float(long long frame, int channel, long long frames)>;

struct MadeSound {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int channels = 1;
    int sampleRate = 22050;
    long long frames = 22050;
    SampleAt sample;
};

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// The sound encoded by libsndfile, written through a file in `folder`, a block at a time.
std::vector<char> encode(const TempFolder& folder, const MadeSound& sound) {
    const std::string path = folder.file("made.sound");
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = sound.format;
    {
        std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_WRITE, &info));
        if (!file) return {};
        std::vector<float> block;
        for (long long start = 0; start < sound.frames; start += 4096) {
            const long long count = std::min<long long>(4096, sound.frames - start);
            block.assign(static_cast<std::size_t>(count * sound.channels), 0.0f);
            for (long long i = 0; i < count; ++i)
                for (int c = 0; c < sound.channels; ++c)
                    block[static_cast<std::size_t>(i * sound.channels + c)] =
                        sound.sample(start + i, c, sound.frames);
            sf_writef_float(file.get(), block.data(), count);
        }
    }
    return readWholeFile(path);
}

float silent(long long, int, long long) { return 0.0f; }
// A square wave at full scale.
float full(long long frame, int, long long) { return frame % 2 ? 1.0f : -1.0f; }
float half(long long frame, int, long long) {
    return 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 441 * frame / 22050.0));
}
// Down to negative full scale only: the positive half stays at a quarter.
float fullBelowOnly(long long frame, int, long long) { return frame % 2 ? 0.25f : -1.0f; }
float silentThenFull(long long frame, int channel, long long frames) {
    return frame < frames / 2 ? 0.0f : full(frame, channel, frames);
}
float halfOnTheLeft(long long frame, int channel, long long frames) {
    return channel == 0 ? half(frame, channel, frames) : 0.0f;
}
float fullOnTheLeft(long long frame, int channel, long long frames) {
    return channel == 0 ? full(frame, channel, frames) : 0.0f;
}

// A FLAC whose header claims 2^36 - 1 frames, whatever it holds.
std::vector<char> claimingEndless(std::vector<char> flac) {
    // STREAMINFO follows "fLaC" and its block header; its 36-bit count of frames ends at byte 25.
    if (flac.size() < 26) return {};
    flac[21] = static_cast<char>(flac[21] | 0x0F);
    for (int i = 22; i <= 25; ++i) flac[static_cast<std::size_t>(i)] = static_cast<char>(0xFF);
    return flac;
}

// The tooltip the list shows with the pointer resting on `line`.
void restOn(TListBox& list, int line) {
    QToolTip::hideText();
    list.scrollToItem(list.item(line));
    const QPoint at = list.visualItemRect(list.item(line)).center();
    QHelpEvent rest(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &rest);
}

// How a lane is drawn over a stretch of columns.
enum class Fill { Flat, Half, Full };

struct PictureReading {
    QImage image;
    int lanes = 1;

    int laneHeight() const { return image.height() / lanes; }
    // The drawn samples' pixels of column `x` in `lane`.
    int inked(int x, int lane) const {
        const QColor ink = QToolTip::palette().color(QPalette::ToolTipText);
        int count = 0;
        for (int y = lane * laneHeight(); y < (lane + 1) * laneHeight(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == ink || pixel == kClippedSampleColor) ++count;
        }
        return count;
    }
    bool clippedIn(int from, int to) const {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) == kClippedSampleColor) return true;
        return false;
    }
    // Whether every column from `from` to `to` of `lane` is drawn as `fill`.
    bool filled(int from, int to, int lane, Fill fill) const {
        for (int x = from; x < to; ++x) {
            const int n = inked(x, lane);
            const bool ok = fill == Fill::Flat   ? n == 1
                            : fill == Fill::Full ? n >= laneHeight() - 1
                                                 : n > laneHeight() / 4 && n < laneHeight() * 3 / 4;
            if (!ok) return false;
        }
        return true;
    }
};

struct PictureCase {
    const char* name;
    MadeSound sound;
    bool endlessHeader = false;
    int lanes;
    // Each lane, top to bottom, on the left and the right half of the picture.
    std::vector<Fill> left;
    std::vector<Fill> right;
    bool clippedLeft;
    bool clippedRight;
};

const std::vector<PictureCase>& pictureCases() {
    static const std::vector<PictureCase> cases = {
        {"mono, silent then at full scale",
         {.sample = silentThenFull},
         false,
         1,
         {Fill::Flat},
         {Fill::Full},
         false,
         true},
        {"mono at half scale",
         {.sample = half},
         false,
         1,
         {Fill::Half},
         {Fill::Half},
         false,
         false},
        {"8-bit at full scale",
         {.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8, .sample = full},
         false,
         1,
         {Fill::Full},
         {Fill::Full},
         true,
         true},
        {"mono, clipping at negative full scale only",
         {.sample = fullBelowOnly},
         false,
         1,
         {Fill::Half},
         {Fill::Half},
         true,
         true},
        {"8-bit, clipping at negative full scale only",
         {.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8, .sample = fullBelowOnly},
         false,
         1,
         {Fill::Half},
         {Fill::Half},
         true,
         true},
        {"24-bit at half scale",
         {.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24, .sample = half},
         false,
         1,
         {Fill::Half},
         {Fill::Half},
         false,
         false},
        {"24-bit, clipping at negative full scale only",
         {.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24, .sample = fullBelowOnly},
         false,
         1,
         {Fill::Half},
         {Fill::Half},
         true,
         true},
        {"stereo, silent on the right",
         {.channels = 2, .sample = halfOnTheLeft},
         false,
         2,
         {Fill::Half, Fill::Flat},
         {Fill::Half, Fill::Flat},
         false,
         false},
        // The lanes meet without a pixel of one in the other.
        {"stereo, at full scale on the left only",
         {.channels = 2, .sample = fullOnTheLeft},
         false,
         2,
         {Fill::Full, Fill::Flat},
         {Fill::Full, Fill::Flat},
         true,
         true},
        {"stereo, silent then at full scale",
         {.channels = 2, .sample = silentThenFull},
         false,
         2,
         {Fill::Flat, Fill::Flat},
         {Fill::Full, Fill::Full},
         false,
         true},
        {"four channels mixed",
         {.channels = 4, .sample = half},
         false,
         1,
         {Fill::Half},
         {Fill::Half},
         false,
         false},
        {"silent", {.sample = silent}, false, 1, {Fill::Flat}, {Fill::Flat}, false, false},
        {"FLAC claiming 2^36 frames",
         {.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16, .sample = silentThenFull},
         true,
         1,
         {Fill::Flat},
         {Fill::Full},
         false,
         true},
    };
    return cases;
}

// A pack with `sounds` from record 0 on; the other records have names and no data.
PackBuilder packOf(const std::vector<std::vector<char>>& sounds) {
    PackBuilder pack;
    for (std::size_t i = 0; i < sounds.size(); ++i)
        pack.entry(static_cast<int>(i), "sound" + std::to_string(i) + ".wav", sounds[i]);
    for (int i = static_cast<int>(sounds.size()); i < 123; ++i)
        pack.record(i, "entry" + std::to_string(i), 0, 0);
    return pack;
}

LineShapes& shapesOf(TForm1& form) { return *form.ListBox1->findChild<LineShapes*>(); }

// The time of a core this process has spent, in all its threads.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

Q_DECLARE_METATYPE(const PictureCase*)

class SoundPictureTest : public QObject {
    Q_OBJECT
private slots:
    void pictureShowsTheShape_data() {
        QTest::addColumn<const PictureCase*>("row");
        for (const PictureCase& row : pictureCases()) QTest::newRow(row.name) << &row;
    }
    void pictureShowsTheShape() {
        QFETCH(const PictureCase*, row);
        KeshWindow window;
        TForm1& form = window.form;
        std::vector<char> sound = encode(window.folder, row->sound);
        if (row->endlessHeader) sound = claimingEndless(std::move(sound));
        QVERIFY(!sound.empty());
        const std::string path = window.folder.file("sounds.wad");
        packOf({sound}).write(path);
        QVERIFY(openPackThroughDialog(form, path));

        restOn(*form.ListBox1, 0);
        QVERIFY(QToolTip::isVisible());
        const QString text = QToolTip::text();
        QTRY_VERIFY(!toolTipPicture().isNull());
        // The text line stays as it was.
        QCOMPARE(QToolTip::text(), text);
        QVERIFY(text.endsWith(QStringLiteral(" bytes")));

        const QPixmap picture = toolTipPicture();
        const qreal ratio = form.ListBox1->devicePixelRatioF();
        // Drawn at the screen's own resolution, a column a device pixel.
        if (qEnvironmentVariableIsSet("KESH_EXPECT_PIXEL_RATIO"))
            QCOMPARE(ratio, qEnvironmentVariable("KESH_EXPECT_PIXEL_RATIO").toDouble());
        QCOMPARE(picture.devicePixelRatio(), ratio);
        QCOMPARE(picture.size(), kSoundPictureSize * ratio);
        const PictureReading reading{picture.toImage(), row->lanes};
        const int width = reading.image.width();
        // Away from the middle, where the halves meet within a column.
        const int leftEnd = width / 2 - 2;
        const int rightStart = width / 2 + 2;
        for (int lane = 0; lane < row->lanes; ++lane) {
            QVERIFY2(reading.filled(0, leftEnd, lane, row->left[std::size_t(lane)]),
                     qPrintable(QStringLiteral("left, lane %1").arg(lane)));
            QVERIFY2(reading.filled(rightStart, width, lane, row->right[std::size_t(lane)]),
                     qPrintable(QStringLiteral("right, lane %1").arg(lane)));
        }
        QCOMPARE(reading.clippedIn(0, leftEnd), row->clippedLeft);
        QCOMPARE(reading.clippedIn(rightStart, width), row->clippedRight);
    }

    // Lines without a sound show their text alone, and a picture once shown is not left behind
    // in the tooltip of another line.
    void linesWithoutASoundShowNoPicture() {
        KeshWindow window;
        TForm1& form = window.form;
        PackBuilder pack = packOf({encode(window.folder, {.sample = half})});
        pack.entry(1, "noise.wav", patternBytes(3000, 3));
        const std::string path = window.folder.file("sounds.wad");
        pack.write(path);
        QVERIFY(openPackThroughDialog(form, path));
        restOn(*form.ListBox1, 0);
        QTRY_VERIFY(!toolTipPicture().isNull());
        for (int line : {1, 2}) {
            // The tooltip is shown again over the one that had the picture.
            const QPoint at = form.ListBox1->visualItemRect(form.ListBox1->item(line)).center();
            QHelpEvent rest(QEvent::ToolTip, at, form.ListBox1->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(form.ListBox1->viewport(), &rest);
            QVERIFY(QToolTip::isVisible());
            QTRY_VERIFY(!shapesOf(form).computing());
            QTest::qWait(20);
            QVERIFY2(toolTipPicture().isNull(), qPrintable(QToolTip::text()));
        }
    }

    // The picture of a long sound, still being computed when another pack is opened, is never
    // shown for the new pack; the new pack's own picture is, and is kept.
    void openingAnotherPackDropsTheOldPicture() {
        KeshWindow window;
        TForm1& form = window.form;
        const std::string loud = window.folder.file("loud.wad");
        const std::string quiet = window.folder.file("quiet.wad");
        packOf({encode(window.folder,
                       {.channels = 2, .sampleRate = 44100, .frames = 44100 * 60, .sample = full})})
            .write(loud);
        // As long, so that its picture takes as long.
        packOf(
            {encode(window.folder,
                    {.channels = 2, .sampleRate = 44100, .frames = 44100 * 60, .sample = silent})})
            .write(quiet);

        QVERIFY(openPackThroughDialog(form, loud));
        restOn(*form.ListBox1, 0);
        QVERIFY(shapesOf(form).computing());
        QVERIFY(openPackThroughDialog(form, quiet));
        restOn(*form.ListBox1, 0);
        // Whatever the tooltip shows meanwhile is the new pack's picture.
        bool shownOld = false;
        const auto settled = [&] {
            const PictureReading reading{toolTipPicture().toImage(), 2};
            if (!reading.image.isNull() && !reading.filled(0, reading.image.width(), 0, Fill::Flat))
                shownOld = true;
            return !reading.image.isNull() && !shapesOf(form).computing();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        QVERIFY(!shownOld);
        QTest::qWait(50);

        const auto quietPicture = [&] {
            const PictureReading reading{toolTipPicture().toImage(), 2};
            return !reading.image.isNull() &&
                   reading.filled(0, reading.image.width(), 0, Fill::Flat) &&
                   reading.filled(0, reading.image.width(), 1, Fill::Flat);
        };
        QVERIFY(quietPicture());
        // Kept: shown again at once.
        restOn(*form.ListBox1, 0);
        QVERIFY(quietPicture());
        QVERIFY(!shapesOf(form).computing());
    }

    // The work on a picture goes on only while its line's tooltip is shown: it stops when the
    // tooltip hides, the pointer leaves the list or another line's tooltip shows, and goes on from
    // where it stopped when the line's tooltip shows again, so that the sound is read once.
    void thePictureStopsWhenNobodyLooks_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the tooltip hidden") << QStringLiteral("hide");
        QTest::newRow("the pointer gone from the list") << QStringLiteral("leave");
        QTest::newRow("another line's tooltip") << QStringLiteral("other line");
    }
    void thePictureStopsWhenNobodyLooks() {
        QFETCH(QString, how);
        KeshWindow window;
        TForm1& form = window.form;
        TListBox& list = *form.ListBox1;
        // Eight seconds of a core to decode whole, a few KB at a time: stopped at a second of
        // the picture's two, and gone on with, it costs two seconds in all.
        const std::vector<char> long8 = constantFlac(8, 44100, 44100LL * 24000);
        packOf({long8, encode(window.folder, {.sample = silent})})
            .write(window.folder.file("s.wad"));
        QVERIFY(openPackThroughDialog(form, window.folder.file("s.wad")));
        const double before = processCpuSeconds();
        restOn(list, 0);
        QVERIFY(shapesOf(form).computing());
        const QDeadlineTimer deadline(20000);
        while (processCpuSeconds() - before < 1.0 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (how == QLatin1String("hide")) {
            QToolTip::hideText();
        } else if (how == QLatin1String("leave")) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(list.viewport(), &leave);
        } else {
            restOn(list, 1);
            QTRY_VERIFY(!toolTipPicture().isNull());
        }
        QTRY_VERIFY(!shapesOf(form).computing());
        const std::uint64_t stopped = bytesRead();
        const double stoppedAt = processCpuSeconds();
        QTest::qWait(300);
        QVERIFY2(bytesRead() - stopped < 16 * 1024,
                 qPrintable(QStringLiteral("%1 bytes read since").arg(bytesRead() - stopped)));
        QVERIFY2(processCpuSeconds() - stoppedAt < 0.2,
                 qPrintable(
                     QStringLiteral("%1 s of a core since").arg(processCpuSeconds() - stoppedAt)));

        restOn(list, 0);
        QVERIFY(toolTipPicture().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!toolTipPicture().isNull(), 20000);
        QTRY_VERIFY(!shapesOf(form).computing());
        const double spent = processCpuSeconds() - before;
        QVERIFY2(spent < 2.6, qPrintable(QStringLiteral("%1 s of a core in all").arg(spent)));
    }

    // The pictures are of the pack that was opened, as the tooltips' texts are, even once another
    // file has been put under its name.
    void aPackReplacedOnDiskKeepsThePicturesOfThePackOpened() {
        KeshWindow window;
        TForm1& form = window.form;
        const std::string path = window.folder.file("s.wad");
        packOf({encode(window.folder, {.sample = full})}).write(path);
        QVERIFY(openPackThroughDialog(form, path));
        const std::string other = window.folder.file("other.wad");
        packOf({encode(window.folder, {.sample = silent})}).write(other);
        QVERIFY(std::rename(other.c_str(), path.c_str()) == 0);

        restOn(*form.ListBox1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!toolTipPicture().isNull(), 10000);
        const PictureReading reading{toolTipPicture().toImage(), 1};
        QVERIFY(reading.filled(0, reading.image.width(), 0, Fill::Full));
    }

    // A sound whose decoding would cost more than a picture may (482 KB of FLAC holding
    // 20,000 s of eight channels) is drawn from its first part within a few seconds of a core,
    // and its picture says so: a caption at its top right, and the rest of its length dotted.
    void aPictureOfPartOfASoundSaysSo() {
        KeshWindow window;
        TForm1& form = window.form;
        const std::vector<char> bomb = constantFlac(8, 44100, 44100LL * 20000);
        packOf({bomb, encode(window.folder, {.sample = silent})})
            .write(window.folder.file("s.wad"));
        QVERIFY(openPackThroughDialog(form, window.folder.file("s.wad")));
        const double before = processCpuSeconds();
        restOn(*form.ListBox1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!toolTipPicture().isNull(), 30000);
        QTRY_VERIFY(!shapesOf(form).computing());
        const double spent = processCpuSeconds() - before;
        QVERIFY2(spent < 4.0, qPrintable(QStringLiteral("%1 s of a core").arg(spent)));

        const PictureReading partial{toolTipPicture().toImage(), 1};
        const int zero = (partial.laneHeight() - 1) / 2;
        const int width = partial.image.width();
        const QColor base = QToolTip::palette().color(QPalette::ToolTipBase);
        // A silent sound: drawn, its zero line alone; the caption's ink above it, at the right.
        bool captioned = false;
        for (int x = width / 2; x < width; ++x)
            for (int y = 0; y < zero - 1; ++y)
                if (partial.image.pixelColor(x, y) != base) captioned = true;
        QVERIFY(captioned);
        // The zero line is whole at the start and dotted towards the end.
        QVERIFY(partial.image.pixelColor(0, zero) != base);
        QVERIFY(partial.image.pixelColor(1, zero) != base);
        bool gap = false;
        for (int x = width / 2; x < width; ++x)
            if (partial.image.pixelColor(x, zero) == base) gap = true;
        QVERIFY(gap);

        // A sound read whole says nothing of the kind.
        restOn(*form.ListBox1, 1);
        QTRY_VERIFY(!toolTipPicture().isNull());
        const PictureReading whole{toolTipPicture().toImage(), 1};
        for (int x = 0; x < width; ++x) {
            QVERIFY(whole.image.pixelColor(x, zero) != base);
            for (int y = 0; y < zero - 1; ++y) QCOMPARE(whole.image.pixelColor(x, y), base);
        }
    }

    // A line's picture that is finished, and on its way to the window, when the pointer comes to
    // rest on another line is not that line's: it stays out of the new line's tooltip, the new
    // line's own picture follows, and each line keeps its own.
    void aPictureFinishedForALineLeftStaysOffTheNextLine() {
        KeshWindow window;
        TForm1& form = window.form;
        packOf(
            {encode(window.folder, {.sample = full}),
             encode(window.folder,
                    {.channels = 2, .sampleRate = 44100, .frames = 44100 * 5, .sample = silent})})
            .write(window.folder.file("s.wad"));
        QVERIFY(openPackThroughDialog(form, window.folder.file("s.wad")));
        TListBox& list = *form.ListBox1;
        restOn(list, 0);
        // Line 0's picture is done and handed to the window's thread, which has not taken it yet.
        const QDeadlineTimer deadline(20000);
        while (shapesOf(form).computing() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(!shapesOf(form).computing());
        QVERIFY(toolTipPicture().isNull());

        restOn(list, 1);
        const QString lineOnesText = QToolTip::text();
        bool shownLineZeros = false;
        const auto lineOnesPictureShown = [&] {
            const PictureReading reading{toolTipPicture().toImage(), 2};
            if (reading.image.isNull()) return false;
            if (!reading.filled(0, reading.image.width(), 0, Fill::Flat)) shownLineZeros = true;
            return !shapesOf(form).computing();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lineOnesPictureShown(), 10000);
        QVERIFY(!shownLineZeros);
        QCOMPARE(QToolTip::text(), lineOnesText);
        const auto silentPicture = [] {
            const PictureReading reading{toolTipPicture().toImage(), 2};
            return !reading.image.isNull() &&
                   reading.filled(0, reading.image.width(), 0, Fill::Flat) &&
                   reading.filled(0, reading.image.width(), 1, Fill::Flat);
        };
        QVERIFY(silentPicture());

        restOn(list, 0);
        QTRY_VERIFY(!toolTipPicture().isNull());
        const PictureReading zeros{toolTipPicture().toImage(), 1};
        QVERIFY(zeros.filled(0, zeros.image.width(), 0, Fill::Full));
        // Kept: shown again at once.
        restOn(list, 1);
        QVERIFY(silentPicture());
    }

    // The pictures kept belong to the pack they were drawn from: once another pack is opened, a
    // line shows the shape of that pack's sound, or none where that pack has no sound.
    void keptPicturesGoWithTheirPack() {
        KeshWindow window;
        TForm1& form = window.form;
        TListBox& list = *form.ListBox1;
        packOf({encode(window.folder, {.sample = full}), encode(window.folder, {.sample = half})})
            .write(window.folder.file("first.wad"));
        packOf({encode(window.folder, {.sample = silent})}).write(window.folder.file("second.wad"));
        QVERIFY(openPackThroughDialog(form, window.folder.file("first.wad")));
        for (int line : {0, 1}) {
            restOn(list, line);
            QTRY_VERIFY(!toolTipPicture().isNull());
        }
        const PictureReading half{toolTipPicture().toImage(), 1};
        QVERIFY(half.filled(0, half.image.width(), 0, Fill::Half));

        QVERIFY(openPackThroughDialog(form, window.folder.file("second.wad")));
        restOn(list, 0);
        QTRY_VERIFY(!toolTipPicture().isNull() && !shapesOf(form).computing());
        const PictureReading quiet{toolTipPicture().toImage(), 1};
        QVERIFY(quiet.filled(0, quiet.image.width(), 0, Fill::Flat));
        restOn(list, 1);
        QVERIFY(QToolTip::isVisible());
        QTRY_VERIFY(!shapesOf(form).computing());
        QTest::qWait(20);
        QVERIFY2(toolTipPicture().isNull(), qPrintable(QToolTip::text()));
    }

    // Resting on the line again while its picture is being computed goes on with that work: the
    // sound is read once, not anew from its start.
    void restingAgainGoesOnWithThePicture() {
        KeshWindow window;
        TForm1& form = window.form;
        const std::vector<char> loud =
            encode(window.folder,
                   {.channels = 2, .sampleRate = 44100, .frames = 44100 * 60, .sample = full});
        packOf({loud}).write(window.folder.file("loud.wad"));
        QVERIFY(openPackThroughDialog(form, window.folder.file("loud.wad")));
        const std::uint64_t before = bytesRead();
        restOn(*form.ListBox1, 0);
        QVERIFY(shapesOf(form).computing());
        // Half way through, before the window has heard of any result.
        const QDeadlineTimer deadline(20000);
        while (bytesRead() - before <= loud.size() / 2 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        restOn(*form.ListBox1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!toolTipPicture().isNull(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!shapesOf(form).computing(), 20000);
        QVERIFY2(bytesRead() - before < loud.size() + loud.size() / 4,
                 qPrintable(QStringLiteral("%1 of %2").arg(bytesRead() - before).arg(loud.size())));
    }

    // A picture that comes once the pointer has gone on to another widget's tooltip (a player
    // button's) is not put into that tooltip.
    void aPictureStaysOutOfAnotherWidgetsTooltip() {
        KeshWindow window;
        TForm1& form = window.form;
        packOf({encode(window.folder,
                       {.channels = 2, .sampleRate = 44100, .frames = 44100 * 20, .sample = full})})
            .write(window.folder.file("loud.wad"));
        QVERIFY(openPackThroughDialog(form, window.folder.file("loud.wad")));
        restOn(*form.ListBox1, 0);
        QVERIFY(shapesOf(form).computing());
        auto* play = form.MediaPlayer1->findChild<QWidget*>(QStringLiteral("Play"));
        QVERIFY(play);
        const QPoint at = play->rect().center();
        QHelpEvent rest(QEvent::ToolTip, at, play->mapToGlobal(at));
        QCoreApplication::sendEvent(play, &rest);
        QCOMPARE(QToolTip::text(), QStringLiteral("Play"));
        QTRY_VERIFY_WITH_TIMEOUT(!shapesOf(form).computing(), 20000);
        QTest::qWait(20);
        QCOMPARE(QToolTip::text(), QStringLiteral("Play"));
        QVERIFY(toolTipPicture().isNull());
    }

    // A tooltip that grows by its picture stays on the screen and never covers the pointer,
    // wherever on the screen the pointer rests: in its corners, at its edges and in its middle.
    void aGrownTooltipNeverCoversThePointer_data() {
        // The pointer, as a share of the screen (a negative height: pixels above its foot).
        QTest::addColumn<QPointF>("where");
        QTest::newRow("top left") << QPointF(0.01, 0.01);
        QTest::newRow("top right") << QPointF(0.99, 0.01);
        QTest::newRow("bottom left") << QPointF(0.01, 0.99);
        QTest::newRow("bottom right") << QPointF(0.99, 0.99);
        QTest::newRow("middle") << QPointF(0.5, 0.5);
        QTest::newRow("right edge") << QPointF(0.995, 0.5);
        QTest::newRow("foot") << QPointF(0.5, 0.995);
        QTest::newRow("top") << QPointF(0.5, 0.0);
        // Where the text alone does not fit below the pointer, so that Qt puts it above, and the
        // grown tooltip would reach down over the pointer: pixels above the foot, as negatives.
        for (int above : {26, 30, 33, 36, 40, 48})
            QTest::newRow(qPrintable(QStringLiteral("%1 pixels above the foot").arg(above)))
                << QPointF(0.3, -above);
    }
    void aGrownTooltipNeverCoversThePointer() {
        QFETCH(QPointF, where);
        KeshWindow window;
        TForm1& form = window.form;
        packOf({encode(window.folder, {.sample = half})}).write(window.folder.file("s.wad"));
        QVERIFY(openPackThroughDialog(form, window.folder.file("s.wad")));
        const QRect screen = form.screen()->availableGeometry();
        TListBox& list = *form.ListBox1;
        // The window moved so that the middle of line 0 is under the pointer; at the top and the
        // left, as near as the window can go while it stays on the screen.
        const QPoint at = list.visualItemRect(list.item(0)).center();
        const QPoint inWindow = list.viewport()->mapToGlobal(at) - form.pos();
        const QPoint pointer(
            std::max(screen.left() + inWindow.x(),
                     screen.left() + static_cast<int>(where.x() * (screen.width() - 1))),
            std::max(screen.top() + inWindow.y(),
                     where.y() < 0
                         ? screen.bottom() + static_cast<int>(where.y())
                         : screen.top() + static_cast<int>(where.y() * (screen.height() - 1))));
        form.move(form.pos() + pointer - list.viewport()->mapToGlobal(at));
        QTRY_COMPARE(list.viewport()->mapToGlobal(at), pointer);
        QCursor::setPos(pointer);
        QToolTip::hideText();
        QHelpEvent rest(QEvent::ToolTip, at, pointer);
        QCoreApplication::sendEvent(list.viewport(), &rest);
        QTRY_VERIFY(!toolTipPicture().isNull());
        QWidget* tip = shownToolTip();
        QVERIFY(tip);
        const QString place = QStringLiteral("tooltip at %1,%2 %3x%4, pointer at %5,%6")
                                  .arg(tip->x())
                                  .arg(tip->y())
                                  .arg(tip->width())
                                  .arg(tip->height())
                                  .arg(pointer.x())
                                  .arg(pointer.y());
        QVERIFY2(screen.contains(tip->geometry()), qPrintable(place));
        QVERIFY2(!tip->geometry().contains(pointer), qPrintable(place));
    }

    // The window closed while a long picture is computed stops reading at once, rather than
    // decode the rest of the sound first.
    void closingTheWindowStopsThePicture() {
        auto window = std::make_unique<KeshWindow>();
        const std::vector<char> sound =
            encode(window->folder,
                   {.channels = 2, .sampleRate = 44100, .frames = 44100 * 60, .sample = full});
        const std::string path = window->folder.file("loud.wad");
        packOf({sound}).write(path);
        QVERIFY(openPackThroughDialog(window->form, path));
        restOn(*window->form.ListBox1, 0);
        QVERIFY(shapesOf(window->form).computing());
        const std::uint64_t before = bytesRead();
        window.reset();
        QVERIFY2(bytesRead() - before < sound.size() / 2,
                 qPrintable(QString::number(bytesRead() - before)));
    }
};

KESH_GUI_TEST_MAIN(SoundPictureTest)
#include "sound_picture_test.moc"
