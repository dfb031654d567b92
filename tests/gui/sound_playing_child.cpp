// A program of the player's, for the signal tests: with a WAV file named, it opens and plays it
// as a preview does; then it prints "ready" and runs its loop until something ends it.
#include <QTimer>
#include <cstdio>

#include "platform/forms/application.h"
#include "platform/media/media_player.h"
#include "ui/program_settings.h"

using namespace kesh;

int main(int argc, char** argv) {
    applyWindowProgramSettings();
    TApplication application(argc, argv);
    TMediaPlayer player;
    if (argc > 1) {
        player.setFileName(QString::fromLocal8Bit(argv[1]));
        player.open();
        player.press(PlayerButton::Play);
    }
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
