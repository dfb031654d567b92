#include "ui/program_identity.h"

#include <QApplication>
#include <QIcon>

#include "platform/forms/first_paint.h"

namespace kesh {

namespace {

// PNG renditions of the SVG icon (scripts/render-icons.sh), which Qt reads without loading its
// SVG module; their sizes come from data/icons/sizes.
void setIcon() {
    QIcon icon;
    for (const int size : {KESH_ICON_SIZES})
        icon.addFile(QStringLiteral(":/icons/kesh-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

}  // namespace

void setProgramIdentity(QApplication& application) {
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kesh.Kesh"));
    // The icon is no part of what the user waits for: read once the window is up.
    afterFirstPaint(application, setIcon);
}

}  // namespace kesh
