// The baselines: a bare Qt window of the program's size and, with an argument, the same window
// showing one line of text, ending once it is shown.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "startup_signal.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setGeometry(192, 121, 446, 263);
    if (argc > 1) window.setCentralWidget(new QLabel(QStringLiteral("Vorlaine audio pack player")));
    ShownSignal shown(window);
    window.show();
    return application.exec();
}
