// Changing the pack in the window: a line's sound replaced with a file, chosen in a dialog or
// dropped onto the line; the original played against it; changes undone and redone; the pack
// written. The items live in the list's context menu, not in the menu bar, with keys of their
// own that nothing else on the window takes.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QSignalBlocker>
#include <QTimer>

#include "pack/entry_index.h"
#include "pack/new_pack.h"
#include "pack/pack_output.h"
#include "pack/pack_session.h"
#include "pack/sound_staging.h"
#include "platform/files/file_paths.h"
#include "platform/forms/busy_cursor.h"
#include "platform/forms/changes_box.h"
#include "platform/forms/file_drop.h"
#include "ui/form1.h"
#include "ui/line_marks.h"
#include "ui/line_shapes.h"
#include "ui/list_context_menu.h"

namespace kesh {

namespace {

// The sound files libsndfile reads, as the dialog offers them; any other file may be typed.
constexpr const char* kSoundFilter =
    "Sound files|*.wav;*.flac;*.ogg;*.oga;*.opus;*.mp3;*.aif;*.aiff;*.aifc;*.au;*.snd;*.w64;"
    "*.caf;*.voc|All files|*";

// The error box's words for a write that did not happen: the pack or the entries it is about,
// then why, as kesh-pack reports them.
std::optional<QString> writeFailureText(const std::exception& error, const AudioPack& pack) {
    if (const auto* notWritten = dynamic_cast<const PackNotWritten*>(&error))
        return QString::fromStdString(notWritten->subject() + ": " + notWritten->what());
    if (const auto* refused = dynamic_cast<const PackRefused*>(&error)) {
        std::string text;
        for (const EntryProblem& problem : refused->problems()) {
            if (!text.empty()) text += '\n';
            text.append(entrySubject(problem.index, pack.name(problem.index)))
                .append(": ")
                .append(problem.reason);
        }
        return QString::fromStdString(text);
    }
    return std::nullopt;
}

}  // namespace

void TForm1::createEditing() {
    marks_ = std::make_unique<LineMarks>(*ListBox1, session_);
    SoundDialog1 = new TOpenDialog(this);
    SoundDialog1->setFilter(QString::fromUtf8(kSoundFilter));
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->setFilter(QStringLiteral("Vorlaine audio Pack file|*.wad"));
    errorWording_ = TApplication::instance()->setErrorWording(
        [this](const std::exception& error) { return writeFailureText(error, session_.pack()); });

    // An item's key works on the whole window, as the menu bar's do.
    const auto item = [this](const char* text, void (TForm1::*command)(), QKeySequence keys = {}) {
        auto* action = new TMenuItem(QString::fromUtf8(text), this);
        action->setShortcut(keys);
        if (!keys.isEmpty()) addAction(action);
        connectCommand(action, &QAction::triggered, command);
        return action;
    };
    ReplaceWith1 = item("Replace with\u2026", &TForm1::ReplaceWith1Click);
    PlayOriginal1 =
        item("Play original", &TForm1::PlayOriginal1Click, QKeySequence(Qt::CTRL | Qt::Key_P));
    RestoreOriginal1 = item("Restore original", &TForm1::RestoreOriginal1Click);
    Undo1 = item("Undo", &TForm1::Undo1Click, QKeySequence(Qt::CTRL | Qt::Key_Z));
    Redo1 = item("Redo", &TForm1::Redo1Click, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    WritePack1 = item("Write pack", &TForm1::WritePack1Click, QKeySequence(Qt::CTRL | Qt::Key_S));
    WritePackAs1 = item("Write pack as\u2026", &TForm1::WritePackAs1Click,
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    ListBox1Menu->addSeparator();
    ListBox1Menu->add(ReplaceWith1);
    ListBox1Menu->add(PlayOriginal1);
    ListBox1Menu->add(RestoreOriginal1);
    ListBox1Menu->addSeparator();
    ListBox1Menu->add(Undo1);
    ListBox1Menu->add(Redo1);
    ListBox1Menu->addSeparator();
    ListBox1Menu->add(WritePack1);
    ListBox1Menu->add(WritePackAs1);
    // The menu acts on the line the pointer was on: a right click selects it first.
    connect(&ListBox1Menu->menu(), &QMenu::aboutToShow, this, &TForm1::updateEditing);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TForm1::updateEditing);
    updateEditing();
}

void TForm1::updateEditing() {
    const std::optional<int> line = ListBox1->itemIndex();
    const bool open = session_.pack().isOpen();
    const PackChanges& changes = session_.changes();
    ReplaceWith1->setEnabled(open && line);
    PlayOriginal1->setEnabled(open && session_.originalWithData(line));
    RestoreOriginal1->setEnabled(open && line && changes.staged(*line));
    Undo1->setEnabled(changes.canUndo());
    Redo1->setEnabled(changes.canRedo());
    WritePack1->setEnabled(changes.any());
    WritePackAs1->setEnabled(open);
}

void TForm1::ReplaceWith1Click() {
    const std::optional<int> line = ListBox1->itemIndex();
    if (!line || !session_.pack().isOpen()) return;
    if (!SoundDialog1->execute()) return;
    replaceLine(*line, QFile::encodeName(SoundDialog1->fileName()).toStdString());
}

void TForm1::replaceLine(int line, const std::string& path) {
    BusyCursorScope busy;
    session_.changes().set(line, stageFile(session_.pack(), line, path, session_.stagingFolder()));
    busy.off();
    showLineChange(line);
}

void TForm1::showLineChange(int line) {
    marks_->show(line);
    shapes_->forgetLine(line);
    ListBox1->scrollToItem(ListBox1->item(line));
    updateEditing();
}

void TForm1::PlayOriginal1Click() {
    const std::optional<int> index = session_.originalWithData(ListBox1->itemIndex());
    if (!index) return;
    shownPreview(
        [&] { return session_.previewOriginal(*index, [this] { MediaPlayer1->closeSound(); }); });
    MediaPlayer1->press(PlayerButton::Play);
}

void TForm1::RestoreOriginal1Click() {
    const std::optional<int> line = ListBox1->itemIndex();
    if (!line || !session_.changes().staged(*line)) return;
    session_.changes().set(*line, nullptr);
    showLineChange(*line);
}

void TForm1::Undo1Click() {
    if (const std::optional<int> line = session_.changes().undo()) showLineChange(*line);
}

void TForm1::Redo1Click() {
    if (const std::optional<int> line = session_.changes().redo()) showLineChange(*line);
}

void TForm1::WritePack1Click() {
    if (!session_.changes().any()) return;
    writeChanges({.path = "", .inPlace = true});
}

void TForm1::WritePackAs1Click() {
    if (!session_.pack().isOpen()) return;
    SaveDialog1->setInitialFolder(
        QFile::decodeName(kesh::extractFilePath(session_.pack().path()).c_str()));
    if (!SaveDialog1->execute()) return;
    // The dialog asked before a file of that name is replaced.
    writeChanges({.path = QFile::encodeName(SaveDialog1->fileName()).toStdString(),
                  .inPlace = false,
                  .force = true});
}

void TForm1::writeChanges(const PackSession::PackTarget& target) {
    BusyCursorScope busy;
    setWindowTitle(QStringLiteral("Writing the pack..."));
    const std::optional<int> line = ListBox1->itemIndex();
    const PackNames names = session_.writeChanges(target);
    showPack(names);
    // The line chosen before stays chosen: the same pack, as written.
    if (line) {
        const QSignalBlocker quiet(ListBox1);
        ListBox1->setCurrentRow(*line);
    }
    updateEditing();
    setWindowTitle(QStringLiteral("Done."));
    busy.off();
}

bool TForm1::changesSettled(bool discardNow) {
    if (!session_.changes().any()) return true;
    const std::string& pack = session_.pack().path();
    const QString name = QFile::decodeName(pack.substr(kesh::extractFilePath(pack).size()).c_str());
    switch (askAboutChanges(this, TApplication::instance()->title(),
                            QStringLiteral("Write the changes to %1?").arg(name))) {
        case ChangesAnswer::Write:
            writeChanges({.path = "", .inPlace = true});
            return true;
        case ChangesAnswer::Discard:
            if (discardNow) {
                session_.changes().clear();
                for (int line = 0; line < ListBox1->count(); ++line) marks_->show(line);
                updateEditing();
            }
            return true;
        case ChangesAnswer::Cancel:
            break;
    }
    return false;
}

TForm1::DropTarget TForm1::dropTarget(const std::string& path, QPoint at) {
    if (path != draggedPath_) {
        draggedPath_ = path;
        draggedSound_ = isSoundFile(path);
    }
    // Any file but a sound opens as a pack, wherever it is dropped.
    if (!draggedSound_) return {true, std::nullopt};
    const std::optional<int> line = ListBox1->lineAt(*this, at);
    if (!line || !session_.pack().isOpen()) return {};
    return {true, line};
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // A sound dragged out of the list is no pack to open.
    if (event->source()) return event->ignore();
    // Whether it goes where the pointer is, each move tells.
    draggedPath_.clear();
    acceptFileDrop(*event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    const std::optional<std::string> file = draggedFile(*event);
    if (!file || !dropTarget(*file, event->position().toPoint()).taken) return event->ignore();
    takeAsCopy(*event);
}

void TForm1::dropEvent(QDropEvent* event) {
    const std::optional<std::string> file = draggedFile(*event);
    const DropTarget target = file ? dropTarget(*file, event->position().toPoint()) : DropTarget{};
    if (!target.taken || !takeAsCopy(*event)) return event->ignore();
    // Done once the drop is over, so that the source is not kept waiting by a conversion or an
    // error box.
    if (!target.line) return openPackLater(*file);
    QTimer::singleShot(0, this, [this, line = *target.line, path = *file] {
        TApplication::run([&] {
            ListBox1->setCurrentRow(line);
            replaceLine(line, path);
        });
    });
}

}  // namespace kesh
