// A pack modded on a desktop: a sound dragged from a real file manager (pcmanfm-qt, beside the
// window on an X server of their own, tests/x-session.sh) onto a line, then Ctrl+S; kesh-pack,
// the real executable, then reads the pack as written, and its entry is compared sample for
// sample with libsoxr's own conversion of the file at the conversion's quality.
#include <sndfile.h>
#include <soxr.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/sound/sound_conversion.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/gui/support/x_desktop.h"
#include "tests/support/pack_builder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

namespace fs = std::filesystem;

constexpr int kBell = 5;
constexpr int kEditorRate = 48000;
constexpr int kEntryRate = 22050;

struct ToolRun {
    int status = -1;
    QString out;
};

ToolRun keshPack(const QStringList& arguments) {
    QProcess run;
    run.start(QStringLiteral(KESH_PACK), arguments);
    if (!run.waitForFinished(30000)) run.kill();
    return {run.exitCode(), QString::fromUtf8(run.readAllStandardOutput())};
}

// What an editor saves: 48 kHz stereo float; both channels hold a tone at 440 Hz and one at
// 15 kHz, which an entry at 22,050 Hz cannot hold, and the left one a tone at 1 kHz of its own.
std::vector<double> editedSamples(int frames) {
    std::vector<double> samples(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kEditorRate;
        const double both = 0.4 * std::sin(2 * std::numbers::pi * 440 * t) +
                            0.3 * std::sin(2 * std::numbers::pi * 15000 * t);
        samples[2 * static_cast<std::size_t>(i)] =
            both + 0.2 * std::sin(2 * std::numbers::pi * 1000 * t);
        samples[2 * static_cast<std::size_t>(i) + 1] = both;
    }
    return samples;
}

