// Changing the pack in the window: a line's sound replaced with a file (through the list's
// context menu and a real file dialog, or a drop onto the line), the line's mark and hint, the
// original played against it, undo and redo, the pack written in place or as a new pack, and the
// box that asks about changes not written. The menu bar, the lines' texts and the window's other
// keys stay as they were.
#include <sndfile.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pack/audio_pack.h"
#include "pack/source_check.h"
#include "platform/forms/tooltip_picture.h"
#include "tests/gui/support/drag_driver.h"
#include "tests/gui/support/error_box_reader.h"
#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "tests/gui/support/modal_driver.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/pack_builder.h"
#include "tests/support/wav_maker.h"
#include "ui/line_shapes.h"
#include "ui/list_context_menu.h"

using namespace kesh;

namespace {

namespace fs = std::filesystem;

// The record the tests replace: 22,050 Hz mono IMA ADPCM, silent, as a game's sounds are.
constexpr int kBell = 5;

// The window with the sound pack, record 5 "bell.wav" a silent IMA ADPCM sound, and what an
// editor saves beside it: "voice.wav", 48 kHz stereo float.
struct EditWindow : PackWindow {
    EditWindow()
        : PackWindow({.adjust = [](SoundPack& pack) {
              pack.builder.entry(kBell, "bell.wav",
                                 makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                                          .seconds = 0.5,
                                          .amplitude = 0.0}));
          }}) {
        voice = folder.file("voice.wav");
        writeWholeFile(voice, makeWav({.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                       .sampleRate = 48000,
                                       .channels = 2,
                                       .seconds = 1.2,
                                       .amplitude = 0.9}));
    }

    // The staged content of `line`, read through the session: what the pack will hold.
    std::vector<char> staged(int line) const {
        const PackChanges::Content& content = session.changes().staged(line);
        if (!content) return {};
        std::vector<char> bytes(content->size);
        bytes.resize(content->file.readAt(0, bytes.data(), bytes.size()));
        return bytes;
    }
    // The hidden staging folders in the program folder.
    std::vector<fs::path> stagingFolders() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(programFolder()))
            if (entry.path().filename().string().starts_with(".kesh-staging-"))
                found.push_back(entry.path());
        return found;
    }

    std::string voice;
};

// How a context menu is asked for.
enum class MenuAsked { RightClick, MenuKey, ShiftF10 };

// Opens the list's context menu on `line` as a user does, and gives it once it shows.
QMenu* contextMenu(PackWindow& on, int line, MenuAsked how) {
    TListBox& list = *on.form.ListBox1;
    list.scrollToItem(list.item(line));
    const QPoint at = list.visualItemRect(list.item(line)).center();
    if (how == MenuAsked::RightClick) {
        // The press selects the line, the release asks for the menu there.
        QTest::mousePress(list.viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list.viewport(), &click);
    } else {
        list.setCurrentRow(line);
        list.setFocus();
        if (how == MenuAsked::MenuKey)
            QTest::keyClick(&list, Qt::Key_Menu);
        else
            QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    }
    QMenu* menu = nullptr;
    (void)QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return menu;
}

// Chooses `action` in the open menu with a click on it.
void clickItem(QMenu* menu, QAction* action) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// Waits until a file dialog's folder is listed, as a user would see it before typing.
void waitForListing(QFileDialog* dialog) {
    if (auto* model = dialog->findChild<QFileSystemModel*>()) {
        (void)QTest::qWaitFor([&] {
            const QModelIndex folder = model->index(dialog->directory().absolutePath());
            return !model->canFetchMore(folder) && model->rowCount(folder) > 0;
        });
        QCoreApplication::processEvents();
    }
}

