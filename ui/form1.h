#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "pack/pack_session.h"
#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/list_box.h"
#include "platform/forms/open_dialog.h"
#include "platform/forms/save_dialog.h"
#include "platform/media/media_player.h"
#include "ui/list_context_menu.h"
#include "ui/readout_label.h"

namespace kesh {

class HeldKeyWatch;
class LineMarks;
class LineShapes;
class ListContextMenu;

namespace Ui {
class TForm1;
}

// The program's one window: the pack's sounds in a list, "Estrai" to preview the selected one in
// the player, and the "&Archivio" menu to open a pack, save the selected sound, or leave. Its
// commands run on `session`, which the program gives it and which outlives it: the window shows
// the pack and the player, the session holds the pack, its changes and the program folder.
//
// The list's context menu, drops onto a line and keys of their own change the pack: a line's
// sound is replaced with a file, converted to the format of the entry it replaces; the original
// is played against it; changes are undone and redone; the pack is written in place or as a new
// pack. Changes not written are asked about before the window closes or another pack opens.
class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(PackSession& session, QWidget* parent = nullptr);
    ~TForm1() override;

    // Opens the pack at `path` from the message loop, as "&Apri" opens the chosen file: a pack
    // dropped onto the window, or named on the program's command line.
    void openPackLater(std::string path);

    // The open pack and the program folder, which the commands share.
    PackSession& session() { return session_; }

    // The components, built from the stored description (form1.ui) and owned by the window.
    TListBox* ListBox1;
    TButton* Button1;
    TMediaPlayer* MediaPlayer1;
    TLabel* Label1;
    // Where the loaded sound is, right of the player, over its shape.
    ReadoutLabel* PositionLabel;
    TMainMenu* MainMenu1;
    TSubMenu* File1;
    TMenuItem* Abrir1;
    TMenuItem* N1;
    TMenuItem* Salir1;
    TMenuItem* SalvarComo1;
    TOpenDialog* OpenDialog1;
    // The list's context menu: its "Play as you select" (off at every start), and the items that
    // change the pack, whose keys work on the whole window.
    ListContextMenu* ListBox1Menu;
    QAction* PlayAsYouSelect;
    TMenuItem* ReplaceWith1;
    TMenuItem* PlayOriginal1;
    TMenuItem* RestoreOriginal1;
    TMenuItem* Undo1;
    TMenuItem* Redo1;
    TMenuItem* WritePack1;
    TMenuItem* WritePackAs1;
    // "Replace with…"'s choice of a sound, and "Write pack as…"'s of a new pack.
    TOpenDialog* SoundDialog1;
    TSaveDialog* SaveDialog1;

private:
    template <typename Sender, typename Signal>
    void connectCommand(Sender* sender, Signal signal, void (TForm1::*command)()) {
        connect(sender, signal, this,
                [this, command] { TApplication::run([&] { (this->*command)(); }); });
    }

    void FormCreate();
    // The context menu's items, the drops onto a line and the keys (form1_editing.cpp).
    void createEditing();
    void Abrir1Click();
    void Button1Click();
    void SalvarComo1Click();
    void Salir1Click();
    void ListBox1LineChosen();
    void ListBox1LineDragged(int line);
    void ListBox1CopyPressed();
    QString ListBox1LineHint(int index);
    // With "Play as you select" on: the line made current is previewed and played, once the
    // list has come to rest on it.
    void ListBox1CurrentChanged();
    void ListBox1PlayCurrent();
    // Ctrl+Left and Ctrl+Right on the list: the position a second back or on; Ctrl+Up and
    // Ctrl+Down: the volume a step up or down.
    void ListBox1MovePosition(int seconds);
    void ListBox1ChangeVolume(int steps);

    // Saves the line's entry for a drag or Ctrl+C and gives the file to hand over.
    std::string handOver(int line);
    // Runs `save` as the save command shows its work: busy cursor and "Saving the sound...",
    // then "Done." and the normal cursor; gives the file saved.
    std::string shownSaving(const std::function<std::string()>& save);

    // Previews with `copy` as "Estrai" shows its work, and loads what it copied into the player.
    void shownPreview(const std::function<std::string()>& copy);

    // Lists the pack at `path`; the list keeps its lines when it cannot be opened.
    void openPackFile(const std::string& path);
    // The same, once the changes to the open pack are written or discarded as the user answers;
    // nothing when the user cancels.
    void openPackAsked(const std::string& path);
    // Fills the list with the pack's names; none selected.
    void showPack(const PackNames& names);

    void ReplaceWith1Click();
    void PlayOriginal1Click();
    void RestoreOriginal1Click();
    void Undo1Click();
    void Redo1Click();
    void WritePack1Click();
    void WritePackAs1Click();
    // Stages the file at `path` as `line`'s new content, and shows it on the line.
    void replaceLine(int line, const std::string& path);
    // Shows that `line`'s content changed: its mark and hint, its picture, the items.
    void showLineChange(int line);
    // Writes the changes to `target` as the writes show their work, then shows the pack as
    // written.
    void writeChanges(const PackSession::PackTarget& target);
    // With changes not written, asks whether to write them: true once they are written, or
    // when the user lets them go (`discardNow` then forgets them at once); false to stay.
    bool changesSettled(bool discardNow);
    // Enables the items that have something to act on.
    void updateEditing();

    // A pack dragged onto the window opens as "&Apri" opens the chosen file; a sound dropped
    // onto a line replaces the line's sound.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // What a drag of the file at `path` to `at` (in the window's coordinates) does: replace the
    // sound of the line there, open a pack, or nothing (a sound over no line).
    struct DropTarget {
        bool taken = false;
        std::optional<int> line;
    };
    DropTarget dropTarget(const std::string& path, QPoint at);
    // Changes not written are asked about first.
    void closeEvent(QCloseEvent* event) override;

    PackSession& session_;
    std::unique_ptr<Ui::TForm1> stored_;
    // Restarted by each change of the list's current line; the line is played when it runs out
    // with no key held down on the list, else once the key comes up and the list rests again.
    QTimer playAsYouSelectRest_;
    HeldKeyWatch* listKeys_;
    bool playOnKeyRelease_ = false;
    LineShapes* shapes_ = nullptr;
    std::unique_ptr<LineMarks> marks_;
    // The error box's wording before this window's, put back when it goes.
    TApplication::ErrorWording errorWording_;
    // Whether the file being dragged over the window is a sound, looked at once per drag.
    std::string draggedPath_;
    bool draggedSound_ = false;
};

}  // namespace kesh
