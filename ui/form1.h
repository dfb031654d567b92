#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/list_box.h"
#include "platform/forms/open_dialog.h"
#include "platform/media/media_player.h"
#include "ui/list_context_menu.h"
#include "ui/readout_label.h"

namespace kesh {

class PackSession;

namespace Ui {
class TForm1;
}

// The program's one window: the pack's sounds in a list, "Estrai" to preview the selected one in
// the player, and the "&Archivio" menu to open a pack, save the selected sound, or leave. Its
// commands run on `session`, which the program gives it and which outlives it: the window shows
// the pack and the player, the session holds the pack and the program folder.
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
    // The list's context menu, and its "Play as you select" (off at every start).
    ListContextMenu* ListBox1Menu;
    QAction* PlayAsYouSelect;

private:
    template <typename Sender, typename Signal>
    void connectCommand(Sender* sender, Signal signal, void (TForm1::*command)()) {
        connect(sender, signal, this,
                [this, command] { TApplication::run([&] { (this->*command)(); }); });
    }

    void FormCreate();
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

    // Lists the pack at `path`; the list keeps its lines when it cannot be opened.
    void openPackFile(const std::string& path);

    // A pack dragged onto the window opens as "&Apri" opens the chosen file.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    PackSession& session_;
    std::unique_ptr<Ui::TForm1> stored_;
    // Restarted by each change of the list's current line; the line is played when it runs out.
    QTimer playAsYouSelectRest_;
};

}  // namespace kesh