// Types `path` into the file dialog that `action` shows and presses its `button` (Open, Save);
// what the dialog showed is given: its title, its filters.
struct DialogSeen {
    bool shown = false;
    QStringList filters;
    QString folder;
};
DialogSeen typeIntoFileDialog(const std::function<void()>& action, const QString& path,
                              QDialogButtonBox::StandardButton button) {
    DialogSeen seen;
    ModalDriver<QFileDialog> driver([&](QFileDialog* dialog) {
        seen.filters = dialog->nameFilters();
        seen.folder = dialog->directory().absolutePath();
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!buttons || !buttons->button(button)) return;
        waitForListing(dialog);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return;
        edit->setText(path);
        buttons->button(button)->click();
    });
    action();
    seen.shown = QTest::qWaitFor([&] { return driver.handled(); });
    return seen;
}

// Replaces `line`'s sound with the file at `path` through the context menu and its dialog.
bool replaceThroughTheMenu(PackWindow& on, int line, const std::string& path) {
    QMenu* menu = contextMenu(on, line, MenuAsked::RightClick);
    if (!menu) return false;
    return typeIntoFileDialog([&] { clickItem(menu, on.form.ReplaceWith1); },
                              QString::fromStdString(path), QDialogButtonBox::Open)
        .shown;
}

// What the box about changes showed, and the button pressed in it.
struct AskedBox {
    bool shown = false;
    QString title;
    QString text;
    QStringList buttons;
};
AskedBox answerChangesBox(const std::function<void()>& action, const QString& answer) {
    AskedBox seen;
    ModalDriver<QMessageBox> driver([&](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == answer) return button->click();
    });
    action();
    seen.shown = QTest::qWaitFor([&] { return driver.handled(); });
    return seen;
}

// The line's hint, as the list shows it with the pointer resting on the line.
QString hintOf(TListBox& list, int line) {
    QToolTip::hideText();
    list.scrollToItem(list.item(line));
    const QPoint at = list.visualItemRect(list.item(line)).center();
    QHelpEvent rest(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &rest);
    return list.item(line)->toolTip();
}

// The drawn pixels of the picture above the line's hint, once it is there.
int inkOfPicture(TListBox& list, int line) {
    hintOf(list, line);
    if (!QTest::qWaitFor([] { return !toolTipPicture().isNull(); })) return -1;
    const QImage image = toolTipPicture().toImage();
    const QColor background = image.pixelColor(0, 0);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) ++ink;
    return ink;
}

// What libsndfile reads in the bytes.
SF_INFO soundOf(const std::vector<char>& bytes, const TempFolder& folder) {
    const std::string path = folder.file("decoded.wav");
    writeWholeFile(path, bytes);
    SF_INFO info{};
    if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info)) sf_close(file);
    fs::remove(path);
    return info;
}

bool marked(const TListBox& list, int line) { return !list.item(line)->icon().isNull(); }

QString description(const TListBox& list, int line) {
    return list.item(line)->data(Qt::AccessibleDescriptionRole).toString();
}

// Presses `keys` on the list as a user does, the window active (with no window manager, a
// dialog that closed hands the activation back to nobody).
void press(PackWindow& on, QKeyCombination keys) {
    QVERIFY(on.activate());
    on.form.ListBox1->setFocus();
    QTest::keyClick(on.form.ListBox1, keys.key(), keys.keyboardModifiers());
}

}  // namespace

