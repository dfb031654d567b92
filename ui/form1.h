#pragma once

#include "application.h"
#include "form.h"
#include "open_dialog.h"
#include "ui_form1.h"

// The program's one window: the pack's sounds in a list, "Estrai" to preview the selected one in
// the player, and the "&Archivio" menu to open a pack, save the selected sound, or leave.
class TForm1 : public TForm, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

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
};