void writeSound(const std::string& path, int format, int rate, int channels,
                const std::vector<double>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    QVERIFY2(file, sf_strerror(nullptr));
    sf_writef_double(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(file);
}

// The samples of the sound in `bytes`, and its format.
std::vector<double> decoded(const std::vector<char>& bytes, const TempFolder& folder,
                            SF_INFO& info) {
    const std::string path = folder.file("decoded.wav");
    writeWholeFile(path, bytes);
    info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<double> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    fs::remove(path);
    return samples;
}

// The file made mono as the mean of its channels, resampled by libsoxr in one go at the
// conversion's own quality.
std::vector<double> libsoxrConversion(const std::vector<double>& stereo) {
    std::vector<double> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
    std::vector<double> out(mono.size() * kEntryRate / kEditorRate + 16);
    std::size_t made = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(kResamplingQuality, 0);
    const soxr_error_t error =
        soxr_oneshot(kEditorRate, kEntryRate, 1, mono.data(), mono.size(), nullptr, out.data(),
                     out.size(), &made, &io, &quality, nullptr);
    if (error) return {};
    out.resize(made);
    return out;
}

double rms(const std::vector<double>& samples) {
    double sum = 0;
    for (const double sample : samples) sum += sample * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace

class EditingDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(installed("pcmanfm-qt"), "pcmanfm-qt is not installed (scripts/install-deps.sh)");
        QVERIFY2(installed("xdotool"), "xdotool is not installed (scripts/install-deps.sh)");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // On X11, where the platform sends a request of its own for the Menu key too, the keys open
    // the list's menu once, at the current line, not where the pointer is.
    void menuKeysOpenOneMenu_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("Menu") << "Menu";
        QTest::newRow("Shift+F10") << "shift+F10";
    }
    void menuKeysOpenOneMenu() {
        QFETCH(QString, key);
        ShownPackWindow on;
        QVERIFY(on.opened && on.exposed);
        clickAt(on.line(1));
        QTRY_COMPARE(on.form.ListBox1->itemIndex(), std::optional<int>(1));
        pressKeys({key});
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()), 5000);
        QTest::qWait(300);
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(widget) && widget->isVisible()) ++shown;
        QCOMPARE(shown, 1);
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QRect line =
            QRect(on.form.ListBox1->viewport()->mapToGlobal(
                      on.form.ListBox1->visualItemRect(on.form.ListBox1->item(1)).topLeft()),
                  on.form.ListBox1->visualItemRect(on.form.ListBox1->item(1)).size());
        QVERIFY(menu->geometry().top() >= line.top() - 1 &&
                menu->geometry().top() <= line.bottom() + 1);
        pressKeys({"Escape"});
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(on.titlesShown.isEmpty());
    }

    // A WAV at 48 kHz stereo dropped from the file manager onto the line of a 22,050 Hz mono IMA
    // ADPCM entry, then Ctrl+S: the pack differs from the old one in that record alone, which is
    // like the original, and holds libsoxr's conversion of the file.
    void aSoundDroppedFromTheFileManagerIsWrittenIntoThePack() {
        ShownPackWindow on({.adjust = [](SoundPack& pack) {
            // Every record good, so that check --like judges likeness alone.
            pack.builder.record(3, "noise.wav", 0, 0);
            pack.builder.record(4, "past-end.wav", 0, 0);
            pack.builder.entry(
                kBell, "bell.wav",
                makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, .seconds = 0.5}));
        }});
        QVERIFY(on.opened && on.exposed);
        const std::string old = on.folder.file("old.wad");
        fs::copy_file(on.packPath, old);
        const fs::path shelf = on.folder.path() / "shelf";
        fs::create_directory(shelf);
        const std::vector<double> edited = editedSamples(kEditorRate);
        writeSound((shelf / "voice.wav").string(), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kEditorRate, 2,
                   edited);
        FileManager manager(shelf);
        QVERIFY(manager.shown());

        clickAt(manager.emptyPlace());
        pressKeys({"ctrl+a"});
        std::optional<QPoint> file;
        QTRY_VERIFY_WITH_TIMEOUT((file = manager.selectedFile()).has_value(), 10000);
        dragWithThePointer(*file, on.line(kBell));
        QTRY_VERIFY_WITH_TIMEOUT(on.session.changes().staged(kBell) != nullptr, 10000);
        QVERIFY(!on.form.ListBox1->item(kBell)->icon().isNull());
        QCOMPARE(on.form.ListBox1->item(kBell)->text(), QStringLiteral("bell.wav"));

        clickAt(on.line(kBell));
        pressKeys({"ctrl+s"});
        QTRY_VERIFY_WITH_TIMEOUT(!on.session.changes().any(), 10000);
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));

        const QString oldPack = QString::fromStdString(old);
        const QString newPack = QString::fromStdString(on.packPath);
        const ToolRun diff = keshPack({"diff", oldPack, newPack});
        const QStringList differences = diff.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(differences.size(), 2);
        QVERIFY2(differences[0].startsWith("entry 5 (bell.wav): length "), qPrintable(diff.out));
        QCOMPARE(differences[1], QStringLiteral("1 record differs"));

        const ToolRun check = keshPack({"check", newPack, "--like", oldPack});
        QCOMPARE(check.status, 0);
        QVERIFY2(check.out.endsWith(newPack + ": 0 records unlike " + oldPack + "\n"),
                 qPrintable(check.out));

        SF_INFO entry{};
        const std::vector<double> written =
            decoded(entryFromWindowCode(on.packPath, kBell), on.folder, entry);
        QCOMPARE(entry.format, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM);
        QCOMPARE(entry.samplerate, kEntryRate);
        QCOMPARE(entry.channels, 1);
        const std::vector<double> expected = libsoxrConversion(edited);
        QCOMPARE(expected.size(), std::size_t(kEntryRate));
        // IMA ADPCM comes in whole blocks: what lies past the sound is silence.
        QVERIFY(written.size() >= expected.size());
        QVERIFY(written.size() < expected.size() + 1024);
        std::vector<double> error(expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) error[i] = written[i] - expected[i];
        // What IMA ADPCM's four bits a sample lose (about 2 % here), and no more: a resampler
        // that lets the 15 kHz tone through as an alias at 7.05 kHz errs by some 60 %, a
        // channel mix other than the mean by more.
        qInfo("entry against libsoxr: error %.5f of %.5f", rms(error), rms(expected));
        QVERIFY2(rms(error) < 0.05 * rms(expected),
                 qPrintable(QString("error %1 of %2").arg(rms(error)).arg(rms(expected))));
    }
};

KESH_GUI_TEST_MAIN(EditingDesktopTest)
#include "editing_desktop_test.moc"
