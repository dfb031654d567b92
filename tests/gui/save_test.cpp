#include <QGuiApplication>
#include <QTest>
#include <filesystem>
#include <set>

#include "error_box_reader.h"
#include "gui_test_main.h"
#include "sound_pack.h"
#include "window_driver.h"

namespace {

std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

// A window with the sound pack open, `extra` records renamed to point at the short sound.
struct SaveWindow {
    explicit SaveWindow(const std::vector<std::pair<int, std::string>>& renamed = {})
        : pack(window.folder.file("sounds.wad")) {
        for (const auto& [index, name] : renamed) {
            const std::vector<char> data = pack.entryBytes(0);
            pack.builder.entry(index, name, data);
        }
        pack.builder.write(window.folder.file("sounds.wad"));
        openPackThroughDialog(window.form, window.folder.file("sounds.wad"));
    }

    void save(int line) {
        window.form.ListBox1->setCurrentRow(line);
        window.form.SalvarComo1->trigger();
    }

    ShownErrorBox saveFailing(int line) {
        window.form.ListBox1->setCurrentRow(line);
        return errorBoxShownBy([&] { postToLoop(window.form.SalvarComo1, &QAction::trigger); });
    }

    KeshWindow window;
    SoundPack pack;
};

}  // namespace

class SaveTest : public QObject {
    Q_OBJECT
private slots:
    // Runs first, while no pack has been opened in this process.
    void nothingHappensBeforeAPackIsOpened() {
        KeshWindow window;
        window.form.SalvarComo1->trigger();
        QCOMPARE(window.form.windowTitle(), QStringLiteral("Kesh"));
        QVERIFY(filesIn(window.programFolder()).empty());
    }

    void nothingHappensWithoutASelectedLineWithData() {
        SaveWindow on;
        on.window.form.SalvarComo1->trigger();
        on.save(2);  // no data
        QCOMPARE(on.window.form.windowTitle(), QStringLiteral("Kesh"));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(filesIn(on.window.programFolder()).empty());
    }

    void saveWritesTheEntryUnderItsName() {
        SaveWindow on;
        writeWholeFile(on.window.inProgram("long.wav"), std::vector<char>(100000, 'o'));
        on.save(1);
        QCOMPARE(readWholeFile(on.window.inProgram("long.wav")), on.pack.entryBytes(1));
        QCOMPARE(on.window.form.windowTitle(), QStringLiteral("Done."));
        QVERIFY(!QGuiApplication::overrideCursor());
        on.save(1);
        QCOMPARE(readWholeFile(on.window.inProgram("long.wav")), on.pack.entryBytes(1));
        QCOMPARE(filesIn(on.window.programFolder()), std::set<std::string>{"long.wav"});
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
        SaveWindow on({{10, stored.toStdString()}});
        on.save(10);
        QCOMPARE(filesIn(on.window.programFolder()), std::set<std::string>{saved.toStdString()});
        QCOMPARE(readWholeFile(on.window.inProgram(saved.toStdString())), on.pack.entryBytes(0));
        // Nothing lands beside the program folder.
        QCOMPARE(
            filesIn(on.window.folder.path()),
            (std::set<std::string>{"program", "program/" + saved.toStdString(), "sounds.wad"}));
    }

    void namesThatNameNoFileFail_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << "File access denied.";
        QTest::newRow("dots") << QByteArray("..") << "File access denied.";
        QTest::newRow("folder only") << QByteArray("sounds\\") << "File access denied.";
        QTest::newRow("too long") << QByteArray(200, '\xE9') << "I/O error 206.";
    }
    void namesThatNameNoFileFail() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        SaveWindow on({{10, stored.toStdString()}});
        const ShownErrorBox box = on.saveFailing(10);
        QVERIFY(box.shown);
        QCOMPARE(box.text, text);
        QVERIFY(filesIn(on.window.programFolder()).empty());
        QCOMPARE(on.window.form.windowTitle(), QStringLiteral("Saving the sound..."));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void saveClosesTheLoadedPreview() {
        SaveWindow on;
        TForm1& form = on.window.form;
        form.ListBox1->setCurrentRow(1);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        form.MediaPlayer1->press(PlayerButton::Play);
        QTRY_VERIFY(form.MediaPlayer1->position() > 0);

        on.save(0);
        QCOMPARE(form.MediaPlayer1->mode(), DeviceMode::NotOpen);
        QVERIFY(form.MediaPlayer1->isEnabled());
        for (const PlayerButton button : kPlayerButtons)
            QVERIFY(!form.MediaPlayer1->buttonActive(button));
        QCOMPARE(readWholeFile(on.window.inProgram("tempo.wav")), on.pack.entryBytes(1));
        QCOMPARE(readWholeFile(on.window.inProgram("short.wav")), on.pack.entryBytes(0));

        // The player still takes the keyboard, but with no sound open its buttons have nothing
        // to act on.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.MediaPlayer1->setFocus(Qt::TabFocusReason);
        const ShownErrorBox box =
            errorBoxShownBy([&] { QTest::keyClick(form.MediaPlayer1, Qt::Key_Space); });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("No MCI device open."));
    }

    void failedReadLeavesThePreviewLoaded() {
        SaveWindow on;
        TForm1& form = on.window.form;
        form.ListBox1->setCurrentRow(0);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        const ShownErrorBox box = on.saveFailing(4);
        QCOMPARE(box.text, QStringLiteral("Read beyond end of file."));
        QCOMPARE(form.MediaPlayer1->mode(), DeviceMode::Stopped);
        QCOMPARE(filesIn(on.window.programFolder()), std::set<std::string>{"tempo.wav"});
    }
};

KESH_GUI_TEST_MAIN(SaveTest)
#include "save_test.moc"
