#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/list_box.h"
#include "platform/forms/open_dialog.h"
#include "platform/media/media_player.h"
#include "ui/program_state.h"

namespace kesh {

namespace Ui {
class TForm1;
}

// The program's one window: the pack's sounds in a list, "Estrai" to preview the selected one in
// the player, and the "&Archivio" menu to open a pack, save the selected sound, or leave.
class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Opens the pack at `path` from the message loop, as "&Apri" opens the chosen file: a pack
    // dropped onto the window, or named on the program's command line.
    void openPackLater(std::string path);

    // The open pack and the program folder, which the commands share.
    ProgramState& state() { return state_; }

    // The components, built from the stored description (form1.ui) and owned by the window.
    TListBox* ListBox1;
    TButton* Button1;
    TMediaPlayer* MediaPlayer1;
    TLabel* Label1;
    // Where the loaded sound is, right of the player.
    TLabel* PositionLabel;
    TMainMenu* MainMenu1;
    TSubMenu* File1;
    TMenuItem* Abrir1;
    TMenuItem* N1;
    TMenuItem* Salir1;
    TMenuItem* SalvarComo1;
    TOpenDialog* OpenDialog1;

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

    // Writes entry `index` (its record has data) into the program folder under its save name,
    // as "Salvare " does, and gives the file's path; `beforeNaming` runs once the copy is complete,
    // before the file takes its name.
    std::string saveEntry(int index, const std::function<void()>& beforeNaming);
    // Saves entry `index` for a drag or the clipboard, as "Salvare " does, and gives the file's
    // path. The player goes on with what it plays, unless that file is the one written.
    std::string handOverEntry(int index);
    // Whether `path` names the preview file.
    bool isPreviewFile(const std::string& path) const;

    // Lists the pack at `path`; the list keeps its lines when it cannot be opened.
    void openPackFile(const std::string& path);

    // A pack dragged onto the window opens as "&Apri" opens the chosen file.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    ProgramState state_;
    std::unique_ptr<Ui::TForm1> stored_;
};

}  // namespace kesh
