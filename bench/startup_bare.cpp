// The baselines of the start-up: with "widgets", a plain Qt window with the program's widgets,
// menu and font, built by hand; without, a bare window of the same size, for reference. Each
// ends at its first paint.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <cstring>

#include "bench/startup_signal.h"

namespace {

// Sizes are in pixels, not points, so text keeps its proportion to the fixed pixel geometry below
// whatever the screen's DPI. Where MS Sans Serif is not installed, the family of the system's
// general font takes its place.
QFont fontOf(int pixelHeight, bool bold = false) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    if (!QFontDatabase::hasFamily(font.family()))
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void addWidgets(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("Kesh"));
    window.setFont(fontOf(10));
    // Created without a parent because setCentralWidget takes ownership; the widgets below are its
    // children and go with it.
    auto* client = new QWidget;
    window.setCentralWidget(client);
    auto* list = new QListWidget(client);
    list->setGeometry(26, 33, 391, 104);
    auto* button = new QPushButton(QStringLiteral("Estrai"), client);
    button->setGeometry(179, 142, 60, 20);
    auto* player = new QWidget(client);
    player->setGeometry(172, 181, 85, 24);
    // Disabling the parent also disables the buttons added to it below.
    player->setEnabled(false);
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaPlay, QStyle::SP_MediaPause,
                                            QStyle::SP_MediaStop};
    for (int i = 0; i < 3; ++i) {
        auto* playerButton = new QToolButton(player);
        playerButton->setIcon(window.style()->standardIcon(icons[i]));
        // Each width is the difference of two rounded edges, so the buttons fill all 85 pixels
        // without gaps: edges 0, 28, 56 and 85 give widths 28, 28 and 29.
        playerButton->setGeometry(85 * i / 3, 0, 85 * (i + 1) / 3 - 85 * i / 3, 24);
    }
    auto* label = new QLabel(QStringLiteral("Vorlaine audio pack player"), client);
    label->setGeometry(104, 13, 198, 13);
    label->setFont(fontOf(11, true));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&Archivio"));
    file->addAction(QStringLiteral("&Apri"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    file->addAction(QStringLiteral("Salvare "));
    file->addSeparator();
    file->addAction(QStringLiteral("&Uscire"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setGeometry(192, 121, 446, 263);
    // Read after QApplication has taken its own options out of argv; any other argument leaves the
    // window bare.
    if (argc > 1 && std::strcmp(argv[1], "widgets") == 0) addWidgets(window);
    // Registered before the window is shown, so the first paint cannot be missed; that paint ends
    // the process through _exit, and exec does not return from it.
    kesh::bench::signalFirstPaint(application);
    window.show();
    return application.exec();
}
