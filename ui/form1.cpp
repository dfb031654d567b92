#include "ui/form1.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QTimer>
#include <string>
#include <utility>

#include "pack/entry_description.h"
#include "pack/entry_report.h"
#include "pack/pack_session.h"
#include "platform/files/file_paths.h"
#include "platform/forms/application.h"
#include "platform/forms/busy_cursor.h"
#include "platform/forms/enter_presses_button.h"
#include "platform/forms/file_drop.h"
#include "ui/control_arrow_keys.h"
#include "ui/held_key_watch.h"
#include "ui/line_marks.h"
#include "ui/line_shapes.h"
#include "ui/position_readout.h"
#include "ui_form1.h"

namespace kesh {

namespace {

// How long the list rests on a line before "Play as you select" plays it: more than a held
// key's repeat (25-50 ms on the desktops), short enough not to be waited for.
constexpr int kPlayAsYouSelectRestMs = 90;

// A step of the volume, in percent.
constexpr int kVolumeStep = 10;

}  // namespace

TForm1::TForm1(PackSession& session, QWidget* parent)
    : TForm(parent), session_(session), stored_(std::make_unique<Ui::TForm1>()) {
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
    shapes_ = new LineShapes(*ListBox1, session_);
    pressOnEnter(*Button1);
    new PositionReadout(*MediaPlayer1, *PositionLabel);
    ListBox1Menu = new ListContextMenu(*ListBox1);
    PlayAsYouSelect = ListBox1Menu->addCheckable(QStringLiteral("Play as you select"));
    // A line the keys pass over is not played: only the one they stop on, once no key has moved
    // the list for a moment (longer than a held key's repeat).
    playAsYouSelectRest_.setSingleShot(true);
    playAsYouSelectRest_.setInterval(kPlayAsYouSelectRestMs);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1CurrentChanged(); });
    connectCommand(&playAsYouSelectRest_, &QTimer::timeout, &TForm1::ListBox1PlayCurrent);
    // A desktop repeats a held key only after a delay longer than the rest: the line the first
    // press moved to is no line the key stops on.
    listKeys_ = new HeldKeyWatch(*ListBox1);
    connect(listKeys_, &HeldKeyWatch::released, this, [this] {
        if (std::exchange(playOnKeyRelease_, false)) playAsYouSelectRest_.start();
    });
    new ControlArrowKeys(*ListBox1, [this](int key) {
        TApplication::run([&] {
            if (key == Qt::Key_Left || key == Qt::Key_Right)
                ListBox1MovePosition(key == Qt::Key_Left ? -1 : 1);
            else
                ListBox1ChangeVolume(key == Qt::Key_Up ? 1 : -1);
        });
    });
    setAcceptDrops(true);
    createEditing();
    FormCreate();
}

TForm1::~TForm1() { TApplication::instance()->setErrorWording(std::move(errorWording_)); }

void TForm1::FormCreate() {
    session_.setProgramFolder(kesh::extractFilePath(TApplication::instance()->exeFileName()));
}

void TForm1::Abrir1Click() {
    if (!OpenDialog1->execute()) return;
    openPackAsked(QFile::encodeName(OpenDialog1->fileName()).toStdString());
}

void TForm1::openPackFile(const std::string& path) { showPack(session_.open(path)); }

void TForm1::openPackAsked(const std::string& path) {
    // Discarded changes go only once the other pack is open: one that fails keeps them.
    if (changesSettled(false)) openPackFile(path);
}

void TForm1::showPack(const PackNames& names) {
    ListBox1->clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        ListBox1->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    updateEditing();
}

void TForm1::openPackLater(std::string path) {
    QTimer::singleShot(0, this, [this, path = std::move(path)] {
        TApplication::run([&] { openPackAsked(path); });
    });
}

void TForm1::Button1Click() {
    const std::optional<int> index = session_.entryWithData(ListBox1->itemIndex());
    if (!index) return;
    shownPreview([&] { return session_.preview(*index, [this] { MediaPlayer1->closeSound(); }); });
}

void TForm1::shownPreview(const std::function<std::string()>& copy) {
    BusyCursorScope busy;
    setWindowTitle(QStringLiteral("Extracting sound..."));
    const std::string previewFile = copy();
    MediaPlayer1->setFileName(previewFile);
    MediaPlayer1->open();
    MediaPlayer1->setNotify(true);
    busy.off();
    MediaPlayer1->setEnabled(true);
    setWindowTitle(QStringLiteral("Done."));
}

void TForm1::SalvarComo1Click() {
    const std::optional<int> index = session_.entryWithData(ListBox1->itemIndex());
    if (!index) return;
    shownSaving([&] { return session_.save(*index, [this] { MediaPlayer1->closeSound(); }); });
}

std::string TForm1::shownSaving(const std::function<std::string()>& save) {
    BusyCursorScope busy;
    setWindowTitle(QStringLiteral("Saving the sound..."));
    std::string file = save();
    setWindowTitle(QStringLiteral("Done."));
    busy.off();
    return file;
}

void TForm1::Salir1Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
    bool leaving = false;
    TApplication::run([&] { leaving = changesSettled(true); });
    if (!leaving) return event->ignore();
    TForm::closeEvent(event);
}

void TForm1::ListBox1LineChosen() {
    // The line is played now: the rest that "Play as you select" waits for would play it again.
    playAsYouSelectRest_.stop();
    playOnKeyRelease_ = false;
    // Previews the line as "Estrai" does, then plays it; a line "Estrai" skips is skipped here.
    if (!session_.entryWithData(ListBox1->itemIndex())) return;
    Button1Click();
    MediaPlayer1->press(PlayerButton::Play);
}

void TForm1::ListBox1CurrentChanged() {
    if (PlayAsYouSelect->isChecked()) playAsYouSelectRest_.start();
}

void TForm1::ListBox1PlayCurrent() {
    if (!PlayAsYouSelect->isChecked()) return;
    if (listKeys_->held()) {
        playOnKeyRelease_ = true;
        return;
    }
    const std::optional<int> index = ListBox1->itemIndex();
    if (!index) return;
    // A line with no data has no sound: what played stops, and nothing is shown.
    if (!session_.entryWithData(index)) return MediaPlayer1->closeSound();
    ListBox1LineChosen();
}

void TForm1::ListBox1MovePosition(int seconds) {
    PlayerEngine& engine = MediaPlayer1->engine();
    engine.moveTo(engine.positionFrames() + std::int64_t{seconds} * engine.sampleRate());
}

void TForm1::ListBox1ChangeVolume(int steps) {
    PlayerEngine& engine = MediaPlayer1->engine();
    engine.setVolume(engine.volume() + steps * kVolumeStep);
}

QString TForm1::ListBox1LineHint(int index) {
    // Only the entry's bytes are read: no file is written and the player is left alone.
    QString hint;
    TApplication::run([&] {
        if (session_.changes().staged(index))
            hint = marks_->hint(index);
        else
            hint = QString::fromStdString(
                kesh::describeEntry(kesh::reportEntry(session_.pack(), index)));
    });
    return hint;
}

}  // namespace kesh
