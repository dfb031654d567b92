#include "ui/form1.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QTimer>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "pack/entry_description.h"
#include "pack/entry_report.h"
#include "platform/files/file_paths.h"
#include "platform/forms/application.h"
#include "platform/forms/busy_cursor.h"
#include "platform/forms/enter_presses_button.h"
#include "platform/forms/file_drop.h"
#include "ui/line_shapes.h"
#include "ui/position_readout.h"
#include "ui_form1.h"

namespace kesh {

namespace {

// Every preview goes through this one file beside the program.
constexpr const char* kPreviewFileName = "tempo.wav";

// The selected line's entry, or none when no line is selected or its record has no data.
std::optional<int> selectedEntryWithData(const TListBox& list, const AudioPack& pack) {
    const std::optional<int> index = list.itemIndex();
    if (!index || pack.record(*index).length == 0) return std::nullopt;
    return index;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent), stored_(std::make_unique<Ui::TForm1>()) {
    stored_->setupUi(this);
    ListBox1 = stored_->ListBox1;
    Button1 = stored_->Button1;
    MediaPlayer1 = stored_->MediaPlayer1;
    Label1 = stored_->Label1;
    PositionLabel = stored_->PositionLabel;
    MainMenu1 = stored_->MainMenu1;
    File1 = stored_->File1;
    Abrir1 = stored_->Abrir1;
    N1 = stored_->N1;
    Salir1 = stored_->Salir1;
    SalvarComo1 = stored_->SalvarComo1;
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setFilter(QStringLiteral("Vorlaine audio Pack file|*.wad"));
    applyStoredLayout();

    connectCommand(Abrir1, &QAction::triggered, &TForm1::Abrir1Click);
    connectCommand(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    connectCommand(SalvarComo1, &QAction::triggered, &TForm1::SalvarComo1Click);
    connectCommand(Salir1, &QAction::triggered, &TForm1::Salir1Click);
    connectCommand(ListBox1, &TListBox::lineChosen, &TForm1::ListBox1LineChosen);
    connectCommand(ListBox1, &TListBox::copyPressed, &TForm1::ListBox1CopyPressed);
    connect(ListBox1, &TListBox::lineDragged, this,
            [this](int line) { TApplication::run([&] { ListBox1LineDragged(line); }); });
    ListBox1->setLineHint([this](int index) { return ListBox1LineHint(index); });
    new LineShapes(*ListBox1, state_.openedPack());
    pressOnEnter(*Button1);
    new PositionReadout(*MediaPlayer1, *PositionLabel);
    setAcceptDrops(true);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    state_.setProgramFolder(kesh::extractFilePath(TApplication::instance()->exeFileName()));
}

void TForm1::Abrir1Click() {
    if (!OpenDialog1->execute()) return;
    openPackFile(QFile::encodeName(OpenDialog1->fileName()).toStdString());
}

void TForm1::openPackFile(const std::string& path) {
    const PackNames names = state_.openedPack().open(path);
    ListBox1->clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        ListBox1->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
}

void TForm1::openPackLater(std::string path) {
    QTimer::singleShot(0, this, [this, path = std::move(path)] {
        TApplication::run([&] { openPackFile(path); });
    });
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // A sound dragged out of the list is no pack to open.
    if (event->source()) return event->ignore();
    acceptFileDrop(*event);
}

void TForm1::dropEvent(QDropEvent* event) {
    std::optional<std::string> file = acceptFileDrop(*event);
    if (!file) return;
    // Opened once the drop is over, so that the source is not kept waiting by an error box.
    openPackLater(std::move(*file));
}

void TForm1::Button1Click() {
    const std::optional<int> index = selectedEntryWithData(*ListBox1, state_.openedPack());
    if (!index) return;
    BusyCursorScope busy;
    setWindowTitle(QStringLiteral("Extracting sound..."));
    const std::string previewFile = state_.inProgramFolder(kPreviewFileName);
    // The new copy is complete, and written as far as the file system tells, before the loaded
    // sound is let go, so that a failed copy leaves the player and the preview file as they were.
    ReplacingFile::Options options;
    options.beforeNaming = [this] { MediaPlayer1->close(); };
    StagedEntryCopy copy(state_.openedPack(), *index, previewFile, options);
    copy.commit();
    MediaPlayer1->setFileName(previewFile);
    MediaPlayer1->open();
    MediaPlayer1->setNotify(true);
    busy.off();
    MediaPlayer1->setEnabled(true);
    setWindowTitle(QStringLiteral("Done."));
}

void TForm1::SalvarComo1Click() {
    const std::optional<int> index = selectedEntryWithData(*ListBox1, state_.openedPack());
    if (!index) return;
    saveEntry(*index, [this] { MediaPlayer1->close(); });
}

std::string TForm1::saveEntry(int index, const std::function<void()>& beforeNaming) {
    BusyCursorScope busy;
    setWindowTitle(QStringLiteral("Saving the sound..."));
    const std::string storedName = ListBox1->item(index)->text().toStdString();
    const std::string path = state_.entryFileInProgramFolder(storedName);
    // Only once the copy is complete: the saved file may take the preview file's name.
    ReplacingFile::Options options;
    options.beforeNaming = beforeNaming;
    StagedEntryCopy copy(state_.openedPack(), index, path, options);
    copy.commit();
    setWindowTitle(QStringLiteral("Done."));
    busy.off();
    return path;
}

bool TForm1::isPreviewFile(const std::string& path) const {
    const std::string previewFile = state_.inProgramFolder(kPreviewFileName);
    if (path == previewFile) return true;
    // Another name for it, as on a file system that ignores case ("TEMPO.WAV" on FAT).
    std::error_code unknown;
    return std::filesystem::equivalent(path, previewFile, unknown);
}

void TForm1::Salir1Click() { close(); }

void TForm1::ListBox1LineChosen() {
    // Previews the line as "Estrai" does, then plays it; a line "Estrai" skips is skipped here.
    if (!selectedEntryWithData(*ListBox1, state_.openedPack())) return;
    Button1Click();
    MediaPlayer1->press(PlayerButton::Play);
}

QString TForm1::ListBox1LineHint(int index) {
    // Only the entry's bytes are read: no file is written and the player is left alone.
    QString hint;
    TApplication::run([&] {
        hint = QString::fromStdString(
            kesh::describeEntry(kesh::reportEntry(state_.openedPack(), index)));
    });
    return hint;
}

}  // namespace kesh