class EditingTest : public QObject {
    Q_OBJECT
private slots:
    // The menu offers the editing items on the line, by right click and from the keyboard, with
    // their keys; what has nothing to act on is greyed.
    void contextMenuOffersTheItems_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("right click") << int(MenuAsked::RightClick);
        QTest::newRow("Menu key") << int(MenuAsked::MenuKey);
        QTest::newRow("Shift+F10") << int(MenuAsked::ShiftF10);
    }
    void contextMenuOffersTheItems() {
        QFETCH(int, how);
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        QMenu* menu = contextMenu(on, 1, MenuAsked(how));
        QVERIFY(menu);
        QStringList items;
        for (QAction* action : menu->actions())
            items << (action->isSeparator()
                          ? QStringLiteral("-")
                          : action->text() + QLatin1Char(' ') + action->shortcut().toString() +
                                (action->isEnabled() ? "" : " (greyed)"));
        menu->close();
        QCOMPARE(items,
                 (QStringList{"Play as you select ", "-", "Replace with\u2026 ",
                              "Play original Ctrl+P", "Restore original  (greyed)", "-",
                              "Undo Ctrl+Z (greyed)", "Redo Ctrl+Shift+Z (greyed)", "-",
                              "Write pack Ctrl+S (greyed)", "Write pack as\u2026 Ctrl+Shift+S"}));
        QCOMPARE(on.form.ListBox1->itemIndex(), std::optional<int>(1));
        // Nothing was done by asking.
        QVERIFY(on.titlesShown.isEmpty());
        QVERIFY(fs::is_empty(on.programFolder()));
    }

    // On a line with no data nothing can be played; before a pack is open nothing can be done.
    void itemsWithNothingToActOnAreGreyed() {
        EditWindow on;
        QVERIFY(on.opened);
        QMenu* menu = contextMenu(on, 2, MenuAsked::RightClick);
        QVERIFY(menu);
        menu->close();
        QVERIFY(on.form.ReplaceWith1->isEnabled());
        QVERIFY(!on.form.PlayOriginal1->isEnabled());
        KeshWindow fresh;
        for (QAction* action :
             {fresh.form.ReplaceWith1, fresh.form.PlayOriginal1, fresh.form.RestoreOriginal1,
              fresh.form.Undo1, fresh.form.Redo1, fresh.form.WritePack1, fresh.form.WritePackAs1})
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }

    // "Replace with…" converts the chosen file to the entry's format; the line keeps its text
    // and gets a mark, a description and a hint that begins with what was done, above the
    // picture of the new sound. Nothing is written but the staged sound, which has no name.
    void replacedLineShowsWhatItHolds() {
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        TListBox& list = *on.form.ListBox1;
        const int silentInk = inkOfPicture(list, kBell);
        QVERIFY(silentInk > 0);
        QToolTip::hideText();
        const auto packBefore = readWholeFile(on.packPath);

        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        QCOMPARE(list.item(kBell)->text(), QStringLiteral("bell.wav"));
        QCOMPARE(listLines(list).size(), 123);
        QVERIFY(marked(list, kBell));
        QVERIFY(!marked(list, kBell - 1));
        const QString done = QStringLiteral(
            "voice.wav: 48,000 Hz stereo 32 bit float \u2192 22,050 Hz mono IMA ADPCM \u00B7 1.25 "
            "s (was 0.51 s) \u00B7 2.5 \u00D7 longer than the original");
        QCOMPARE(description(list, kBell), QStringLiteral("replaced, not written yet: ") + done);
        // As assistive technology reads it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(accessible && accessible->child(kBell));
        QCOMPARE(accessible->child(kBell)->text(QAccessible::Name), QStringLiteral("bell.wav"));
        QCOMPARE(accessible->child(kBell)->text(QAccessible::Description),
                 QStringLiteral("replaced, not written yet: ") + done);
        const std::vector<char> staged = on.staged(kBell);
        QCOMPARE(hintOf(list, kBell),
                 done + QStringLiteral("\n1.25 s \u00B7 22,050 Hz \u00B7 mono \u00B7 IMA ADPCM "
                                       "\u00B7 %1 bytes")
                            .arg(QLocale(QLocale::English).toString(qlonglong(staged.size()))));
        const SF_INFO sound = soundOf(staged, on.folder);
        QCOMPARE(sound.format, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM);
        QCOMPARE(sound.samplerate, 22050);
        QCOMPARE(sound.channels, 1);
        // The picture is of the new sound, which is no silence.
        QVERIFY2(inkOfPicture(list, kBell) > 4 * silentInk, qPrintable(QString::number(silentInk)));
        QToolTip::hideText();

        QCOMPARE(readWholeFile(on.packPath), packBefore);
        QCOMPARE(on.stagingFolders().size(), 1u);
        QVERIFY(fs::is_empty(on.stagingFolders().front()));
        QCOMPARE((fs::status(on.stagingFolders().front()).permissions() & fs::perms::all),
                 fs::perms::owner_all);
        QVERIFY(on.titlesShown.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(on.form.WritePack1->isEnabled());
        QVERIFY(on.form.Undo1->isEnabled());
    }

    // A sound put into a record the game has no sound for is unlike the original: its mark is a
    // warning of its own, and its hint says why.
    void contentUnlikeTheOriginalGetsAWarningMark() {
        EditWindow on;
        QVERIFY(on.opened);
        TListBox& list = *on.form.ListBox1;
        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        QVERIFY(replaceThroughTheMenu(on, 2, on.voice));
        const QIcon warning =
            list.style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &list);
        const QSize size = list.iconSize();
        QCOMPARE(list.item(2)->icon().pixmap(size).toImage(), warning.pixmap(size).toImage());
        QVERIFY(list.item(kBell)->icon().pixmap(size).toImage() != warning.pixmap(size).toImage());
        QVERIFY(hintOf(list, 2).startsWith(
            QStringLiteral("voice.wav: taken as it is \u00B7 1.20 s\nunlike the original: holds a "
                           "sound, the original's is empty\n1.20 s \u00B7 48,000 Hz")));
        QVERIFY(description(list, 2).endsWith(
            QStringLiteral("; unlike the original: holds a sound, the original's is empty")));
        // The record has data now: Estrai previews it.
        on.preview(2);
        QCOMPARE(readWholeFile(on.inProgram("tempo.wav")), readWholeFile(on.voice));
    }

    // Every way of taking a sound out of a replaced line takes what the pack will hold; "Play
    // original" and its key take what the pack on disk holds, and play it.
    void replacedLineGivesItsNewContentAndPlaysTheOriginal() {
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        const std::vector<char> staged = on.staged(kBell);
        QVERIFY(!staged.empty());
        QVERIFY(staged != on.pack.entryBytes(kBell));
        const std::string tempo = on.inProgram("tempo.wav");

        on.preview(kBell);
        QCOMPARE(readWholeFile(tempo), staged);
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Stopped);

        QMenu* menu = contextMenu(on, kBell, MenuAsked::RightClick);
        QVERIFY(menu);
        clickItem(menu, on.form.PlayOriginal1);
        QCOMPARE(readWholeFile(tempo), on.pack.entryBytes(kBell));
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));

        // Enter previews what the pack will hold and plays it.
        on.form.ListBox1->setFocus();
        QTest::keyClick(on.form.ListBox1, Qt::Key_Return);
        QCOMPARE(readWholeFile(tempo), staged);
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);

        // The key shown in the menu does what the item does.
        press(on, Qt::CTRL | Qt::Key_P);
        QCOMPARE(readWholeFile(tempo), on.pack.entryBytes(kBell));
        QCOMPARE(on.form.MediaPlayer1->mode(), DeviceMode::Playing);

        on.save(kBell);
        QCOMPARE(readWholeFile(on.inProgram("bell.wav")), staged);
        // Ctrl+C hands over what the pack will hold too.
        fs::remove(on.inProgram("bell.wav"));
        press(on, Qt::CTRL | Qt::Key_C);
        QCOMPARE(readWholeFile(on.inProgram("bell.wav")), staged);
        QCOMPARE(
            QGuiApplication::clipboard()->mimeData()->urls(),
            QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(on.inProgram("bell.wav")))});
        QCOMPARE(readWholeFile(on.packPath), on.pack.builder.bytes());
    }

    // A sound dropped onto a line replaces the line's sound; onto no line it is refused; any
    // other file still opens as a pack, wherever it is dropped.
    void dropsOntoLines_data() {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<bool>("ontoALine");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("a sound onto a line") << "voice.wav" << true << true << "replaced";
        QTest::newRow("a sound onto no line") << "voice.wav" << false << false << "nothing";
        QTest::newRow("a pack onto a line") << "other.wad" << true << true << "opened";
        QTest::newRow("a pack onto no line") << "other.wad" << false << true << "opened";
        QTest::newRow("bytes that are no sound onto a line")
            << "notes.txt" << true << true << "Read beyond end of file.";
    }
    void dropsOntoLines() {
        QFETCH(QString, dropped);
        QFETCH(bool, ontoALine);
        QFETCH(bool, taken);
        QFETCH(QString, outcome);
        EditWindow on;
        QVERIFY(on.opened);
        PackBuilder other;
        for (int i = 0; i < 123; ++i) other.record(i, "other" + std::to_string(i), 0, 0);
        other.write(on.folder.file("other.wad"));
        writeWholeFile(on.folder.file("notes.txt"), patternBytes(900, 2));
        TListBox& list = *on.form.ListBox1;
        list.scrollToItem(list.item(kBell));
        QWidget* target = ontoALine ? list.viewport() : static_cast<QWidget*>(on.form.Button1);
        const QPoint at = ontoALine ? list.visualItemRect(list.item(kBell)).center()
                                    : on.form.Button1->rect().center();
        const QUrl url =
            QUrl::fromLocalFile(QString::fromStdString(on.folder.file(dropped.toStdString())));

        ShownErrorBox box;
        DragAnswer answer;
        if (outcome.endsWith('.'))
            box = errorBoxShownBy([&] {
                answer = dragAndDrop(target, {url}, Qt::CopyAction | Qt::MoveAction, {}, at);
            });
        else
            answer = dragAndDrop(target, {url}, Qt::CopyAction | Qt::MoveAction, {}, at);
        QCOMPARE(answer.accepted, taken);
        if (taken) QCOMPARE(answer.action, Qt::CopyAction);
        if (outcome == "replaced") {
            QTRY_VERIFY(marked(list, kBell));
            QCOMPARE(list.itemIndex(), std::optional<int>(kBell));
            QVERIFY(description(list, kBell)
                        .startsWith("replaced, not written yet: voice.wav: 48,000 Hz"));
        } else if (outcome == "opened") {
            QTRY_COMPARE(list.item(0)->text(), QStringLiteral("other0"));
        } else if (outcome == "nothing") {
            QTest::qWait(50);
            QCOMPARE(list.item(0)->text(), QStringLiteral("short.wav"));
            QVERIFY(!on.session.changes().any());
        } else {
            QVERIFY(box.shown);
            QCOMPARE(box.text, outcome);
            QCOMPARE(list.item(0)->text(), QStringLiteral("short.wav"));
        }
        if (outcome != "replaced") QVERIFY(!marked(list, kBell));
    }

    // Before a pack is open there is no line to drop a sound onto.
    void aSoundDroppedOnAnEmptyListIsRefused() {
        KeshWindow on;
        const std::string voice = on.folder.file("voice.wav");
        writeWholeFile(voice, makeWav({}));
        QVERIFY(!dragAndDrop(on.form.ListBox1, {QUrl::fromLocalFile(QString::fromStdString(voice))})
                     .accepted);
    }

    // Ctrl+Z undoes the latest change, across lines, and Ctrl+Shift+Z makes it again; "Restore
    // original" is a change of its own. Undone, a change leaves nothing to write: Ctrl+S then
    // writes nothing.
    void changesAreUndoneAndRedone() {
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        TListBox& list = *on.form.ListBox1;
        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        QVERIFY(replaceThroughTheMenu(on, 0, on.voice));
        QVERIFY(marked(list, 0) && marked(list, kBell));

        press(on, Qt::CTRL | Qt::Key_Z);
        QVERIFY(!marked(list, 0) && marked(list, kBell));
        QVERIFY(!hintOf(list, 0).startsWith(QStringLiteral("voice.wav")));
        press(on, Qt::CTRL | Qt::Key_Z);
        QVERIFY(!marked(list, 0) && !marked(list, kBell));
        QCOMPARE(description(list, kBell), QString());
        QVERIFY(!on.form.WritePack1->isEnabled());
        on.preview(kBell);
        QCOMPARE(readWholeFile(on.inProgram("tempo.wav")), on.pack.entryBytes(kBell));

        press(on, Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
        QVERIFY(marked(list, kBell) && !marked(list, 0));
        QCOMPARE(list.itemIndex(), std::optional<int>(kBell));
        QMenu* menu = contextMenu(on, kBell, MenuAsked::RightClick);
        QVERIFY(menu);
        QVERIFY(on.form.RestoreOriginal1->isEnabled());
        clickItem(menu, on.form.RestoreOriginal1);
        QVERIFY(!marked(list, kBell));
        press(on, Qt::CTRL | Qt::Key_Z);
        QVERIFY(marked(list, kBell));
        press(on, Qt::CTRL | Qt::Key_Z);
        press(on, Qt::CTRL | Qt::Key_Z);
        QVERIFY(!on.session.changes().any());

        const auto before = folderSnapshot(on.folder.path());
        const fs::file_time_type written = fs::last_write_time(on.packPath);
        press(on, Qt::CTRL | Qt::Key_S);
        QCOMPARE(fs::last_write_time(on.packPath), written);
        QCOMPARE(readWholeFile(on.packPath), on.pack.builder.bytes());
        QVERIFY(on.titlesShown.filter("Writing").isEmpty());
        // The staged sounds are kept for a redo until the pack is written or another opened.
        QCOMPARE(on.stagingFolders().size(), 1u);
        (void)before;
    }

    // Ctrl+S writes the changes into the pack, as kesh-pack replace --in-place does, with the busy
    // cursor and a caption; then the window shows the pack as written, without marks, and the
    // staging folder is gone.
    void ctrlSWritesThePackInPlace() {
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        TListBox& list = *on.form.ListBox1;
        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        const std::vector<char> staged = on.staged(kBell);
        const fs::perms mode = fs::status(on.packPath).permissions();
        on.titlesShown.clear();

        press(on, Qt::CTRL | Qt::Key_S);
        QCOMPARE(on.titlesShown, (QStringList{"Writing the pack... | hourglass | player disabled",
                                              "Done. | hourglass | player disabled"}));
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(entryFromWindowCode(on.packPath, kBell), staged);
        for (int i : {0, 1, 3})
            QCOMPARE(entryFromWindowCode(on.packPath, i), on.pack.entryBytes(i));
        QCOMPARE(fs::status(on.packPath).permissions(), mode);
        QCOMPARE(listLines(list).size(), 123);
        QCOMPARE(list.item(kBell)->text(), QStringLiteral("bell.wav"));
        for (int i = 0; i < list.count(); ++i)
            QVERIFY2(!marked(list, i), qPrintable(QString::number(i)));
        QCOMPARE(list.itemIndex(), std::optional<int>(kBell));
        QVERIFY(!on.session.changes().any());
        QVERIFY(!on.form.WritePack1->isEnabled() && !on.form.Undo1->isEnabled());
        QVERIFY(on.stagingFolders().empty());
        // The hint describes the entry as the pack now holds it.
        QVERIFY(hintOf(list, kBell).startsWith(QStringLiteral("1.25 s \u00B7 22,050 Hz")));
        // The pack is another program's to write again.
        QVERIFY(PackLock(on.packPath).asLocked().size > 0);
    }

    // A write that cannot be done shows kesh-pack's reason in the error box, and leaves the pack
    // on disk and the changes as they were.
    void aFailedWriteChangesNothing_data() {
        QTest::addColumn<int>("cause");
        QTest::newRow("another program writes the pack") << 0;
        QTest::newRow("the pack was written since it was opened") << 1;
    }
    void aFailedWriteChangesNothing() {
        QFETCH(int, cause);
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        std::optional<PackLock> writer;
        std::vector<char> onDisk = on.pack.builder.bytes();
        if (cause == 0) {
            writer.emplace(on.packPath);
        } else {
            onDisk.back() ^= 1;
            writeWholeFile(on.packPath, onDisk);
        }
        const ShownErrorBox box = errorBoxShownBy([&] { press(on, Qt::CTRL | Qt::Key_S); });
        QVERIFY(box.shown);
        QCOMPARE(box.text,
                 QString::fromStdString(on.packPath) +
                     (cause == 0 ? ": another program is writing it now; nothing was changed."
                                 : ": changed since it was read; nothing was written."));
        QCOMPARE(readWholeFile(on.packPath), onDisk);
        QVERIFY(marked(*on.form.ListBox1, kBell));
        QVERIFY(on.form.WritePack1->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(on.stagingFolders().size(), 1u);
    }

    // Ctrl+Shift+S writes a new pack chosen in a save dialog, as kesh-pack replace -o does; the
    // window then shows that pack. A name that exists is replaced once the dialog has asked; the
    // open pack chosen under any name is written in place.
    void writePackAsWritesANewPack_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("exists");
        QTest::newRow("a new name") << "copy" << false;
        QTest::newRow("a file that exists") << "old.wad" << true;
        QTest::newRow("the open pack itself") << "sounds.wad" << true;
    }
    void writePackAsWritesANewPack() {
        QFETCH(QString, chosen);
        QFETCH(bool, exists);
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        const std::vector<char> staged = on.staged(kBell);
        const std::string old = on.folder.file("old.wad");
        writeWholeFile(old, {'o', 'l', 'd'});
        // A name typed without its extension gets the filter's.
        const std::string target = on.folder.file(
            chosen.endsWith(".wad") ? chosen.toStdString() : chosen.toStdString() + ".wad");

        // Qt's dialog asks before a file that exists is replaced.
        ModalDriver<QMessageBox> confirm([](QMessageBox* box) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
        });
        const DialogSeen dialog = typeIntoFileDialog(
            [&] { press(on, Qt::CTRL | Qt::SHIFT | Qt::Key_S); },
            QString::fromStdString(on.folder.file(chosen.toStdString())), QDialogButtonBox::Save);
        QVERIFY(dialog.shown);
        QCOMPARE(dialog.filters, QStringList{"Vorlaine audio Pack file (*.wad)"});
        QCOMPARE(dialog.folder, QString::fromStdString(on.folder.path().string()));
        QCOMPARE(confirm.handled(), exists);
        QCOMPARE(entryFromWindowCode(target, kBell), staged);
        QCOMPARE(entryFromWindowCode(target, 0), on.pack.entryBytes(0));
        QCOMPARE(on.session.pack().path(), target);
        QVERIFY(!marked(*on.form.ListBox1, kBell));
        QVERIFY(on.stagingFolders().empty());
        if (target != on.packPath) QCOMPARE(readWholeFile(on.packPath), on.pack.builder.bytes());
        QCOMPARE(on.form.windowTitle(), QStringLiteral("Done."));
    }

    // With changes not written, leaving the window or opening another pack asks first: Cancel
    // keeps the window, its pack and its changes; Discard goes on without them; Write writes them
    // into the pack, then goes on.
    void changesNotWrittenAreAskedAbout_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("answer");
        const char* ways[] = {"Ctrl+X", "the close button", "Ctrl+A", "a pack dropped"};
        for (int way = 0; way < 4; ++way)
            for (const char* answer : {"Cancel", "Discard", "Write"})
                QTest::addRow("%s, %s", ways[way], answer) << way << QString::fromLatin1(answer);
    }
    void changesNotWrittenAreAskedAbout() {
        QFETCH(int, way);
        QFETCH(QString, answer);
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        const std::vector<char> staged = on.staged(kBell);
        const std::string other = on.folder.file("other.wad");
        PackBuilder otherPack;
        for (int i = 0; i < 123; ++i) otherPack.record(i, "other" + std::to_string(i), 0, 0);
        otherPack.write(other);
        const bool leaving = way < 2;

        AskedBox asked;
        if (way == 0) {
            asked = answerChangesBox([&] { press(on, Qt::CTRL | Qt::Key_X); }, answer);
        } else if (way == 1) {
            asked = answerChangesBox([&] { on.form.windowHandle()->close(); }, answer);
        } else if (way == 2) {
            const bool chosen =
                typeIntoFileDialog(
                    [&] {
                        asked = answerChangesBox([&] { press(on, Qt::CTRL | Qt::Key_A); }, answer);
                    },
                    QString::fromStdString(other), QDialogButtonBox::Open)
                    .shown;
            QVERIFY(chosen);
        } else {
            asked = answerChangesBox(
                [&] {
                    QVERIFY(dragAndDrop(on.form.Button1,
                                        {QUrl::fromLocalFile(QString::fromStdString(other))})
                                .accepted);
                },
                answer);
        }
        QVERIFY(asked.shown);
        QCOMPARE(asked.title, TApplication::instance()->title());
        QCOMPARE(asked.text, QStringLiteral("Write the changes to sounds.wad?"));
        QCOMPARE(asked.buttons.size(), 3);
        for (const char* button : {"Write", "Discard", "Cancel"})
            QVERIFY(asked.buttons.contains(button));
        QCoreApplication::processEvents();

        const bool wentOn = answer != "Cancel";
        if (leaving) QCOMPARE(on.form.isVisible(), !wentOn);
        if (!leaving)
            QTRY_COMPARE(on.form.ListBox1->item(0)->text(),
                         wentOn ? QStringLiteral("other0") : QStringLiteral("short.wav"));
        QCOMPARE(entryFromWindowCode(on.packPath, kBell),
                 answer == "Write" ? staged : on.pack.entryBytes(kBell));
        if (answer == "Cancel") {
            QVERIFY(on.session.changes().any());
            QVERIFY(marked(*on.form.ListBox1, kBell));
            QCOMPARE(on.stagingFolders().size(), 1u);
        } else {
            QVERIFY(!on.session.changes().any());
            QVERIFY(on.stagingFolders().empty());
        }
    }

    // Write chosen on the way out, but the write refused: the error box says why, and the window
    // stays with its changes.
    void aWriteThatFailsOnTheWayOutKeepsTheWindow() {
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        const PackLock writer(on.packPath);
        ShownErrorBox box;
        const AskedBox asked = answerChangesBox(
            [&] { box = errorBoxShownBy([&] { press(on, Qt::CTRL | Qt::Key_X); }); },
            QStringLiteral("Write"));
        QVERIFY(asked.shown);
        QVERIFY(box.shown);
        QCOMPARE(box.text, QString::fromStdString(on.packPath) +
                               ": another program is writing it now; nothing was changed.");
        QVERIFY(on.form.isVisible());
        QVERIFY(on.session.changes().any());
        QCOMPARE(readWholeFile(on.packPath), on.pack.builder.bytes());
    }

    // With nothing to write, nothing is asked (a box would fail the test).
    void nothingIsAskedWithoutChanges() {
        EditWindow on;
        QVERIFY(on.opened);
        QVERIFY(on.activate());
        QVERIFY(replaceThroughTheMenu(on, kBell, on.voice));
        press(on, Qt::CTRL | Qt::Key_Z);
        press(on, Qt::CTRL | Qt::Key_X);
        QVERIFY(!on.form.isVisible());
    }

    // What cannot be converted is refused with the reason, and nothing is staged.
    void aSoundThatCannotBeConvertedIsRefused() {
        EditWindow on;
        QVERIFY(on.opened);
        const std::string six = on.folder.file("six.wav");
        writeWholeFile(six, makeWav({.channels = 6, .seconds = 0.1}));
        QMenu* menu = contextMenu(on, kBell, MenuAsked::RightClick);
        QVERIFY(menu);
        ShownErrorBox box;
        const bool chosen =
            typeIntoFileDialog(
                [&] { box = errorBoxShownBy([&] { clickItem(menu, on.form.ReplaceWith1); }); },
                QString::fromStdString(six), QDialogButtonBox::Open)
                .shown;
        QVERIFY(chosen);
        QVERIFY(box.shown);
        QCOMPARE(box.text, QString::fromStdString(six) +
                               ": it has 6 channels and the entry 1 channel; only stereo is made "
                               "mono, and mono stereo.");
        QVERIFY(!on.session.changes().any());
        QVERIFY(!marked(*on.form.ListBox1, kBell));
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

KESH_GUI_TEST_MAIN(EditingTest)
#include "editing_test.moc"
