#include <QGuiApplication>
#include <QTest>
#include <filesystem>
#include <set>

#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"

using namespace kesh;

Q_DECLARE_METATYPE(DeviceMode)

namespace {

std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

// The sound pack with record 10 named `name` and holding the short sound.
PackSetup withRecord10Named(const std::string& name) {
    return {
        .adjust = [name](SoundPack& pack) { pack.builder.entry(10, name, pack.entryBytes(0)); }};
}

}  // namespace

class SaveTest : public QObject {
    Q_OBJECT
private slots:
    void saveWritesTheEntryUnderItsName() {
        PackWindow on;
        QVERIFY(on.opened);
        writeWholeFile(on.inProgram("long.wav"), std::vector<char>(100000, 'o'));
        on.save(1);
        QCOMPARE(readWholeFile(on.inProgram("long.wav")), on.pack.entryBytes(1));
        // At the end "Done." shows while the hourglass is still up.
        QCOMPARE(on.titlesShown, (QStringList{"Saving the sound... | hourglass | player disabled",
                                              "Done. | hourglass | player disabled"}));
        QVERIFY(!QGuiApplication::overrideCursor());
        // Saved again, the file is replaced by an identical one.
        on.save(1);
        QCOMPARE(readWholeFile(on.inProgram("long.wav")), on.pack.entryBytes(1));
        QCOMPARE(filesIn(on.programFolder()), std::set<std::string>{"long.wav"});
    }

    void storedNamesCannotLeaveTheProgramFolder_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("saved");
        QTest::newRow("parent references") << QByteArray("..\\..\\x.wav") << "x.wav";
        QTest::newRow("drive") << QByteArray("C:y.wav") << "y.wav";
        QTest::newRow("absolute") << QByteArray("/tmp/z.wav") << "z.wav";
        QTest::newRow("folders both ways") << QByteArray("a/b\\c.wav") << "c.wav";
        QTest::newRow("Windows-1252") << QByteArray("caf\xE9.wav") << "caf\u00E9.wav";
    }
    void storedNamesCannotLeaveTheProgramFolder() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, saved);
        PackWindow on(withRecord10Named(stored.toStdString()));
        QVERIFY(on.opened);
        on.save(10);
        QCOMPARE(filesIn(on.programFolder()), std::set<std::string>{saved.toStdString()});
        QCOMPARE(readWholeFile(on.inProgram(saved.toStdString())), on.pack.entryBytes(0));
        // Nothing lands beside the program folder.
        QCOMPARE(
            filesIn(on.folder.path()),
            (std::set<std::string>{"program", "program/" + saved.toStdString(), "sounds.wad"}));
    }

    // The file is named as the pack names the entry, whatever the line shows.
    void theSavedFileIsNamedByThePackNotByTheLine() {
        PackWindow on;
        QVERIFY(on.opened);
        on.form.ListBox1->item(1)->setText(QStringLiteral("shown.wav"));
        on.save(1);
        QCOMPARE(filesIn(on.programFolder()), std::set<std::string>{"long.wav"});
        QCOMPARE(readWholeFile(on.inProgram("long.wav")), on.pack.entryBytes(1));
    }

    // A save that fails ends where it failed, with a preview loaded: its title stays, the cursor
    // is normal (also while the error box is up), and no file is written. The player is closed
    // only once the copy is complete, so a failed read or write leaves it as it was.
    void failedSaveEndsWhereItFailed_data() {
        // The line saved: 4, past the end of the pack, or 10, under the name `stored`.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("line");
        QTest::addColumn<DeviceMode>("mode");
        QTest::newRow("read past the end") << QByteArray() << 4 << DeviceMode::Stopped;
        QTest::newRow("empty name") << QByteArray() << 10 << DeviceMode::Stopped;
        QTest::newRow("dots") << QByteArray("..") << 10 << DeviceMode::Stopped;
        QTest::newRow("folder only") << QByteArray("sounds\\") << 10 << DeviceMode::Stopped;
        QTest::newRow("too long") << QByteArray(200, '\xE9') << 10 << DeviceMode::Stopped;
    }
    void failedSaveEndsWhereItFailed() {
        QFETCH(QByteArray, stored);
        QFETCH(int, line);
        QFETCH(DeviceMode, mode);
        PackWindow on(line == 10 ? withRecord10Named(stored.toStdString()) : PackSetup{});
        QVERIFY(on.opened);
        on.preview(0);

        const ShownErrorBox box = on.failing([&] { on.save(line); });
        QVERIFY(box.shown);
        QVERIFY(!box.busyCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Saving the sound..."));
        QCOMPARE(filesIn(on.programFolder()), std::set<std::string>{"tempo.wav"});
        QVERIFY(on.previewFileHolds(0));
        QVERIFY(on.form.MediaPlayer1->isEnabled());
        QCOMPARE(on.form.MediaPlayer1->mode(), mode);
    }

    void saveClosesTheLoadedPreview() {
        PackWindow on;
        QVERIFY(on.opened);
        TMediaPlayer& player = *on.form.MediaPlayer1;
        on.preview(1);
        player.press(PlayerButton::Play);
        QTRY_VERIFY(player.position() > 0);

        on.save(0);
        QCOMPARE(player.mode(), DeviceMode::NotOpen);
        // The player still takes input; its buttons grey until the next preview.
        QVERIFY(player.isEnabled());
        for (const PlayerButton button : kPlayerButtons) QVERIFY(!player.buttonActive(button));
        QVERIFY(on.previewFileHolds(1));
        QCOMPARE(readWholeFile(on.inProgram("short.wav")), on.pack.entryBytes(0));
    }
};

KESH_GUI_TEST_MAIN(SaveTest)
#include "save_test.moc"
