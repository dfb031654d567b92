// The tooltip on each line of the list says what kesh-pack list says of the record, and
// reading it for the tooltip touches neither the preview file nor the player.
#include <QHelpEvent>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <map>

#include "pack/pack_format.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/support/pack_builder.h"
#include "tests/support/wav_maker.h"

using namespace kesh;

namespace {

// The tooltip the list shows with the pointer resting on `line`.
QString tooltipOn(TListBox& list, int line) {
    QToolTip::hideText();
    const QPoint at = list.visualItemRect(list.item(line)).center();
    QHelpEvent rest(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &rest);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// kesh-pack list's sound column for every record of the pack, by index.
std::map<int, QString> soundColumnOf(const std::string& pack) {
    QProcess tool;
    tool.start(QStringLiteral(KESH_PACK), {QStringLiteral("list"), QString::fromStdString(pack)});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return {};
    // index, length, offset, status, sound, name; the columns are set apart by two spaces or
    // more, and no status, sound or (here) name holds two spaces.
    const QRegularExpression row(
        QStringLiteral(R"(^\s*(\d+)\s+\d+\s+-?\d+  (.+?)\s{2,}(.+?)\s{2,}\S+$)"));
    std::map<int, QString> sounds;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch match = row.match(line);
        if (match.hasMatch()) sounds[match.captured(1).toInt()] = match.captured(3);
    }
    return sounds;
}

QString grouped(qsizetype number) { return QLocale(QLocale::English).toString(number); }

}  // namespace

class TooltipTest : public QObject {
    Q_OBJECT
private slots:
    void eachLineSaysWhatKeshPackListSays() {
        KeshWindow window;
        TForm1& form = window.form;
        const std::string path = window.folder.file("sounds.wad");
        PackBuilder pack;
        const std::vector<char> ima = makeWav(
            {.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, .sampleRate = 22050, .seconds = 0.4});
        const std::vector<char> stereo =
            makeWav({.sampleRate = 44100, .channels = 2, .seconds = 1.5});
        pack.entry(0, "ima.wav", ima);
        pack.entry(1, "stereo.wav", stereo);
        pack.record(2, "empty.wav", 0, 0);
        pack.entry(4, "garbage.wav", patternBytes(3000, 4));
        pack.record(3, "past-end.wav", 100, static_cast<std::uint32_t>(pack.bytes().size() - 50));
        for (int i = 5; i < 123; ++i) pack.record(i, "entry" + std::to_string(i), 0, 0);
        pack.write(path);
        QVERIFY(openPackThroughDialog(form, path));

        // libsndfile counts 9,153 frames in the IMA sound, 0.415 s.
        const std::vector<std::pair<int, QString>> table = {
            {0, QStringLiteral("0.42 s · 22,050 Hz · mono · IMA ADPCM · %1 bytes")
                    .arg(grouped(ima.size()))},
            {1, QStringLiteral("1.50 s · 44,100 Hz · stereo · Signed 16 bit PCM · %1 bytes")
                    .arg(grouped(stereo.size()))},
            {2, QStringLiteral("empty")},
            {3, QStringLiteral("past the end of the pack")},
            {4, QStringLiteral("not a sound: Format not recognised.")},
            {122, QStringLiteral("empty")},
        };
        const std::map<int, QString> listed = soundColumnOf(path);
        QCOMPARE(listed.size(), std::size_t(123));
        for (const auto& [line, text] : table) {
            form.ListBox1->scrollToItem(form.ListBox1->item(line));
            QCOMPARE(tooltipOn(*form.ListBox1, line), text);
            QCOMPARE(listed.at(line), text);
        }
        // Hovering wrote no preview and left the player as it was.
        QVERIFY(!std::filesystem::exists(window.inProgram("tempo.wav")));
        QVERIFY(!form.MediaPlayer1->isEnabled());
        QCOMPARE(form.MediaPlayer1->mode(), DeviceMode::NotOpen);
        QCOMPARE(form.windowTitle(), QStringLiteral("Kesh"));

        // A text is kept until the next open, even when the pack changes beneath it.
        form.ListBox1->scrollToTop();
        // Over the sound, the first entry behind the directory; the record stays as it was.
        pack.poke(pack_format::kMinimumPackSize, patternBytes(ima.size(), 1));
        pack.write(path);
        QCOMPARE(tooltipOn(*form.ListBox1, 0), table.front().second);
        QVERIFY(openPackThroughDialog(form, path));
        QCOMPARE(tooltipOn(*form.ListBox1, 0),
                 QStringLiteral("not a sound: Format not recognised."));
    }
};

KESH_GUI_TEST_MAIN(TooltipTest)
#include "tooltip_test.moc"
