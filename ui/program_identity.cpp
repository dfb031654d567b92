#include "ui/program_identity.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QWidget>

namespace kesh {

namespace {

// Reads the program's icon once the first window has been painted: the icon is no part of what
// the user waits for, and reading its files must not hold up the window.
class IconAfterFirstPaint : public QObject {
public:
    explicit IconAfterFirstPaint(QApplication& application) : QObject(&application) {
        application.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The window's paint and its flush to the screen finish before this runs.
            QTimer::singleShot(0, this, [this] {
                setIcon();
                deleteLater();
            });
        }
        return false;
    }

private:
    static void setIcon() {
        // PNG renditions of the SVG icon (scripts/render-icons.sh), which Qt reads without
        // loading its SVG module; their sizes come from data/icons/sizes.
        QIcon icon;
        for (const int size : {KESH_ICON_SIZES})
            icon.addFile(QStringLiteral(":/icons/kesh-%1.png").arg(size), QSize(size, size));
        QApplication::setWindowIcon(icon);
    }
};

}  // namespace

void setProgramIdentity(QApplication& application) {
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kesh.Kesh"));
    new IconAfterFirstPaint(application);
}

}  // namespace kesh
