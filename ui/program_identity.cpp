#include "program_identity.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

void setProgramIdentity(QApplication& application) {
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kesh.Kesh"));
    // PNG renditions of the SVG icon (scripts/render-icons.sh), which Qt reads without loading
    // its SVG module; set once the loop runs, so that reading them does not hold up the window.
    QTimer::singleShot(0, &application, [&application] {
        QIcon icon;
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/icons/kesh-%1.png").arg(size), QSize(size, size));
        application.setWindowIcon(icon);
    });
}
