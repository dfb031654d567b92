// A sound taken out of the window: dragged from its line or copied with Ctrl+C, it is written
// as "Salvare " writes it, beside the program, and that file is offered.
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <optional>

#include "platform/forms/file_offer.h"
#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/hostile_targets.h"

using namespace kesh;

Q_DECLARE_METATYPE(const HostileTarget*)

namespace {

// What a drag carried, taken where the window system's drag loop would begin.
struct StartedDrag {
    QStringList formats;
    Qt::DropActions allowed;
    Qt::DropAction proposed = Qt::IgnoreAction;
    bool busyCursor = false;
    // What the drop target got when it asked for the files, if it asked in the drag loop.
    QList<QUrl> taken;
    QPointer<QDrag> drag;
};

// What the drop target does while the drag loop runs.
enum class Target {
    Takes,      // asks for the files, twice as targets often do, and takes them
    AsksLater,  // asks only once the loop is over, as on X11 and Wayland
    TakesNone,  // is dropped on but asks for nothing (cancelled, or no file taken)
};

// Catches the drags started while it lives, instead of running them.
class DragCatcher {
public:
    explicit DragCatcher(Target target = Target::Takes)
        : previous_(setDragRunner(
              [this, target](QDrag& drag, Qt::DropActions allowed, Qt::DropAction proposed) {
                  StartedDrag started{drag.mimeData()->formats(),
                                      allowed,
                                      proposed,
                                      QGuiApplication::overrideCursor() != nullptr,
                                      {},
                                      &drag};
                  if (target == Target::Takes) {
                      started.taken = drag.mimeData()->urls();
                      if (drag.mimeData()->urls() != started.taken) started.taken.clear();
                  }
                  drags.push_back(started);
                  return target == Target::TakesNone ? Qt::IgnoreAction : Qt::CopyAction;
              })) {}
    ~DragCatcher() { setDragRunner(std::move(previous_)); }
    DragCatcher(const DragCatcher&) = delete;
    DragCatcher& operator=(const DragCatcher&) = delete;

    std::vector<StartedDrag> drags;

private:
    DragRunner previous_;
};

// As the window system's drag protocol lets the target ask once the loop is over: the drag has
// outlived whatever the loop left to be deleted.
QList<QUrl> askedAfterTheLoop(const StartedDrag& started) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (!started.drag) return {QUrl(QStringLiteral("drag was deleted"))};
    return started.drag->mimeData()->urls();
}

void sendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, to->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

// Presses the left button on `line`, moves the pointer `distance` pixels along the line with it
// held, step by step, and lets go.
void dragLine(TListBox& list, int line, int distance) {
    QWidget* viewport = list.viewport();
    const QPoint from = list.visualItemRect(list.item(line)).center() - QPoint(40, 0);
    sendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int moved = 1; moved <= distance; ++moved)
        sendMouse(viewport, QEvent::MouseMove, from + QPoint(moved, 0), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, from + QPoint(distance, 0), Qt::NoButton);
}

int beyondDragDistance() { return QApplication::startDragDistance() + 2; }

// What the clipboard holds before a copy that must leave it alone.
constexpr const char* kUntouched = "the clipboard as it was";

}  // namespace

Q_DECLARE_METATYPE(Target)

class TakeOutTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QGuiApplication::clipboard()->setText(QString::fromLatin1(kUntouched)); }

    // The file is written when the target asks for it, during the drag loop or after it.
    void draggedLineIsWrittenWhenTheTargetAsks_data() {
        QTest::addColumn<Target>("target");
        QTest::newRow("asked in the drag loop") << Target::Takes;
        QTest::newRow("asked after the drag loop") << Target::AsksLater;
    }
    void draggedLineIsWrittenWhenTheTargetAsks() {
        QFETCH(Target, target);
        PackWindow on;
        QVERIFY(on.opened);
        TMediaPlayer& player = *on.form.MediaPlayer1;
        on.preview(0);
        player.press(PlayerButton::Play);
        on.titlesShown.clear();
        DragCatcher catcher(target);
        dragLine(*on.form.ListBox1, 1, beyondDragDistance());

        QCOMPARE(catcher.drags.size(), std::size_t(1));
        const StartedDrag& drag = catcher.drags.front();
        const std::string saved = on.inProgram("long.wav");
        const QList<QUrl> url{QUrl::fromLocalFile(QString::fromStdString(saved))};
        QCOMPARE(drag.formats, QStringList{"text/uri-list"});
        QCOMPARE(drag.allowed, Qt::DropActions(Qt::CopyAction));
        QCOMPARE(drag.proposed, Qt::CopyAction);
        QVERIFY(!drag.busyCursor);
        if (target == Target::AsksLater) {
            // Nothing is written before the target asks.
            QVERIFY(!std::filesystem::exists(saved));
            QVERIFY(on.titlesShown.isEmpty());
            QCOMPARE(askedAfterTheLoop(drag), url);
            // Asked again, it gives the same file and writes nothing more.
            QCOMPARE(askedAfterTheLoop(drag), url);
        } else {
            QCOMPARE(drag.taken, url);
        }
        QCOMPARE(readWholeFile(saved), on.pack.entryBytes(1));
        // Written as "Salvare " writes, once, but the player goes on as it was.
        QCOMPARE(on.titlesShown, (QStringList{"Saving the sound... | hourglass | player enabled",
                                              "Done. | hourglass | player enabled"}));
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(player.mode(), DeviceMode::Playing);
        QVERIFY(on.previewFileHolds(0));
        QCOMPARE(on.form.ListBox1->itemIndex(), std::optional<int>(1));
    }

    // A drag that is cancelled, or dropped where no file is taken, writes nothing: a user's own
    // file of that name stays, and the caption and cursor stay as they were.
    void dragThatTakesNoFileWritesNothing() {
        PackWindow on;
        QVERIFY(on.opened);
        const std::string own = on.inProgram("long.wav");
        writeWholeFile(own, {'m', 'i', 'n', 'e'});
        const auto before = folderSnapshot(on.folder.path());
        DragCatcher catcher(Target::TakesNone);
        dragLine(*on.form.ListBox1, 1, beyondDragDistance());
        QCOMPARE(catcher.drags.size(), std::size_t(1));
        QCoreApplication::processEvents();
        QCOMPARE(folderSnapshot(on.folder.path()), before);
        QVERIFY(on.titlesShown.isEmpty());
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Kesh"));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A hand-over of an entry whose file is the preview file lets the player go first, as
    // "Salvare " does, so that the loaded sound and the file never differ.
    void handOverOfThePreviewFileClosesThePlayer_data() {
        QTest::addColumn<bool>("drag");
        QTest::newRow("drag") << true;
        QTest::newRow("Ctrl+C") << false;
    }
    void handOverOfThePreviewFileClosesThePlayer() {
        QFETCH(bool, drag);
        PackWindow on({.adjust = [](SoundPack& pack) {
            pack.builder.entry(10, "tempo.wav", pack.entryBytes(1));
        }});
        QVERIFY(on.opened);
        TMediaPlayer& player = *on.form.MediaPlayer1;
        on.preview(0);
        player.press(PlayerButton::Play);
        DragCatcher catcher;
        on.select(10);
        if (drag)
            dragLine(*on.form.ListBox1, 10, beyondDragDistance());
        else
            QTest::keyClick(on.form.ListBox1, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(on.previewFileHolds(10));
        QCOMPARE(player.mode(), DeviceMode::NotOpen);
        for (const PlayerButton button : kPlayerButtons) QVERIFY(!player.buttonActive(button));
    }

    // Only a press on a line with data and a move beyond the drag distance start a drag.
    void noDragWithoutDataOrDistance_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("distance");
        QTest::newRow("empty record") << 2 << beyondDragDistance();
        QTest::newRow("record without data") << 5 << beyondDragDistance();
        QTest::newRow("within the drag distance") << 1 << QApplication::startDragDistance() - 1;
    }
    void noDragWithoutDataOrDistance() {
        QFETCH(int, line);
        QFETCH(int, distance);
        PackWindow on;
        QVERIFY(on.opened);
        DragCatcher catcher;
        dragLine(*on.form.ListBox1, line, distance);
        QVERIFY(catcher.drags.empty());
        QVERIFY(on.titlesShown.isEmpty());
        QVERIFY(std::filesystem::is_empty(on.programFolder()));
        // The press selected the line, as a click does.
        QCOMPARE(on.form.ListBox1->itemIndex(), std::optional<int>(line));
    }

    void ctrlCCopiesTheSavedFile() {
        PackWindow on;
        QVERIFY(on.opened);
        on.preview(1);
        on.select(0);
        QTest::keyClick(on.form.ListBox1, Qt::Key_C, Qt::ControlModifier);

        const std::string saved = on.inProgram("short.wav");
        QCOMPARE(readWholeFile(saved), on.pack.entryBytes(0));
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(saved));
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QCOMPARE(copied->urls(), QList<QUrl>{url});
        QCOMPARE(copied->data("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Stopped);
        QVERIFY(on.previewFileHolds(1));
    }

    // A held Ctrl+C repeats; the file is written and handed over once.
    void heldCtrlCHandsOverOnce() {
        PackWindow on;
        QVERIFY(on.opened);
        on.select(0);
        QTest::keyPress(on.form.ListBox1, Qt::Key_C, Qt::ControlModifier);
        for (int repeat = 0; repeat < 5; ++repeat) {
            QKeyEvent again(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"),
                            true);
            QCoreApplication::sendEvent(on.form.ListBox1, &again);
        }
        QTest::keyRelease(on.form.ListBox1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(on.titlesShown, (QStringList{"Saving the sound... | hourglass | player disabled",
                                              "Done. | hourglass | player disabled"}));
        QCOMPARE(readWholeFile(on.inProgram("short.wav")), on.pack.entryBytes(0));
    }

    void ctrlCWithoutDataDoesNothing_data() {
        QTest::addColumn<int>("line");
        QTest::newRow("no line selected") << -1;
        QTest::newRow("empty record") << 2;
        QTest::newRow("record without data") << 7;
    }
    void ctrlCWithoutDataDoesNothing() {
        QFETCH(int, line);
        PackWindow on;
        QVERIFY(on.opened);
        if (line >= 0) on.select(line);
        QTest::keyClick(on.form.ListBox1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(kUntouched));
        QVERIFY(on.titlesShown.isEmpty());
        QVERIFY(std::filesystem::is_empty(on.programFolder()));
    }

    // A name the save refuses, or a write that fails, ends in its error box, whenever the
    // target asked: the target gets no file, the clipboard keeps what it had, and nothing on disk
    // changes.
    void refusedWriteOffersNothing_data() {
        QTest::addColumn<const HostileTarget*>("row");
        QTest::addColumn<QString>("how");
        for (const HostileTarget& row : hostileTargets()) {
            QTest::addRow("drag over %s", row.name) << &row << "drag";
            QTest::addRow("drag asked later over %s", row.name) << &row << "drag asked later";
            QTest::addRow("Ctrl+C over %s", row.name) << &row << "Ctrl+C";
        }
    }
    void refusedWriteOffersNothing() {
        QFETCH(const HostileTarget*, row);
        QFETCH(QString, how);
        // Entry 0 is saved as "short.wav".
        PackWindow on({.at = row->packAtTarget ? "program/short.wav" : "sounds.wad"});
        QVERIFY(on.opened);
        const std::string outside = on.folder.file("outside/precious");
        std::filesystem::create_directory(on.folder.file("outside"));
        writeWholeFile(outside, {'k', 'e', 'e', 'p'});
        row->make(on.inProgram("short.wav"), outside);
        const auto before = folderSnapshot(on.folder.path());
        on.select(0);

        DragCatcher catcher(how == "drag asked later" ? Target::AsksLater : Target::Takes);
        QList<QUrl> takenLater;
        ShownErrorBox box;
        {
            std::optional<FileSizeLimit> full;
            if (row->fileSizeLimit) full.emplace(*row->fileSizeLimit);
            box = on.failing([&] {
                if (how == "Ctrl+C")
                    return QTest::keyClick(on.form.ListBox1, Qt::Key_C, Qt::ControlModifier);
                dragLine(*on.form.ListBox1, 0, beyondDragDistance());
                if (how == "drag asked later" && !catcher.drags.empty())
                    takenLater = askedAfterTheLoop(catcher.drags.front());
            });
        }
        QVERIFY(box.shown);
        QCOMPARE(box.text, QString::fromStdString(row->text + "."));
        QCOMPARE(catcher.drags.size(), std::size_t(how == "Ctrl+C" ? 0 : 1));
        for (const StartedDrag& drag : catcher.drags) QVERIFY(drag.taken.isEmpty());
        QVERIFY(takenLater.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(kUntouched));
        QCOMPARE(folderSnapshot(on.folder.path()), before);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The URL names the file's bytes exactly, also where they are no UTF-8.
    void urlsNameTheBytes_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("plain") << QByteArray("/a/b.wav") << QByteArray("file:///a/b.wav");
        QTest::newRow("space and hash")
            << QByteArray("/a b/#1.wav") << QByteArray("file:///a%20b/%231.wav");
        QTest::newRow("UTF-8") << QByteArray("/caf\xC3\xA9.wav")
                               << QByteArray("file:///caf%C3%A9.wav");
        QTest::newRow("Latin-1") << QByteArray("/caf\xE9.wav") << QByteArray("file:///caf%E9.wav");
    }
    void urlsNameTheBytes() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, url);
        QCOMPARE(fileUrl(path.toStdString()).toEncoded(), url);
    }
};

KESH_GUI_TEST_MAIN(TakeOutTest)
#include "take_out_test.moc"
